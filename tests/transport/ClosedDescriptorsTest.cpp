// Applications that close every descriptor they did not open, at the start
// of main or after a load, and open files and folders of their own at the
// freed numbers, beside a vexoecatd: each load reaches OP, and the library
// neither makes anything in the application's folder nor closes what the
// application opened.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BoardDescription.h"
#include "ChildProcess.h"
#include "SpawnedHost.h"
#include "TakenNumbers.h"
#include "TestRoot.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"

namespace transport_test {
namespace {

namespace fs = std::filesystem;

// A host of the built-in board with network 0's saved configuration in place.
class ServedRoot {
 public:
  ServedRoot()
      : application_(root_.Path() / "application"),
        host_((sim::WriteVxcFile(root_.ConfigHome() / "DUVESSA" / sim::VxcFileName(0, 0),
                                 sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes()),
               root_.Path())) {}
  const fs::path& Root() const { return root_.Path(); }
  const testing_support::ApplicationFiles& Application() const { return application_; }

 private:
  testing_support::ScopedInstanceRoot root_;
  testing_support::ApplicationFiles application_;
  fixtures::SpawnedHost host_;
};

// Runs the peer with `args` and reads its report: key to value.
std::map<std::string, int> RunPeer(std::vector<std::string> args, const fs::path& report) {
  args.insert(args.begin(), CLOSED_DESCRIPTORS_PEER_PATH);
  testing_support::ChildProcess peer([&args] {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    return 127;
  });
  std::map<std::string, int> values;
  if (peer.Wait(std::chrono::seconds(120)) != 0) return values;
  std::ifstream text(report);
  std::string key;
  int value = 0;
  while (text >> key >> value) values[key] = value;
  return values;
}

TEST(ClosedDescriptors, AnApplicationThatClosesThemAtTheStartOfMainLoadsAndReachesOp) {
  for (const char* what : {"empty", "file", "folder"}) {
    SCOPED_TRACE(what);
    const ServedRoot served;
    const testing_support::ApplicationFiles& application = served.Application();
    const fs::path report = served.Root() / "report";
    const auto values = RunPeer({"at-start", what, application.File(), application.Folder(), report}, report);
    using Values = std::map<std::string, int>;
    EXPECT_EQ(values, (Values{{"load", 1}, {"error", 0}, {"op", 1}, {"kept", std::string(what) == "empty" ? 0 : 10}}));
    EXPECT_THAT(application.MadeInFolder(), testing::IsEmpty());
    EXPECT_FALSE(application.FileChanged());
  }
}

TEST(ClosedDescriptors, AnApplicationThatClosesThemAfterALoadKeepsItsFolderToItselfAndLoadsAgain) {
  const ServedRoot served;
  const testing_support::ApplicationFiles& application = served.Application();
  const fs::path report = served.Root() / "report";
  const auto values = RunPeer({"after-load", application.Folder(), report}, report);
  using Values = std::map<std::string, int>;
  EXPECT_EQ(values, (Values{{"load", 1}, {"error", 0}, {"op", 1}, {"kept", 40}}));
  EXPECT_THAT(application.MadeInFolder(), testing::IsEmpty());
  // The trace went where it belongs.
  EXPECT_TRUE(fs::is_directory(served.Root() / "drives" / "c" / "vxlogs"));
}

}  // namespace
}  // namespace transport_test
