/*
 * Checks that deferred calls and timer callbacks run at raised level, and what Insert and Remove
 * do while another call is queued or running. Results are read only after Flush or WaitFor, since
 * the callbacks may run on another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "Dpc.h"
#include "Level.h"
#include "Timer.h"
#include "WaitFor.h"

namespace {

TEST(DpcTest, RunsAtRaisedLevelWithItsArguments) {
  std::mutex mutex;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
  std::atomic<bool> raised{false};
  wdm::Dpc dpc([&](std::uint32_t a, std::uint32_t b) {
    raised = wdm::AtRaisedLevel();
    std::lock_guard lock(mutex);
    calls.emplace_back(a, b);
  });
  EXPECT_TRUE(dpc.Insert(1, 2));
  dpc.Flush();
  std::lock_guard lock(mutex);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_pair(1u, 2u));
  EXPECT_TRUE(raised);
}

TEST(DpcTest, InsertWhileQueuedMergesWordsAndRemoveDropsAQueuedCall) {
  std::mutex gate;
  std::atomic<int> running{0};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
  wdm::Dpc dpc([&](std::uint32_t a, std::uint32_t b) {
    ++running;
    std::lock_guard lock(gate);
    calls.emplace_back(a, b);
  });
  {
    // Holding the gate keeps the first call inside its callback, so later inserts stay queued.
    std::unique_lock hold(gate);
    dpc.Insert(0x1, 0);  // starts and blocks on the gate
    ASSERT_TRUE(WaitFor([&] { return running == 1; }));
    EXPECT_TRUE(dpc.Insert(0x2, 0x100));   // queued behind the running call
    EXPECT_FALSE(dpc.Insert(0x200, 0x1));  // merged
  }
  dpc.Flush();
  ASSERT_EQ(calls.size(), 2u);
  // 0x2 with 0x200 gives 0x202, and 0x100 with 0x1 gives 0x101. The 0x1 of the first call is
  // absent because that call was already running.
  EXPECT_EQ(calls[1], std::make_pair(0x202u, 0x101u));

  {
    std::unique_lock hold(gate);
    dpc.Insert(1, 0);
    // Two calls ran above, so this one is the third.
    ASSERT_TRUE(WaitFor([&] { return running == 3; }));
    dpc.Insert(4, 0);
    EXPECT_TRUE(dpc.Remove());
    EXPECT_FALSE(dpc.Remove());
  }
  dpc.Flush();
  EXPECT_EQ(calls.size(), 3u);
}

TEST(TimerTest, RunsRepeatedlyAtRaisedLevelAndNotAfterCancel) {
  std::atomic<int> runs{0};
  std::atomic<bool> raised{true};
  wdm::PeriodicTimer timer([&] {
    raised = raised && wdm::AtRaisedLevel();
    ++runs;
  });
  timer.Start(std::chrono::milliseconds(5));
  ASSERT_TRUE(WaitFor([&] { return runs >= 3; }));
  timer.Cancel();
  // Read after Cancel has returned, when the count must no longer change.
  const int after = runs;
  EXPECT_FALSE(timer.IsRunning());
  timer.Cancel();  // twice is harmless
  EXPECT_EQ(runs, after);
  EXPECT_TRUE(raised);
}

}  // namespace
