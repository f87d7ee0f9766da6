#include "InstanceRoot.h"

#include <gtest/gtest.h>

#include "TestRoot.h"

namespace {

TEST(InstanceRoot, FollowsTheEnvironmentAndCreatesSubfolders) {
  testing_support::ScopedInstanceRoot root;
  EXPECT_EQ(win::InstanceRoot(), root.Path());
  const auto ipc = win::InstanceDir("ipc");
  EXPECT_EQ(ipc, root.Path() / "ipc");
  EXPECT_TRUE(std::filesystem::is_directory(ipc));
}

TEST(TranslatePath, MapsSeparatorsAndDrives) {
  testing_support::ScopedInstanceRoot root;
  const std::string drives = (root.Path() / "drives").string();
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"c:\\VexoECAT.log", drives + "/c/VexoECAT.log"},
      {"C:\\Dir\\Sub\\x.ini", drives + "/c/Dir/Sub/x.ini"},
      {"d:", drives + "/d"},
      {"e:rel\\f", drives + "/e/rel/f"},
      {"relative\\name.txt", "relative/name.txt"},
      {"/already/linux", "/already/linux"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::TranslatePath(c.in), c.out) << c.in;
  }
}

}  // namespace
