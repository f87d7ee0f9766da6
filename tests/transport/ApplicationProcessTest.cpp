// Application processes against the host: a flood of idle connections
// keeps no application from loading the devices, nor do the handles one
// process or one user holds; a child forked from an application that then
// ends gets a clear error from the inherited handle, unloads and ends itself.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "EmbeddedHost.h"
#include "PipeSignal.h"
#include "ProgramForOtherUsers.h"
#include "RawClient.h"
#include "SpawnedHost.h"
#include "TestRoot.h"
#include "vxc/VxcFile.h"
#include "vxc/VxcFromNetwork.h"
#include "WaitUntil.h"

namespace transport_test {
namespace {

using testing_support::ChildProcess;
using testing_support::RawClient;

// The transport_peer other users run: a copy they can reach wherever the
// build tree lies.
const testing_support::ProgramForOtherUsers& PeerForOtherUsers() {
  static const testing_support::ProgramForOtherUsers peer(TRANSPORT_PEER_PATH, {SDK_LIBRARY_PATH});
  return peer;
}

// A transport_peer, as another user (and that user's only group) when one is given.
struct Identity {
  uid_t user;
  gid_t group;
};
std::unique_ptr<ChildProcess> StartPeer(std::vector<std::string> args, std::optional<Identity> as = std::nullopt) {
  args.insert(args.begin(), as ? PeerForOtherUsers().Path().string() : TRANSPORT_PEER_PATH);
  auto strings = std::make_shared<std::vector<std::string>>(std::move(args));
  auto environment = std::make_shared<std::vector<std::string>>();
  if (as) *environment = PeerForOtherUsers().Environment();
  std::vector<char*> argv, envp;
  for (std::string& arg : *strings) argv.push_back(arg.data());
  for (std::string& variable : *environment) envp.push_back(variable.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  return std::make_unique<ChildProcess>([strings, environment, argv, envp, as] {
    if (as) {
      const gid_t groups[] = {as->group};
      if (::setgroups(1, groups) != 0 || ::setgid(as->group) != 0 || ::setuid(as->user) != 0) return 126;
      ::execve(argv[0], argv.data(), envp.data());
    } else {
      ::execv(argv[0], argv.data());
    }
    return 127;
  });
}

std::string ReadWhenThere(const std::filesystem::path& path);

// What a load in another process reported: "<result> <error> <boards>".
std::string LoadReport(const std::filesystem::path& dir, std::optional<Identity> as = std::nullopt) {
  static int reports = 0;
  const auto file = dir / ("load" + std::to_string(++reports));
  auto peer = StartPeer({"load-report", file.string()}, as);
  if (peer->Wait(std::chrono::seconds(60)) != 0) return "peer failed";
  return ReadWhenThere(file);
}

std::string ReadWhenThere(const std::filesystem::path& path) {
  std::string text;
  fixtures::WaitUntil([&] {
    std::ifstream file(path);
    return static_cast<bool>(std::getline(file, text));
  }, std::chrono::seconds(60));
  return text;
}

// A host of the built-in board, cycling, whose device takes 8 handles,
// `perProcess` of one process and 4 of one user, open to the members of
// `group`, who pass through its root as through /run/vexoecat; null when
// it does not cycle.
std::unique_ptr<fixtures::EmbeddedHost> ServeBounded(gid_t group, std::size_t perProcess) {
  host::ConnectionLimits limits;
  limits.maxHandlesPerDevice = 8;
  limits.maxHandlesPerProcess = perProcess;
  limits.maxHandlesPerUser = 4;
  auto host =
      std::make_unique<fixtures::EmbeddedHost>(std::vector{sim::DefaultBoardDescription()}, fixtures::Cycling::FreeRunning, limits, group);
  if (!host->AwaitCycling() || ::chmod(host->Root().c_str(), 0755) != 0) return nullptr;
  return host;
}

TEST(ApplicationProcesses, LoadWhileThreeHundredIdleConnectionsAreHeld) {
  fixtures::EmbeddedHost host;
  ASSERT_TRUE(host.AwaitCycling());
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<RawClient>(host.DevicePath(0)));
    ASSERT_TRUE(idle.back()->Connected());
  }
  auto peer = StartPeer({"load"});
  EXPECT_EQ(peer->Wait(std::chrono::seconds(60)), 0);
  EXPECT_TRUE(fixtures::WaitUntil([&] { return host.OpenHandles(0).empty(); }));
}

// One process, and one user, may hold only so many of a device's handles:
// the others still open it, and a load refused for a bound, or for want of
// access, says so with its error.
TEST(ApplicationProcesses, HandlesHeldByOneProcessOrUserLeaveRoomForTheOthers) {
  constexpr gid_t kGroup = 42720;
  constexpr Identity kMember{42721, kGroup};
  constexpr Identity kOutsider{42722, 42723};
  // Only a privileged test acts as other users, and hands the host's files
  // to a group it is no member of; a plain user's host serves its own group.
  const bool asOtherUsers = ::geteuid() == 0;
  if (asOtherUsers && !PeerForOtherUsers().Problem().empty()) GTEST_SKIP() << PeerForOtherUsers().Problem();
  const auto served = ServeBounded(asOtherUsers ? kGroup : ::getegid(), 2);
  ASSERT_TRUE(served);
  fixtures::EmbeddedHost& host = *served;
  // Other users pass through the root as through /run/vexoecat, and report here.
  const std::filesystem::path dir = host.Root() / "reports";
  std::filesystem::create_directory(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);

  // This process holds as many as it may: its next open is refused.
  std::vector<std::unique_ptr<win::DeviceHandle>> held;
  for (int i = 0; i < 2; ++i) held.push_back(host.Open(0));
  ASSERT_TRUE(held[0] && held[1]);
  win::DWORD error = 0;
  EXPECT_EQ(host.Open(0, error), nullptr);
  EXPECT_EQ(error, static_cast<win::DWORD>(EMFILE));
  EXPECT_EQ(LoadReport(dir), "1 0 1") << "another process of this user";

  // A second process of this user holds its two: the user's four are taken.
  testing_support::PipeSignal holding, done;
  ChildProcess holder([&] {
    std::vector<std::unique_ptr<win::DeviceHandle>> own;
    for (int i = 0; i < 2; ++i) own.push_back(host.Open(0));
    holding.Send(own[0] && own[1] ? 'H' : 'F');
    return done.Receive(std::chrono::seconds(120)) ? 0 : 1;
  });
  ASSERT_EQ(holding.Receive(), 'H');
  EXPECT_EQ(LoadReport(dir), "0 -13 0") << "a third process of this user: refused, and told so";
  if (asOtherUsers) {
    EXPECT_EQ(LoadReport(dir, kMember), "1 0 1") << "another user of the group";
    EXPECT_EQ(LoadReport(dir, kOutsider), "0 -14 0") << "a user outside the group: refused, and told so";
  }
  done.Send();
  EXPECT_EQ(holder.Wait(), 0);
  held.clear();
  EXPECT_TRUE(fixtures::WaitUntil([&] { return host.OpenHandles(0).empty(); }));
  EXPECT_EQ(LoadReport(dir), "1 0 1");
  if (!asOtherUsers) GTEST_SKIP() << "the loads of another user of the group and of a user outside it need a privileged test";
}

// A host running as a plain user serves the other members of its group
// fully: the event of a compare notifier goes to the host with the request
// (the host could not take it out of another user's process), and is set
// when the axis crosses the compare position.
constexpr gid_t kPlainHostGroup = 42730;
constexpr Identity kPlainHostUser{42731, kPlainHostGroup};

// Makes the host's process the plain user's, before vexoecatd starts.
bool BecomePlainHostUser() {
  const gid_t groups[] = {kPlainHostGroup};
  return ::setgroups(1, groups) == 0 && ::setgid(kPlainHostGroup) == 0 && ::setuid(kPlainHostUser.user) == 0;
}

TEST(ApplicationProcesses, AMemberOfTheGroupGetsCompareNotificationsFromAHostOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as the host's user and another member";
  constexpr gid_t kGroup = kPlainHostGroup;
  constexpr Identity kHostUser = kPlainHostUser;
  constexpr Identity kMember{42732, kGroup};
  if (::getgrgid(kGroup) != nullptr || ::getpwuid(kHostUser.user) != nullptr || ::getpwuid(kMember.user) != nullptr) {
    GTEST_SKIP() << "the test's user and group ids are taken on this machine";
  }
  static const testing_support::ProgramForOtherUsers hostProgram(fixtures::SpawnedHost::BuiltProgram());
  if (!hostProgram.Problem().empty()) GTEST_SKIP() << hostProgram.Problem();
  if (!PeerForOtherUsers().Problem().empty()) GTEST_SKIP() << PeerForOtherUsers().Problem();
  testing_support::ScopedInstanceRoot root;
  // The instance root is the host user's, in a folder of the superuser's
  // (a root of another user's in /tmp itself is one an application does
  // not trust); the member keeps its settings in the test's settings folder
  // and reports into a folder of its own.
  ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
  const std::filesystem::path served = root.Path() / "served";
  std::filesystem::create_directory(served);
  ASSERT_EQ(::chown(served.c_str(), kHostUser.user, kGroup), 0);
  ASSERT_EQ(::chmod(served.c_str(), 0755), 0);
  ASSERT_EQ(::setenv("VEXOECAT_ROOT", served.c_str(), 1), 0);  // ScopedInstanceRoot puts it back
  ASSERT_EQ(::chown(root.ConfigHome().c_str(), kMember.user, kGroup), 0);
  const std::filesystem::path dir = root.Path() / "peer";
  std::filesystem::create_directory(dir);
  ASSERT_EQ(::chown(dir.c_str(), kMember.user, kGroup), 0);
  const std::filesystem::path vxc = dir / "net0.vxc";
  sim::WriteVxcFile(vxc, sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
  fixtures::SpawnedHost::Launch asHostUser;
  asHostUser.prepare = &BecomePlainHostUser;
  asHostUser.program = hostProgram.Path();
  fixtures::SpawnedHost host(served, asHostUser);

  const auto report = dir / "compare";
  auto peer = StartPeer({"compare-notify", vxc.string(), report.string()}, kMember);
  ASSERT_EQ(peer->Wait(std::chrono::seconds(120)), 0);
  EXPECT_EQ(ReadWhenThere(report), "1 0 1") << "handler registered, and called once for the one crossing";
}

// Users of the group who hold the device's bound between them keep no other
// member out: one who holds no handle still opens one (and only one).
TEST(ApplicationProcesses, AUserWithoutAHandleOpensOneWhileOthersHoldTheDevicesBound) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged test to act as several users of one group";
  constexpr gid_t kGroup = 42735;
  constexpr uid_t kHolder = 42736;
  constexpr uid_t kLatecomers[] = {42737, 42738};
  const auto served = ServeBounded(kGroup, 4);
  ASSERT_TRUE(served);
  fixtures::EmbeddedHost& host = *served;
  // A forked child of this process that becomes a member of the group, as
  // that user's own process would be (one that may reach its own memory).
  const auto asMember = [](uid_t user) {
    const gid_t groups[] = {kGroup};
    return ::setgroups(1, groups) == 0 && ::setgid(kGroup) == 0 && ::setuid(user) == 0 &&
           ::prctl(PR_SET_DUMPABLE, 1) == 0;
  };

  // This user and another hold four handles each: the device's eight.
  std::vector<std::unique_ptr<win::DeviceHandle>> held;
  for (int i = 0; i < 4; ++i) held.push_back(host.Open(0));
  ASSERT_TRUE(std::ranges::all_of(held, [](const auto& handle) { return handle != nullptr; }));
  testing_support::PipeSignal holding, done;
  ChildProcess holder([&] {
    if (!asMember(kHolder)) return 2;
    std::vector<std::unique_ptr<win::DeviceHandle>> own;
    for (int i = 0; i < 4; ++i) own.push_back(host.Open(0));
    holding.Send(std::ranges::all_of(own, [](const auto& handle) { return handle != nullptr; }) ? 'H' : 'F');
    return done.Receive(std::chrono::seconds(120)) ? 0 : 1;
  });
  ASSERT_EQ(holding.Receive(std::chrono::seconds(60)), 'H');
  ASSERT_EQ(host.OpenHandles(0).size(), 8u);
  win::DWORD error = 0;
  EXPECT_EQ(host.Open(0, error), nullptr) << "a user at its bound";

  // Two more users each open one; a second one is refused, the device being full.
  std::vector<std::unique_ptr<ChildProcess>> latecomers;
  testing_support::PipeSignal opened;
  for (const uid_t user : kLatecomers) {
    latecomers.push_back(std::make_unique<ChildProcess>([&, user] {
      if (!asMember(user)) return 2;
      auto first = host.Open(0);
      win::DWORD secondError = 0;
      auto second = host.Open(0, secondError);
      opened.Send(first == nullptr ? 'F' : second != nullptr ? '2' : secondError == EMFILE ? 'O' : 'E');
      return done.Receive(std::chrono::seconds(120)) ? 0 : 1;
    }));
    EXPECT_EQ(opened.Receive(std::chrono::seconds(60)), 'O') << "user " << user;
  }
  EXPECT_EQ(host.OpenHandles(0).size(), 10u);

  for (std::size_t i = 0; i < 1 + latecomers.size(); ++i) done.Send();
  EXPECT_EQ(holder.Wait(std::chrono::seconds(60)), 0);
  for (auto& latecomer : latecomers) EXPECT_EQ(latecomer->Wait(std::chrono::seconds(60)), 0);
  held.clear();
  EXPECT_TRUE(fixtures::WaitUntil([&] { return host.OpenHandles(0).empty(); }));
}

// A flood of clients the host drops fills its log with a few lines a
// second and one line saying how many more there were; every line whole.
TEST(ApplicationProcesses, ClientsDroppedByTheHundredLeaveAFewWholeLinesAndACount) {
  testing_support::ScopedInstanceRoot root;
  const auto errors = root.Path() / "vexoecatd.log";
  fixtures::SpawnedHost::Launch logged;
  logged.errorOutput = errors;
  fixtures::SpawnedHost host(root.Path(), logged);
  const std::string device = host.DevicePath(0).string();

  // Processes holding as many handles as one process may, each speaking on
  // them from a child of its own: the host drops every one of them.
  constexpr int kProcesses = 11;
  constexpr int kHandlesEach = 16;
  std::vector<std::unique_ptr<ChildProcess>> processes;
  for (int p = 0; p < kProcesses; ++p) {
    processes.push_back(std::make_unique<ChildProcess>([&device] {
      std::vector<std::unique_ptr<RawClient>> clients;
      for (int h = 0; h < kHandlesEach; ++h) {
        clients.push_back(std::make_unique<RawClient>(device));
        if (!clients.back()->Handshake()) return 1;
      }
      ChildProcess intruder([&clients] {
        const auto request = devproto::MakeHeader(devproto::MessageKind::DeviceControl, 1, 0, 0, 0);
        for (const auto& client : clients) client->Send(request);
        return 0;
      });
      if (intruder.Wait(std::chrono::seconds(60)) != 0) return 2;
      for (const auto& client : clients) {
        if (!client->HostHangsUp(std::chrono::seconds(60))) return 3;
      }
      return 0;
    }));
  }
  for (auto& process : processes) EXPECT_EQ(process->Wait(std::chrono::seconds(120)), 0);

  constexpr int kDrops = kProcesses * kHandlesEach;
  const std::string dropped = ": a client is dropped: a message from another process";
  const std::string leftOut = "vexoecatd: left out ";
  int written = 0;
  int counted = 0;
  std::vector<std::string> lines;
  // Every drop is in the log, written or counted, once the last second has passed.
  EXPECT_TRUE(fixtures::WaitUntil([&] {
    std::istringstream log(testing_support::ReadFile(errors));
    lines.clear();
    written = counted = 0;
    for (std::string line; std::getline(log, line);) {
      lines.push_back(line);
      if (line.ends_with(dropped)) ++written;
      if (line.starts_with(leftOut)) counted += std::stoi(line.substr(leftOut.size()));
    }
    return written + counted == kDrops;
  }, std::chrono::seconds(60))) << written << " written, " << counted << " counted";
  EXPECT_LT(written, kDrops / 2) << "a few a second";
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("vexoecatd: ") && line.find("vexoecatd: ", 1) == std::string::npos) << line;
  }
}

TEST(ApplicationProcesses, AForkedChildOfAnEndedApplicationGetsAClearErrorAndEnds) {
#if defined(__SANITIZE_ADDRESS__)
  // The peer forks while its library threads allocate; the address
  // sanitizer's allocator takes no lock around a fork, so the child can
  // inherit one of its locks held for good and hang in its first allocation.
  // The plain build runs the test.
  GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe under running threads";
#endif
  fixtures::EmbeddedHost host;
  ASSERT_TRUE(host.AwaitCycling());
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
  int result = -1, error = 0, unloaded = -1, unloadError = -1;
  std::istringstream(ReadWhenThere(dir / "child.result")) >> result >> error >> unloaded >> unloadError;
  EXPECT_EQ(result, 0);
  EXPECT_NE(error, 0) << "the inherited handle served the child's command";
  EXPECT_EQ(unloaded, 1);
  EXPECT_EQ(unloadError, 0);
  RecordProperty("child_error", error);
  if (::waitpid(child, &status, WNOHANG) == 0) ::kill(child, SIGKILL);
}

}  // namespace
}  // namespace transport_test
