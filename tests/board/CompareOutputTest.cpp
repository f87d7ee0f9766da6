// Position compare outputs and the sensor slow-down on the board, cycle by
// cycle: the compare decisions, the output bit in the output image in the
// very cycle the axis passes each compare position (and the output-bit
// event that tells the host), the pulse length and polarity, and a move
// slowed by its sensor input and brought back to speed.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "SteppedAxes.h"
#include "firmware/BoardResults.h"
#include "firmware/CompareCommands.h"
#include "firmware/SlowDownCommands.h"
#include "motion/PositionCompare.h"

namespace sim::test {
namespace {

// Tests position compare outputs and the sensor slow-down in three layers. The compare and
// pulse-length rules are called directly, with no board; the other tests post commands through the
// mailbox, step the network a cycle at a time and read back the output image, the axis record and
// result records. Commands set the channel, the conditions and the enable before the move starts,
// because the checks compare the very cycle in which the count passes a position. The fixture
// supplies a fast, nearly rampless axis and one shared output point.
TEST(PositionCompare, MethodsFireOnCrossingsAndOnTheStartOfALevel) {
  struct Case {
    std::uint8_t method;
    std::optional<double> previous;
    double current;
    bool fires;
  };
  const Case cases[] = {
      {0, 101, 100, true},  {0, 100, 99, false},  {1, 99, 100, true},   {1, 100, 101, false},
      {2, 99, 100, true},   {2, 101, 100, true},  {1, std::nullopt, 100, false},
      {3, std::nullopt, 99, true}, {3, 98, 99, false}, {4, 100, 101, true}, {5, 101, 100, true},
      {6, 99, 100, true},   {6, 100, 101, false}, {7, 99, 100, false},
  };
  // The compare position is 100 for every case. A previous value that is not there prints as -1 in
  // the failure text. The level methods show their start rule here: method 3 fires at 99 with
  // nothing before it, but not when 98 was already below the position.
  for (const Case& c : cases) {
    EXPECT_EQ(motion::CompareFires(c.method, c.previous, c.current, 100.0), c.fires)
        << int(c.method) << ": " << c.previous.value_or(-1) << " -> " << c.current;
  }
  // A length of 0 still gives one cycle, so a pulse is never lost. With 2 ms cycles, 5 ms would be
  // 2.5 cycles and becomes 3.
  EXPECT_EQ(motion::PulseCycles(0, 1e-3), 1u);
  EXPECT_EQ(motion::PulseCycles(5, 1e-3), 5u);
  EXPECT_EQ(motion::PulseCycles(5, 2e-3), 3u);
}

class CompareOutputs : public SteppedAxes {
 protected:
  static constexpr std::uint32_t kByte = 30;
  static constexpr std::uint32_t kBit = 5;
  // Byte number in the low 16 bits, bit number from bit 16 up: 30 and 5 give 0x5001E.
  static constexpr std::uint32_t kPoint = kByte | (kBit << 16);

  // Axis 0 at 10 counts a cycle: unit distance 1, 10000 units/s, ramps of a cycle.
  void Fast() {
    // 10000 units/s over 1 ms cycles is 10 counts, and 1e7 units/s² reaches that speed in 1 ms. A
    // failed ASSERT leaves this helper only; the calling test goes on, already marked as failed.
    ServoOn(0);
    ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{0, 0, 0, 0, 10000, 1e7, 1e7}).result,
              0);
  }
  bool OutputBit() {
    // Reads the image as the host sees it, through the process data window, so a step must have
    // run before a change can show.
    const std::uint8_t byte = network.board.Hardware().Read8(layout::kProcessDataWindow, layout::kOutputImage + kByte);
    return ((byte >> kBit) & 1u) != 0;
  }
  // An answer shorter than the record comes back as a record of zeros, which looks like a count of
  // 0.
  CmpResultPayload Result(std::uint16_t code) {
    return RecordOf<CmpResultPayload>(client.SendRecord(code, 0, CmpResultPayload{0, {}, 0, 0}).data);
  }
};

