#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

#include "Dpc.h"
#include "InterruptLine.h"
#include "Level.h"
#include "WaitFor.h"

namespace {

TEST(InterruptTest, RoutineRunsWhileAssertedUntilTheSourceIsCleared) {
  wdm::InterruptLine line;
  std::atomic<int> pending{3};  // the "board" keeps the line up while sources remain
  std::atomic<int> calls{0};
  std::atomic<bool> raised{true};
  wdm::InterruptConnection connection;
  ASSERT_EQ(connection.Connect(line, [&] {
    ++calls;
    raised = raised && wdm::AtRaisedLevel();
    if (--pending <= 0) line.SetLevel(false);
    return true;
  }), wdm::STATUS_SUCCESS);
  line.SetLevel(true);
  ASSERT_TRUE(WaitFor([&] { return !line.Asserted(); }));
  connection.Disconnect();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(connection.Claimed(), 3u);
  EXPECT_TRUE(raised);
}

TEST(InterruptTest, UnclaimedInterruptWaitsForTheNextRisingEdge) {
  wdm::InterruptLine line;
  std::atomic<int> calls{0};
  wdm::InterruptConnection connection;
  connection.Connect(line, [&] {
    ++calls;
    return false;
  });
  line.SetLevel(true);  // stays asserted: a foreign source
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // would spin here if it re-called
  EXPECT_EQ(calls, 1);
  line.SetLevel(false);
  line.SetLevel(true);
  ASSERT_TRUE(WaitFor([&] { return calls == 2; }));
  connection.Disconnect();
  EXPECT_EQ(connection.Unclaimed(), 2u);
  EXPECT_FALSE(connection.IsConnected());
}

// The interrupt's deferred part runs on the thread that took the interrupt,
// after the routine: a source the DPC raises (a transfer it started ends at
// once) is taken by the same thread, so a cycle's interrupt, its DPC and the
// completion of the transfer the DPC starts need no second thread.
TEST(InterruptTest, DpcQueuedByTheRoutineRunsOnTheInterruptThreadAfterIt) {
  wdm::InterruptLine line;
  std::mutex mutex;
  std::vector<std::thread::id> routineThreads;
  std::vector<std::thread::id> dpcThreads;
  std::vector<std::uint32_t> dpcWords;
  std::atomic<bool> inRoutine{false};
  std::atomic<bool> dpcInsideRoutine{false};
  std::atomic<bool> dpcRaised{true};
  std::atomic<int> sources{0};  // 1: a cycle, 2: a finished transfer
  std::atomic<int> dpcRuns{0};
  std::optional<wdm::Dpc> dpc;
  dpc.emplace([&](std::uint32_t word, std::uint32_t) {
    dpcInsideRoutine = dpcInsideRoutine || inRoutine;
    dpcRaised = dpcRaised && wdm::AtRaisedLevel();
    {
      std::lock_guard lock(mutex);
      dpcThreads.push_back(std::this_thread::get_id());
      dpcWords.push_back(word);
    }
    if (word == 1) {  // the cycle's DPC starts a transfer that ends at once
      sources = 2;
      line.SetLevel(true);
    }
    ++dpcRuns;
  });
  wdm::InterruptConnection connection;
  ASSERT_EQ(connection.Connect(line, [&] {
    inRoutine = true;
    const int source = sources.exchange(0);
    {
      std::lock_guard lock(mutex);
      routineThreads.push_back(std::this_thread::get_id());
    }
    line.SetLevel(false);
    if (source != 0) dpc->Insert(static_cast<std::uint32_t>(source), 0);
    inRoutine = false;
    return source != 0;
  }), wdm::STATUS_SUCCESS);

  sources = 1;
  line.SetLevel(true);
  ASSERT_TRUE(WaitFor([&] { return dpcRuns == 2; }));
  dpc->Flush();
  connection.Disconnect();
  std::lock_guard lock(mutex);
  ASSERT_EQ(routineThreads.size(), 2u);
  EXPECT_EQ(routineThreads[0], routineThreads[1]);
  EXPECT_EQ(dpcThreads, std::vector<std::thread::id>(2, routineThreads[0]));
  EXPECT_EQ(dpcWords, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_FALSE(dpcInsideRoutine);
  EXPECT_TRUE(dpcRaised);
  EXPECT_EQ(dpc->RunCount(), 2u);
}

// A thread that asserts the line inside a delivery scope (a board's cycle)
// serves it itself when the scope ends: routine and DPC run on that thread,
// the service thread is not woken. A line asserted outside a scope still
// goes to the service thread.
TEST(InterruptTest, LineAssertedInADeliveryScopeIsServedByThatThreadWhenTheScopeEnds) {
  wdm::InterruptLine line;
  std::mutex mutex;
  std::vector<std::thread::id> routineThreads;
  std::vector<std::thread::id> dpcThreads;
  std::atomic<int> calls{0};
  wdm::Dpc dpc([&](std::uint32_t, std::uint32_t) {
    std::lock_guard lock(mutex);
    dpcThreads.push_back(std::this_thread::get_id());
  });
  wdm::InterruptConnection connection;
  ASSERT_EQ(connection.Connect(line, [&] {
    {
      std::lock_guard lock(mutex);
      routineThreads.push_back(std::this_thread::get_id());
    }
    ++calls;
    line.SetLevel(false);
    dpc.Insert(1, 0);
    return true;
  }), wdm::STATUS_SUCCESS);

  {
    wdm::InterruptDeliveryScope scope;
    line.SetLevel(true);
    EXPECT_EQ(calls, 0) << "served when the scope ends, not while the raiser holds the board";
  }
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(line.Asserted());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(routineThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(dpcThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
  }

  line.SetLevel(true);  // outside a scope: the service thread takes it
  ASSERT_TRUE(WaitFor([&] { return calls == 2; }));
  dpc.Flush();
  connection.Disconnect();
  std::lock_guard lock(mutex);
  ASSERT_EQ(routineThreads.size(), 2u);
  EXPECT_NE(routineThreads[1], std::this_thread::get_id());
  EXPECT_EQ(dpcThreads.size(), 2u);
}

TEST(InterruptTest, ConnectTwiceIsRefused) {
  wdm::InterruptLine line;
  wdm::InterruptConnection connection;
  EXPECT_EQ(connection.Connect(line, [] { return true; }), wdm::STATUS_SUCCESS);
  EXPECT_EQ(connection.Connect(line, [] { return true; }), wdm::STATUS_INVALID_PARAMETER);
}

TEST(InterruptTest, LineWithoutAssignmentCannotBeConnected) {
  wdm::InterruptLine line;
  line.SetAssigned(false);
  wdm::InterruptConnection connection;
  EXPECT_EQ(connection.Connect(line, [] { return true; }), wdm::STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_FALSE(connection.IsConnected());
  line.SetAssigned(true);
  EXPECT_EQ(connection.Connect(line, [] { return true; }), wdm::STATUS_SUCCESS);
}

}  // namespace
