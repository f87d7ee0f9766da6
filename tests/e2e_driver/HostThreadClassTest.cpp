// The scheduling class of vexoecatd's threads. The threads that stand for
// the board's processor (the cycle clock, the firmware) and for the driver's
// interrupt, DPC and timer levels run in the real-time class where the host
// may set it; every other thread, those that serve the applications'
// requests among them, keeps the normal class. With --no-realtime, or where
// the class may not be had, they all run in the normal class. One line at
// start says which class they run in, and where the class may not be had,
// the three ways to allow it, the last of which (a real-time priority limit)
// is tried too. Either way the board cycles and requests are served.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BoardDescription.h"
#include "ChildProcess.h"
#include "DriverRequests.h"
#include "DspCmdHdr.h"
#include "NetFlags.h"
#include "RaisedThreads.h"
#include "SharedWord.h"
#include "SpawnedHost.h"
#include "TestRoot.h"
#include "WaitUntil.h"
#include "WdmNetCtxt.h"

namespace e2e_driver {
namespace {

const std::set<std::string> kRaisedThreads{"vexo-cycle", "vexo-firmware", "vexo-interrupt", "vexo-dpc",
                                           "vexo-timer"};
constexpr std::string_view kRefusalNote = "may not use the real-time class";

// Name of each thread of `pid` -> its scheduling policies.
std::multimap<std::string, int> ThreadPolicies(pid_t pid) {
  std::multimap<std::string, int> policies;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::string name = testing_support::ReadFile(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    const int policy = ::sched_getscheduler(std::stoi(task.path().filename().string()));
    if (policy >= 0) policies.emplace(name, policy & ~SCHED_RESET_ON_FORK);
  }
  return policies;
}

// Whether a thread of this process may take the real-time class (tried on a
// thread that ends with it).
bool RealTimeClassAllowedHere() {
  bool allowed = false;
  std::thread([&allowed] {
    sched_param priority{};
    priority.sched_priority = 1;
    allowed = ::sched_setscheduler(0, SCHED_FIFO, &priority) == 0;
  }).join();
  return allowed;
}

// In the host's child before it starts: the host may no longer raise
// priorities (the capability leaves the bounding set, which a program run
// as root then starts with, and the real-time limit is 0).
bool WithholdRealTimeClass() {
  const rlimit none{0, 0};
  return ::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0) == 0 && ::setrlimit(RLIMIT_RTPRIO, &none) == 0;
}

// As above, but under a real-time priority limit that allows the class's
// priority (raising the hard limit needs the capability to override limits).
bool WithholdTheCapabilityUnderALimit() {
  const rlimit enough{wdm::kRaisedThreadPriority, wdm::kRaisedThreadPriority};
  return WithholdRealTimeClass() && ::setrlimit(RLIMIT_RTPRIO, &enough) == 0;
}

bool CanPrepareHere(bool (*prepare)()) {
  testing_support::ChildProcess probe([prepare] { return prepare() ? 0 : 1; });
  return probe.Wait() == 0;
}

// The host's line at start for each class.
const std::string kLineStart = "vexoecatd: the boards' threads and the driver's interrupt, DPC and timer threads run ";
const std::string kRealTimeLine = "in the real-time class (SCHED_FIFO, priority 40)\n";
const std::string kNotWantedLine = "at normal priority (--no-realtime;";
const std::string kNotAllowedLine =
    "at normal priority: this host may not use the real-time class (SCHED_FIFO, priority 40); start it as root, "
    "with the capability to raise priorities (CAP_SYS_NICE), or under a real-time priority limit of at least 40 "
    "(ulimit -r 40)\n";

std::size_t Occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The number of slaves present on network 0, as the board's firmware
// answers a slave scan (request 500).
std::size_t ScanSlaves(win::DeviceHandle& handle) {
  constexpr std::uint16_t kScanSlaves = 21;
  std::uint8_t header[vexo::kDspCmdSendBufSize] = {};
  DspCmdHdr command{};
  command.SetTarget(vexo::kDspTargetNet);
  command.Code = kScanSlaves;
  command.Param = vexo::kDspDefaultTimeoutMs;
  command.DataLen = sizeof(std::uint32_t);
  std::memcpy(header, &command, sizeof command);
  std::uint32_t payload = 0;
  const Reply reply = Request(handle, {Code(WdmReqCode::CommandToDsp), 0, Addr(header), Addr(&payload)});
  EXPECT_GE(reply.Result(), 0);
  return reply.DataAt<std::uint32_t>(4);
}

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  bool (*prepare)();     // in the host's child before it starts; nullptr: nothing
  bool mayTakeRealTime;  // where this machine allows the class to this process
};