// The channel is set with pulse time 0, which lasts one cycle. That is why the bit must be clear
// again in the cycle after each pass, and why the loop can compare it with the pass itself.
TEST_F(CompareOutputs, TheOutputIsSetInTheCycleThatPassesEachTablePosition) {
  Fast();
  ASSERT_EQ(client.SendRecord(command::kCmpContChannel, 0, CmpChannelPayload{0, kSubOpSet, {}, kPoint, 0, 0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kCmpContTableSize, 0, CmpTableIntPayload{0, kSubOpSet, 0, 3}).result, 0);
  const double positions[] = {105, 205, 305};
  for (std::uint16_t i = 0; i < 3; ++i) {
    ASSERT_EQ(client.SendRecord(command::kCmpContEntry, 0, CmpEntryPayload{0, kSubOpSet, i, 0, 1, positions[i]}).result,
              0);
  }
  // The table size was set to 3, so index 3 is the first one outside it.
  EXPECT_EQ(client.SendRecord(command::kCmpContEntry, 0, CmpEntryPayload{0, kSubOpSet, 3, 0, 1, 1.0}).result,
            result::kBadIndex);
  EXPECT_EQ(client.SendRecord(command::kCmpContEntry, 0, CmpEntryPayload{0, kSubOpSet, 0, 0, 7, 1.0}).result,
            result::kBadPayload);
  ASSERT_EQ(client.SendRecord(command::kCmpContEnable, 0, CmpBytePayload{0, kSubOpSet, 1}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, 400}).result, 0);

  // Cycle by cycle: the command count the cycle shows and the output bit it sets.
  std::vector<std::int32_t> firedAt;
  std::int32_t previous = Record(0).CmdCnt;
  // At 10 counts a cycle the move needs about 40 cycles; the limit of 100 ends the loop should the
  // axis not move.
  for (int cycle = 0; cycle < 100 && Record(0).CmdCnt < 400; ++cycle) {
    network.Step();
    const std::int32_t count = Record(0).CmdCnt;
    // True for a single cycle per position, whether the count lands on 105 exactly or steps over
    // it, since the next cycle starts with previous at 105 or more.
    const bool passed = (previous < 105 && count >= 105) || (previous < 205 && count >= 205) ||
                        (previous < 305 && count >= 305);
    EXPECT_EQ(OutputBit(), passed) << "cycle with count " << count;
    if (OutputBit()) firedAt.push_back(count);
    previous = count;
  }
  // Must stop the test here on failure, because firedAt[2] is read below.
  ASSERT_EQ(firedAt.size(), 3u);
  const CmpResultPayload outcome = Result(command::kCmpContResult);
  EXPECT_EQ(outcome.count, 3);
  // The position reported is the count of the cycle that fired, which may lie beyond the 305 in
  // the table.
  EXPECT_EQ(outcome.lastPosition, firedAt[2]);
  EXPECT_EQ(RecordOf<CmpTableIntPayload>(
                client.SendRecord(command::kCmpContActiveIndex, 0, CmpTableIntPayload{0, kSubOpGet, 0, 0}).data)
                .value,
            3);
  // The host is told of the first change (no driver takes it here: the rest wait).
  EXPECT_NE(network.DualPort32(0x620), 0u);
  EXPECT_EQ(network.DualPort32(0x624), kPoint);
  EXPECT_EQ(network.DualPort32(0x628), 1u);
  // Three pulses make six changes of the bit. The first one occupies the dual-port words read
  // above, which leaves five waiting.
  EXPECT_EQ(network.net.OutputBitEventsWaiting(), 5u) << "each pulse sets and clears the bit";
}

TEST_F(CompareOutputs, AnInvertedPulseLastsItsTimeAndStateAndHandPulsesWork) {
  Fast();
  // Active low, 3 ms: three cycles of 1 ms.
  ASSERT_EQ(client.SendRecord(command::kCmpOneChannel, 0, CmpChannelPayload{0, kSubOpSet, {}, kPoint, 1, 3}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kCmpOneCondition, 0, CmpConditionPayload{0, kSubOpSet, 0, 2, 100.0}).result, 0);
  EXPECT_EQ(client.SendRecord(command::kCmpOneCondition, 0, CmpConditionPayload{0, kSubOpSet, 2, 0, 100.0}).result,
            result::kBadPayload);
  ASSERT_EQ(client.SendRecord(command::kCmpOneEnable, 0, CmpBytePayload{0, kSubOpSet, 1}).result, 0);
  network.Step();
  EXPECT_TRUE(OutputBit()) << "an enabled active-low output rests high";

  ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, 200}).result, 0);
  std::vector<int> levels;
  // The move of 200 counts takes about 20 cycles and passes 100 near the middle, leaving room for
  // the whole pulse and the return to high.
  for (int cycle = 0; cycle < 20; ++cycle) {
    network.Step();
    levels.push_back(OutputBit() ? 1 : 0);
  }
  const std::vector<int> low{0, 0, 0};
  const auto first = std::search(levels.begin(), levels.end(), low.begin(), low.end());
  ASSERT_NE(first, levels.end()) << "a pulse of three cycles";
  // Together with the search above, this proves one unbroken pulse: three adjoining low cycles
  // exist, and there are no other low ones.
  EXPECT_EQ(std::count(levels.begin(), levels.end(), 0), 3);
  EXPECT_EQ(Result(command::kCmpOneResult).count, 1);

  ASSERT_EQ(client.SendRecord(command::kCmpOneState, 0, CmpBytePayload{0, kSubOpSet, 1}).result, 0);
  // Ten cycles is well past the 3 ms pulse time, so a low bit here is a held state and not a pulse
  // running out.
  network.Step(10);
  EXPECT_FALSE(OutputBit()) << "forced on: low";
  EXPECT_EQ(RecordOf<CmpBytePayload>(client.SendRecord(command::kCmpOneState, 0, CmpBytePayload{0, kSubOpGet, 0}).data)
                .value,
            1);
  ASSERT_EQ(client.SendRecord(command::kCmpOneState, 0, CmpBytePayload{0, kSubOpSet, 0}).result, 0);
  network.Step();
  EXPECT_TRUE(OutputBit());
  ASSERT_EQ(client.SendRecord(command::kCmpOneManual, 0, std::uint8_t{0}).result, 0);
  network.Step();
  EXPECT_FALSE(OutputBit()) << "a pulse by hand";
  // The pulse is low in the cycle checked above and in two more; the third step here is the first
  // cycle after it.
  network.Step(3);
  EXPECT_TRUE(OutputBit());
  EXPECT_EQ(Result(command::kCmpOneResult).count, 1) << "not counted";
  ASSERT_EQ(client.SendRecord(command::kCmpOneClear, 0, CmpAxisPayload{0, {}}).result, 0);
  EXPECT_EQ(Result(command::kCmpOneResult).count, 0);
  // The command target is still 0; it is the 5 inside the record that gets refused.
  EXPECT_EQ(client.SendRecord(command::kCmpOneEnable, 0, CmpBytePayload{5, kSubOpSet, 1}).result, result::kBadIndex);
}

