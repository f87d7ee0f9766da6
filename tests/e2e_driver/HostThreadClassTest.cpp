// The scheduling class of vexoecatd's threads. The threads that stand for
// the board's processor (the cycle clock, the firmware) and for the driver's
// interrupt, DPC and timer levels run in the real-time class where the host
// may set it; every other thread, those that serve the applications'
// requests among them, keeps the normal class. With --no-realtime, or where
// the class may not be had, they all run in the normal class, and only in
// that last case the host says why, once. Either way the board cycles and
// requests are served.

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

bool CanWithholdHere() {
  testing_support::ChildProcess probe([] { return WithholdRealTimeClass() ? 0 : 1; });
  return probe.Wait() == 0;
}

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
  bool withheld;  // the host may not have the real-time class
};

TEST(HostThreadClass, RaisedThreadsTakeTheRealTimeClassWhereAllowedAndRequestThreadsNever) {
  const bool allowed = RealTimeClassAllowedHere();
  const Case cases[] = {
      {"default", {}, false},
      {"--no-realtime", {"--no-realtime"}, false},
      {"class withheld", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.withheld && !CanWithholdHere()) {
      // Without the means to take the capability away, the default case
      // here already ran without it (or this machine grants it to anyone).
      std::cout << "[  NOTE    ] the real-time class cannot be withheld here: case \"" << c.name << "\" not run\n";
      continue;
    }
    const bool realTime = allowed && !c.withheld && c.arguments.empty();
    const bool refusalNoted = c.arguments.empty() && !realTime;

    testing_support::ScopedInstanceRoot root;
    const std::filesystem::path errors = root.Path() / "host-errors";
    fixtures::SpawnedHost host(
        root.Path(), {std::nullopt, c.arguments, errors, c.withheld ? &WithholdRealTimeClass : nullptr, {}});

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
    EXPECT_EQ(Occurrences(testing_support::ReadFile(errors), kRefusalNote), refusalNoted ? 1u : 0u);
  }
}

}  // namespace
}  // namespace e2e_driver
