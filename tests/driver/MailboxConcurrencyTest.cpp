// Many threads sending board commands at once on both networks, with cycle
// interrupts running: every request completes with its own answer.

#include <atomic>
#include <set>
#include <thread>

#include "SimDriverFixture.h"

namespace drivertest {
namespace {

using vexo::DspAnsFlag::Done;
using vexo::DspAnsFlag::Final;

using MailboxLoad = SimDriverFixture;

TEST_F(MailboxLoad, ConcurrentSendersEachGetTheirOwnAnswer) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 150;
  constexpr std::uint16_t kAtOnce = 10, kLater = 11, kHeldTracked = 12;
  firmware_->Script(kLater, Answer(0).Defer(FwAnswer::Deferred::AfterImmediate));
  firmware_->Script(kHeldTracked, Answer(Final));  // tracked until an unattended answer
  std::atomic<bool> cycling{true};
  std::jthread cycles([&] {
    while (cycling) {
      board_->RaiseInterrupt(0, sim::NetworkInterrupt::Cycle);
      board_->RaiseInterrupt(1, sim::NetworkInterrupt::Cycle);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });

  std::mutex mutex;
  std::set<std::int32_t> seen[2];
  std::atomic<int> failures{0};
  std::vector<std::jthread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const int net = (t + i) % 2;
        const std::uint16_t code = i % 3 == 0 ? kLater : i % 3 == 1 ? kAtOnce : kHeldTracked;
        const Bytes payload = {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(i),
                               static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(net)};
        CommandRequest request(*file_, Cmd(code).Net(net).Payload(payload), 4 + 492);
        request.Dispatch(*device_);
        const bool done = request.WaitDone();
        if (!done || request.Result() <= 0 || request.Data() != payload) {
          ++failures;
          if (!done) return;  // the driver still holds it: keep it alive
          continue;
        }
        std::lock_guard lock(mutex);
        if (!seen[net].insert(request.Result()).second) ++failures;  // an index given twice
      }
    });
  }
  senders.clear();
  cycling = false;
  cycles.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(seen[0].size() + seen[1].size(), std::size_t{kThreads * kPerThread});
  EXPECT_EQ(PendingCount(), 0u);
  // The commands answered "final, not done" are still tracked, no others.
  std::size_t held = 0;
  for (const FwCommand& command : firmware_->Commands()) held += command.hdr.Code == kHeldTracked;
  EXPECT_EQ(Published(0).size() + Published(1).size(), held);
}

}  // namespace
}  // namespace drivertest