TEST_F(CompareOutputs, TheSensorSlowsTheMoveUntilItsLatchModeGivesTheSpeedBack) {
  ServoOn(0);
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{0, 0, 0, 0, 10000, 1e7, 1e7}).result, 0);
  // On-board input 0, two cycles of filter, slow-down to 2 counts a cycle.
  const std::uint32_t sensor = (2u << 14) | (0u << 16);
  ASSERT_EQ(client.SendRecord(command::kSlowDownInput, 0, SlowDownInputPayload{0, kSubOpSet, 0, sensor, 2}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSlowDownSpeed, 0, SlowDownSpeedPayload{0, kSubOpSet, 0, 2000.0}).result, 0);
  EXPECT_EQ(client.SendRecord(command::kSlowDownSpeed, 0, SlowDownSpeedPayload{0, kSubOpSet, 0, 0.0}).result,
            result::kBadPayload);
  ASSERT_EQ(client.SendRecord(command::kSlowDownEnable, 0, SlowDownBytePayload{0, kSubOpSet, 1}).result, 0);
  // Latch mode 1: the speed comes back with the sensor.
  ASSERT_EQ(client.SendRecord(command::kSlowDownLatch, 0, SlowDownBytePayload{0, kSubOpSet, 1}).result, 0);
  // Far enough away that the move is still running at the end of the test: 10000 cycles even at
  // full speed.
  ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, 100000}).result, 0);
  // Runs a cycle and returns the counts moved in it. Every call therefore advances time, and the
  // checks below depend on how many calls and steps came before them.
  const auto stepSpeed = [&] {
    const std::int32_t before = Record(0).CmdCnt;
    network.Step();
    return Record(0).CmdCnt - before;
  };
  network.Step(5);
  EXPECT_EQ(stepSpeed(), 10);

  network.net.SetOnboardInputs(0x01);
  std::vector<std::int32_t> speeds;
  for (int cycle = 0; cycle < 6; ++cycle) speeds.push_back(stepSpeed());
  // Active in the second cycle, which slows down; slow from then on.
  EXPECT_EQ(speeds[0], 10);
  // The ramp falls somewhere inside this cycle, so the test bounds the distance and does not fix
  // it.
  EXPECT_LT(speeds[1], 10);
  EXPECT_EQ((std::vector<std::int32_t>(speeds.begin() + 2, speeds.end())), (std::vector<std::int32_t>{2, 2, 2, 2}));
  EXPECT_EQ(Record(0).Mst, motion::kStateSensorSlowDown);
  EXPECT_EQ(Record(0).StsBits & 0x40, 0x40) << "the sensor shows in the status bits";

  network.net.SetOnboardInputs(0x00);
  EXPECT_EQ(stepSpeed(), 2) << "the filter holds the sensor for a cycle";
  // One cycle for the filter to let go of the sensor and one for the ramp up, so the next measured
  // cycle runs at full speed.
  network.Step(2);
  EXPECT_EQ(stepSpeed(), 10) << "latch mode 1: the speed comes back with the sensor";
  EXPECT_EQ(Record(0).StsBits & 0x40, 0);

  // Latch mode 0 keeps the slow speed until it is restored.
  ASSERT_EQ(client.SendRecord(command::kSlowDownLatch, 0, SlowDownBytePayload{0, kSubOpSet, 0}).result, 0);
  network.net.SetOnboardInputs(0x01);
  network.Step(4);
  network.net.SetOnboardInputs(0x00);
  // The same wait after which latch mode 1 was back at 10 counts, so a speed of 2 here comes from
  // the latch and not from the filter.
  network.Step(3);
  EXPECT_EQ(stepSpeed(), 2) << "latched";
  ASSERT_EQ(client.SendRecord(command::kSlowDownRestore, 0, std::uint16_t{0}).result, 0);
  // Leaves a cycle for the ramp before the speed is measured.
  network.Step();
  EXPECT_EQ(stepSpeed(), 10);
  EXPECT_EQ(Record(0).Mst, motion::kStateConstantSpeed);
}

}  // namespace
}  // namespace sim::test
