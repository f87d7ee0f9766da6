#include "InstanceRoot.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "NamedMutex.h"
#include "TestRoot.h"

namespace {

// A folder of the root is made when something is made in it, not when it
// is only named.
TEST(InstanceRoot, FollowsTheEnvironmentAndMakesFoldersWhenUsed) {
  testing_support::ScopedInstanceRoot root;
  EXPECT_EQ(win::InstanceRoot(), root.Path());
  const auto ipc = win::InstanceDir("ipc");
  ASSERT_TRUE(ipc);
  EXPECT_EQ(*ipc, root.Path() / "ipc");
  EXPECT_FALSE(std::filesystem::exists(*ipc));
  win::NamedMutex mutex;
  ASSERT_FALSE(mutex.Create("Made"));
  EXPECT_TRUE(std::filesystem::is_regular_file(*ipc / "Made.mutex-v1"));
}

// With nothing else to use (no VEXOECAT_ROOT, no XDG_RUNTIME_DIR, no
// writable /run/vexoecat) the root is /tmp/vexoecat-<uid>; made by the
// application, it is that user's alone.
TEST(InstanceRoot, TheFallbackUnderTmpIsTheUsersOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as a user whose fallback root is not in use";
  // Apart for each parallel run of the suite, as its fallback root is.
  static const uid_t kUser = testing_support::IdsOfThisProcess(44000, 1);
  if (::getpwuid(kUser) != nullptr) GTEST_SKIP() << "the test's user id is taken on this machine";
  const std::filesystem::path fallback = "/tmp/vexoecat-" + std::to_string(kUser);
  std::error_code ec;
  std::filesystem::remove_all(fallback, ec);
  testing_support::ChildProcess child([] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0) return 90;
    ::umask(022);
    ::unsetenv("VEXOECAT_ROOT");
    ::unsetenv("XDG_RUNTIME_DIR");
    if (win::InstanceRoot() != "/tmp/vexoecat-" + std::to_string(kUser)) return 80;  // /run/vexoecat is writable
    return win::InstanceDir("ipc") ? 0 : 91;
  });
  const auto outcome = child.Wait();
  if (outcome == 80) GTEST_SKIP() << "/run/vexoecat is writable for every user here";
  EXPECT_EQ(outcome, 0);
  struct stat info {};
  ASSERT_EQ(::stat(fallback.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kUser);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  std::filesystem::remove_all(fallback, ec);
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
    EXPECT_EQ(win::TranslatePath(c.in).value_or("(refused)"), c.out) << c.in;
  }
}

}  // namespace
