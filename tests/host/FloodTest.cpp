// What misbehaving clients cost the host, and what they cannot take from
// the others: connections that never say Hello hold no handle and no
// thread; clients that never read their replies are held within a bounded
// number of threads and reply bytes and then dropped, while a well-behaved
// client is served throughout.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HostFixture.h"
#include "PipeSignal.h"
#include "RawClient.h"

namespace hosttest {
namespace {

using testing_support::RawClient;

using devproto::MakeHeader;
using devproto::MessageKind;
using Clock = std::chrono::steady_clock;

// A field of /proc/self/status ("Threads", "VmRSS"), or 0.
long StatusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return 0;
}

// Echo round trips on `handle`; their mean duration in microseconds, or a
// negative value when one failed.
double EchoRounds(win::DeviceHandle& handle, int rounds) {
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::uint32_t sent = static_cast<std::uint32_t>(i), received = 0;
    const auto done = handle.IoControl(kEcho, &sent, sizeof sent, &received, sizeof received);
    if (done.error != win::IoError::kSuccess || received != sent) return -1;
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

using IdleConnections = HostFixture;

TEST_F(IdleConnections, AFloodOfIdleAndHalfOpenConnectionsKeepsNoClientOut) {
  // The well-behaved client is another process, made while the host's
  // threads wait idle: a fork while they handle the flood could copy one of
  // them in the middle of an allocation, whose lock the sanitizers' allocators
  // would then hold for good in the child. It connects once the flood is in.
  testing_support::PipeSignal floodIsIn;
  testing_support::ChildProcess other([&floodIsIn, path = DevicePath()] {
    if (!floodIsIn.Receive(std::chrono::seconds(60))) return 2;
    win::DWORD error = 0;
    auto handle = win::DeviceHandle::Open(path, error);
    if (!handle) return static_cast<int>(10 + error % 100);
    return handle->IoControl(kEcho, nullptr, 0, nullptr, 0).error == win::IoError::kSuccess ? 0 : 1;
  });
  // More connections than the device has handles: most say nothing, some
  // stop in the middle of their Hello.
  std::vector<std::unique_ptr<RawClient>> flood;
  for (int i = 0; i < 300; ++i) {
    flood.push_back(std::make_unique<RawClient>(DevicePath()));
    ASSERT_TRUE(flood.back()->Connected());
    if (i % 3 == 0) {
      const auto hello = MakeHeader(MessageKind::Hello);
      ASSERT_TRUE(flood.back()->Send(&hello, 10));
    }
  }
  floodIsIn.Send();
  EXPECT_EQ(other.Wait(std::chrono::seconds(30)), 0);
  auto handle = Open();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->IoControl(kEcho, nullptr, 0, nullptr, 0).error, win::IoError::kSuccess);
  // None of the flood holds a handle, and none is served.
  EXPECT_EQ(host_.Servers()[0]->OpenHandles(), 1u);
}

TEST(PendingOpens, PastTheBoundTheOldestWaitingConnectionMakesRoom) {
  testing_support::ScopedInstanceRoot root;
  FakeDevice device("VexoECATMaster0");
  host::ConnectionLimits limits;
  limits.maxPendingOpens = 8;
  host::DeviceHost host(root.Path(), limits);
  host.Serve(device);
  const std::string path = (host.InterfaceFolder() / device.Name()).string();

  std::vector<std::unique_ptr<RawClient>> idle;
  for (std::size_t i = 0; i < limits.maxPendingOpens; ++i) idle.push_back(std::make_unique<RawClient>(path));
  ASSERT_TRUE(Eventually([&] { return host.Servers()[0]->PendingOpens() == limits.maxPendingOpens; }));
  RawClient late(path);
  EXPECT_TRUE(idle.front()->HostHangsUp());
  EXPECT_TRUE(late.Handshake());
  EXPECT_EQ(host.Servers()[0]->OpenHandles(), 1u);
}

TEST(CarelessClients, AreHeldWithinBoundsAndDroppedWhileOthersAreServed) {
  testing_support::ScopedInstanceRoot root;
  FakeDevice device("VexoECATMaster0");
  constexpr int kCareless = 32;
  host::ConnectionLimits limits;
  limits.replyTimeout = std::chrono::seconds(3);
  // The careless clients and the good one are all this process's.
  limits.maxHandlesPerProcess = limits.maxHandlesPerUser = kCareless + 1;
  host::DeviceHost host(root.Path(), limits);
  host.Serve(device);
  const std::string path = (host.InterfaceFolder() / device.Name()).string();

  win::DWORD error = 0;
  auto good = win::DeviceHandle::Open(path, error);
  ASSERT_NE(good, nullptr);
  const double usual = EchoRounds(*good, 300);
  ASSERT_GT(usual, 0);
  const long threadsBefore = StatusField("Threads");
  const long rssBefore = StatusField("VmRSS");

  // 32 clients ask for far more reply bytes than they may have waiting and
  // never read any.
  constexpr int kRequestsEach = 64;
  std::vector<std::unique_ptr<RawClient>> careless;
  for (int i = 0; i < kCareless; ++i) {
    careless.push_back(std::make_unique<RawClient>(path));
    const int small = 4096;
    ::setsockopt(careless.back()->Socket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(careless.back()->Handshake());
  }
  std::atomic<bool> sampling{true};
  std::atomic<long> mostThreads{0}, mostHostThreads{0}, mostBuffered{0}, mostRss{0};
  std::thread sampler([&] {
    while (sampling) {
      mostThreads = std::max(mostThreads.load(), StatusField("Threads"));
      mostHostThreads = std::max<long>(mostHostThreads.load(), static_cast<long>(host.ThreadCount()));
      mostBuffered = std::max<long>(mostBuffered.load(), static_cast<long>(host.BufferedReplyBytes()));
      mostRss = std::max(mostRss.load(), StatusField("VmRSS"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> senders;
  for (auto& client : careless) {
    senders.emplace_back([&client] {
      for (int r = 0; r < kRequestsEach; ++r) {
        if (!client->Send(MakeHeader(MessageKind::Read, static_cast<std::uint32_t>(r), 0, 0, devproto::kMaxTransferLength))) {
          break;  // dropped already
        }
      }
    });
  }

  for (auto& sender : senders) sender.join();
  // Every careless client is held now, with replies waiting for it.
  ASSERT_TRUE(Eventually([&] { return host.BufferedReplyBytes() >= kCareless * devproto::kMaxTransferLength; }));
  // Meanwhile the well-behaved client gets every reply.
  const double meanwhile = EchoRounds(*good, 300);
  EXPECT_GT(meanwhile, 0) << "a request of the well-behaved client failed";
  // The careless are dropped once they have taken nothing for the time-out.
  for (auto& client : careless) EXPECT_TRUE(client->HostShutsDown(std::chrono::seconds(60)));
  sampling = false;
  sampler.join();

  RecordProperty("usual_round_trip_us", std::to_string(usual));
  RecordProperty("round_trip_with_careless_clients_us", std::to_string(meanwhile));
  RecordProperty("rss_growth_kib", std::to_string(mostRss - rssBefore));
  // This test's own threads: the sampler and the senders.
  const long ownThreads = 1 + kCareless;
  EXPECT_LE(mostHostThreads.load(), static_cast<long>(limits.maxThreads));
  EXPECT_LE(mostThreads.load() - threadsBefore - ownThreads, static_cast<long>(limits.maxThreads));
  EXPECT_LE(mostBuffered.load(), static_cast<long>(limits.maxBufferedTotal));
  EXPECT_EQ(host.BufferedReplyBytes(), 0u);
  // And the host serves on.
  EXPECT_GT(EchoRounds(*good, 10), 0);
}

}  // namespace
}  // namespace hosttest