TEST(HostThreadClass, RaisedThreadsTakeTheRealTimeClassWhereAllowedAndRequestThreadsNever) {
  const bool allowed = RealTimeClassAllowedHere();
  const Case cases[] = {
      {"default", {}, nullptr, true},
      {"--no-realtime", {"--no-realtime"}, nullptr, false},
      {"class withheld", {}, &WithholdRealTimeClass, false},
      {"capability withheld, under a real-time priority limit of 40", {}, &WithholdTheCapabilityUnderALimit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.prepare != nullptr && !CanPrepareHere(c.prepare)) {
      // Without the means to take the capability away (or to give the
      // limit), the default case here already ran without it (or this
      // machine grants it to anyone).
      std::cout << "[  NOTE    ] the capability or the limit cannot be set here: case \"" << c.name << "\" not run\n";
      continue;
    }
    const bool realTime = allowed && c.mayTakeRealTime;
    const bool refusalNoted = c.arguments.empty() && !realTime;

    testing_support::ScopedInstanceRoot root;
    const std::filesystem::path errors = root.Path() / "host-errors";
    fixtures::SpawnedHost host(
        root.Path(), {std::nullopt, c.arguments, errors, c.prepare, {}});

    // A board command the firmware answers, served by a request thread that
    // is then there to be looked at.
    win::DWORD error = 0;
    auto handle = win::DeviceHandle::Open(host.DevicePath(0).string(), error);
    ASSERT_NE(handle, nullptr) << error;
    EXPECT_EQ(ScanSlaves(*handle), sim::DefaultBoardDescription().networks[0].slaves.size());

    // The board cycles: the driver's DPC marks the network cycling on the
    // cycle interrupts, in the context network 0 shares with this process.
    const auto& context = *reinterpret_cast<const WdmNetCtxt*>(handle->Views()[0].Data());
    EXPECT_TRUE(fixtures::WaitUntil([&] { return (vexo::LoadShared(context.NetFlags) & vexo::NetFlags::Cycling) != 0; }));

    std::multimap<std::string, int> threads;
    ASSERT_TRUE(fixtures::WaitUntil([&] {
      threads = ThreadPolicies(host.Pid());
      return std::all_of(kRaisedThreads.begin(), kRaisedThreads.end(),
                         [&](const std::string& name) { return threads.contains(name); });
    })) << "the raised threads did not all start";
    for (const auto& [name, policy] : threads) {
      SCOPED_TRACE(name);
      EXPECT_EQ(policy, kRaisedThreads.contains(name) && realTime ? SCHED_FIFO : SCHED_OTHER);
    }

    handle->Close();
    EXPECT_EQ(host.Stop(), 0);
    const std::string said = testing_support::ReadFile(errors);
    EXPECT_EQ(Occurrences(said, kRefusalNote), refusalNoted ? 1u : 0u);
    const std::string firstLine = said.substr(0, said.find('\n') + 1);
    const std::string& expected = !c.arguments.empty() ? kNotWantedLine : realTime ? kRealTimeLine : kNotAllowedLine;
    EXPECT_EQ(firstLine.find(kLineStart + expected), 0u) << said;
  }
}

}  // namespace
}  // namespace e2e_driver
