// The cycle source of a network: free-running at its cycle time, stepped,
// stopped and started; what one cycle does on the board.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "MailboxDriverSide.h"
#include "SimulatedBoard.h"
#include "hw/WakeWord.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using test::MailboxDriverSide;
using Clock = std::chrono::steady_clock;

TEST(CycleSource, FreeRunningKeepsItsCycleTime) {
  struct Case {
    std::chrono::microseconds period;
    std::uint64_t cycles;
  };
  for (const Case c : {Case{1000us, 200}, Case{500us, 200}}) {
    SCOPED_TRACE(c.period.count());
    std::atomic<Clock::rep> lastCycleAt{0};
    CycleSource source([&] { lastCycleAt = Clock::now().time_since_epoch().count(); });
    ASSERT_TRUE(source.SetPeriod(c.period));
    const auto started = Clock::now();
    source.Start();
    ASSERT_TRUE(MailboxDriverSide::WaitFor([&] { return source.Cycles() >= c.cycles; }, 10s));
    source.Stop();
    // Cycle n is due n periods after the start: never early. How late it
    // runs is the machine's business (a busy one may stall the source).
    const auto elapsed = Clock::time_point(Clock::duration(lastCycleAt.load())) - started;
    const auto cycles = static_cast<std::int64_t>(source.Cycles());
    EXPECT_GE(elapsed, c.period * cycles);
  }
}

// The clock thread's sleep: a change made after the sleeper looked, even one
// made before it lies down, ends the sleep; otherwise the deadline does.
TEST(WakeWord, AChangeAfterTheSleeperLookedEndsItsSleepAndTheDeadlineEndsItOtherwise) {
  WakeWord word;
  const std::uint32_t seen = word.Current();
  word.Change();
  EXPECT_NE(word.Current(), seen);
  word.WaitUntil(seen, Clock::time_point::max());  // returns at once: the word moved on

  const auto deadline = Clock::now() + 2ms;
  word.WaitUntil(word.Current(), deadline);
  EXPECT_GE(Clock::now(), deadline);
  word.WaitUntil(word.Current(), Clock::time_point::min());  // a deadline gone by

  std::atomic<bool> woken{false};
  const std::uint32_t before = word.Current();
  std::thread sleeper([&] {
    while (word.Current() == before) word.WaitUntil(before, Clock::time_point::max());
    woken = true;
  });
  word.Change();
  sleeper.join();
  EXPECT_TRUE(woken);
}

TEST(CycleSource, PeriodOutsideItsBoundsIsRefusedAndChangesNothing) {
  struct Case {
    std::chrono::microseconds period;
    bool accepted;
  };
  for (const Case c : {Case{0us, false}, Case{49us, false}, Case{50us, true}, Case{1s, true}, Case{1000001us, false},
                       Case{-5us, false}}) {
    SCOPED_TRACE(c.period.count());
    CycleSource source([] {});
    EXPECT_EQ(source.Period(), CycleSource::kDefaultPeriod);
    EXPECT_EQ(source.SetPeriod(c.period), c.accepted);
    EXPECT_EQ(source.Period(), c.accepted ? c.period : CycleSource::kDefaultPeriod);
  }
}

TEST(CycleSource, StepsOnlyWhileStoppedAndStopEndsTheCycles) {
  std::uint64_t worked = 0;  // the work runs in one thread at a time
  CycleSource source([&] { ++worked; });
  ASSERT_TRUE(source.Step(3));
  EXPECT_EQ(source.Cycles(), 3u);

  source.Start();
  EXPECT_TRUE(source.Running());
  EXPECT_FALSE(source.Step()) << "refused while free-running";
  ASSERT_TRUE(MailboxDriverSide::WaitFor([&] { return source.Cycles() >= 6; }));

  source.Stop();
  EXPECT_FALSE(source.Running());
  const std::uint64_t stopped = source.Cycles();
  ASSERT_TRUE(source.Step());
  EXPECT_EQ(source.Cycles(), stopped + 1) << "no cycle of the thread after Stop";
  EXPECT_EQ(worked, stopped + 1);

  source.Start();
  EXPECT_TRUE(MailboxDriverSide::WaitFor([&] { return source.Cycles() >= stopped + 4; }));
}

TEST(BoardCycle, RaisesTheCycleInterruptOfItsNetworkOnlyAndServesTheDma) {
  SimulatedBoard board{BoardDescription{}};
  Board& hardware = board.Hardware();
  MailboxDriverSide network0{hardware, 0};
  MailboxDriverSide network1{hardware, 1};
  // An empty input transfer, started and still running.
  hardware.Write32(layout::kBridgeWindow, layout::kBridgeInterrupt, layout::kInputDmaInterruptEnable);
  hardware.Write8(layout::kBridgeWindow, layout::kInputDmaCommand, layout::kDmaEnabled | layout::kDmaStart);
  EXPECT_EQ(hardware.Read32(layout::kBridgeWindow, layout::kBridgeInterrupt) & layout::kInputDmaInterruptActive, 0u);

  ASSERT_TRUE(board.CycleSourceOf(1).Step());
  EXPECT_EQ(network1.InterruptStatus(), MailboxDriverSide::kCycleBit);
  EXPECT_EQ(network0.InterruptStatus(), 0);
  EXPECT_NE(hardware.Read32(layout::kBridgeWindow, layout::kBridgeInterrupt) & layout::kInputDmaInterruptActive, 0u);

  network1.AcknowledgeInterrupt();
  EXPECT_EQ(network1.InterruptStatus(), 0);
  ASSERT_TRUE(board.CycleSourceOf(1).Step());
  EXPECT_EQ(network1.InterruptStatus(), MailboxDriverSide::kCycleBit) << "raised again every cycle";
}

TEST(BoardCycle, FreeRunningBoardCyclesEveryNetworkUntilStopped) {
  SimulatedBoard board{BoardDescription{}, SimulatedBoard::Cycling::FreeRunning};
  MailboxDriverSide network1{board.Hardware(), 1};
  ASSERT_TRUE(MailboxDriverSide::WaitFor([&] {
    return board.CycleSourceOf(0).Cycles() >= 5 && board.CycleSourceOf(1).Cycles() >= 5;
  }));
  board.StopCycles();
  network1.AcknowledgeInterrupt();
  EXPECT_EQ(network1.InterruptStatus(), 0) << "silent once stopped";
  EXPECT_FALSE(board.CycleSourceOf(0).Running());
  EXPECT_FALSE(board.CycleSourceOf(1).Running());
}

}  // namespace
}  // namespace sim
