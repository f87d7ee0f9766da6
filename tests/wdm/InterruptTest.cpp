#include <gtest/gtest.h>

#include <atomic>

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
