// Application processes against the host: a flood of idle connections
// keeps no application from loading the devices, and a child forked from an
// application that then ends gets a clear error from the inherited handle
// and ends itself.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "EmbeddedHost.h"
#include "RawClient.h"
#include "WaitUntil.h"

namespace transport_test {
namespace {

using testing_support::ChildProcess;
using testing_support::RawClient;

std::unique_ptr<ChildProcess> StartPeer(std::vector<std::string> args) {
  args.insert(args.begin(), TRANSPORT_PEER_PATH);
  auto strings = std::make_shared<std::vector<std::string>>(std::move(args));
  std::vector<char*> argv;
  for (std::string& arg : *strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return std::make_unique<ChildProcess>([strings, argv] {
    ::execv(argv[0], argv.data());
    return 127;
  });
}

std::string ReadWhenThere(const std::filesystem::path& path) {
  std::string text;
  fixtures::WaitUntil([&] {
    std::ifstream file(path);
    return static_cast<bool>(std::getline(file, text));
  }, std::chrono::seconds(60));
  return text;
}

TEST(ApplicationProcesses, LoadWhileThreeHundredIdleConnectionsAreHeld) {
  fixtures::EmbeddedHost host;
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<RawClient>(host.DevicePath(0)));
    ASSERT_TRUE(idle.back()->Connected());
  }
  auto peer = StartPeer({"load"});
  EXPECT_EQ(peer->Wait(std::chrono::seconds(60)), 0);
  EXPECT_TRUE(fixtures::WaitUntil([&] { return host.OpenHandles(0).empty(); }));
}

TEST(ApplicationProcesses, AForkedChildOfAnEndedApplicationGetsAClearErrorAndEnds) {
  fixtures::EmbeddedHost host;
  // The child outlives its parent: it comes back to this process to be waited for.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::filesystem::path dir = host.Root() / "peer";
  std::filesystem::create_directories(dir);
  auto peer = StartPeer({"fork-loaded", dir.string()});
  ASSERT_EQ(peer->Wait(std::chrono::seconds(60)), 0);
  const pid_t child = static_cast<pid_t>(std::stol(ReadWhenThere(dir / "child.pid")));

  // The handle closes with the application that opened it.
  EXPECT_TRUE(fixtures::WaitUntil([&] { return host.OpenHandles(0).empty(); }, std::chrono::seconds(30)));
  int status = -1;
  EXPECT_TRUE(fixtures::WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(60)))
      << "the child did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int result = -1, error = 0;
  std::istringstream(ReadWhenThere(dir / "child.result")) >> result >> error;
  EXPECT_EQ(result, 0);
  EXPECT_NE(error, 0) << "the inherited handle served the child's command";
  RecordProperty("child_error", error);
  if (::waitpid(child, &status, WNOHANG) == 0) ::kill(child, SIGKILL);
}

}  // namespace
}  // namespace transport_test
