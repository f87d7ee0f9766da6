// The ring counter of a rotary axis on a stepped network: the counts the
// status record shows wrap into the ring (a move of +400 on a ring of 360
// reads 40), absolute moves take the way the direction mode gives, a
// compare fires where the axis crosses its position on the ring, and a
// slave follows its ring master through the wrap.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "SteppedAxes.h"
#include "firmware/AxisSettingCommands.h"
#include "firmware/BoardResults.h"
#include "firmware/SafetyCommands.h"
#include "motion/AxisMotion.h"
#include "motion/PositionCompare.h"

namespace sim {
namespace {

using test::RecordOf;

class RingCounter : public test::SteppedAxes {
 protected:
  // Axis `axis` on a ring of `range` counts (unit distance 1), 10000 counts/s.
  void Ring(int axis, double range, std::uint8_t direction = motion::kRingDirectionLinear) {
    ServoOn(axis);
    const auto a = static_cast<std::uint16_t>(axis);
    ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{a, 0, 0, 0, 10000, 1e6, 1e6}).result,
              0);
    ASSERT_EQ(client.SendRecord(command::kRingRange, 0, RingRangePayload{a, kSubOpSet, 0, range}).result, 0);
    Direction(axis, direction);
    ASSERT_EQ(client.SendRecord(command::kRingEnable, 0, AxisByteSettingPayload{a, kSubOpSet, 1}).result, 0);
  }
  void Direction(int axis, std::uint8_t mode) {
    ASSERT_EQ(client.SendRecord(command::kRingDirection, 0,
                                AxisByteSettingPayload{static_cast<std::uint16_t>(axis), kSubOpSet, mode})
                  .result, 0);
  }
  std::int32_t Move(std::uint16_t code, int axis, double value) {
    return client.SendRecord(code, 0, AxisDoublePayload{axis, value}).result;
  }
  // The drive's own position: how far the axis really went.
  std::int32_t DrivePosition(int axis) {
    const test::Reply reply =
        client.SendRecord(command::kReadCounter, 0, CounterPayload{static_cast<std::uint16_t>(axis), 3, 0});
    EXPECT_EQ(reply.result, 0);
    return RecordOf<CounterPayload>(reply.data).value;
  }
  // Runs the move to its end; every record on the way shows counts within the ring.
  void RunWithinRing(int axis, std::int32_t range) {
    for (int n = 0; n < 10000; ++n) {
      network.Step();
      const TEcmAxisStatus record = Record(axis);
      ASSERT_GE(record.CmdCnt, 0) << "cycle " << n;
      ASSERT_LT(record.CmdCnt, range) << "cycle " << n;
      ASSERT_GE(record.FbkCnt, 0) << "cycle " << n;
      ASSERT_LT(record.FbkCnt, range) << "cycle " << n;
      if (record.Mst <= 0) return;
    }
    FAIL() << "the move did not end";
  }
};

TEST_F(RingCounter, ARelativeMovePastTheRingsEndReadsWithinTheRing) {
  Ring(0, 360);
  ASSERT_EQ(Move(command::kMoveRelative, 0, 400), 0);
  RunWithinRing(0, 360);
  EXPECT_EQ(Record(0).CmdCnt, 40);
  EXPECT_EQ(Record(0).FbkCnt, 40);
  EXPECT_EQ(DrivePosition(0), 400) << "the drive went the whole way";

  ASSERT_EQ(Move(command::kMoveRelative, 0, -1000), 0);
  RunWithinRing(0, 360);
  EXPECT_EQ(Record(0).CmdCnt, 120) << "40 - 1000 = -960 = 120 on the ring";
  EXPECT_EQ(DrivePosition(0), -600);

  // Without the ring the same axis counts on.
  ASSERT_EQ(client.SendRecord(command::kRingEnable, 0, AxisByteSettingPayload{0, kSubOpSet, 0}).result, 0);
  ASSERT_EQ(Move(command::kMoveRelative, 0, 400), 0);
  ASSERT_TRUE(CyclesUntilIdle(0));
  EXPECT_EQ(Record(0).CmdCnt, 520);
}

TEST_F(RingCounter, AbsoluteMovesGoTheWayTheDirectionModeSays) {
  struct Case {
    std::uint8_t mode;
    double from;
    double to;
    std::int32_t travel;  // the drive's way
    std::int32_t reads;
  };
  const Case cases[] = {
      {motion::kRingDirectionLinear, 40, 10, -30, 10},    {motion::kRingDirectionLinear, 40, 350, 310, 350},
      {motion::kRingDirectionNegative, 40, 10, -30, 10},  {motion::kRingDirectionNegative, 40, 350, -50, 350},
      {motion::kRingDirectionPositive, 40, 10, 330, 10},  {motion::kRingDirectionPositive, 40, 350, 310, 350},
      {motion::kRingDirectionShortest, 40, 10, -30, 10},  {motion::kRingDirectionShortest, 40, 350, -50, 350},
      {motion::kRingDirectionShortest, 40, 220, 180, 220},  // half way round either way: positive
      {motion::kRingDirectionLinear, 40, 400, 0, 40},     // a target beyond the ring is taken within it
      {motion::kRingDirectionPositive, 40, -20, 300, 340},
  };
  Ring(0, 360);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ": " << c.from << " -> " << c.to);
    Direction(0, motion::kRingDirectionShortest);
    ASSERT_EQ(Move(command::kMoveAbsolute, 0, c.from), 0);
    ASSERT_TRUE(CyclesUntilIdle(0));
    ASSERT_EQ(Record(0).CmdCnt, c.from);
    Direction(0, c.mode);
    const std::int32_t before = DrivePosition(0);
    ASSERT_EQ(Move(command::kMoveAbsolute, 0, c.to), 0);
    RunWithinRing(0, 360);
    EXPECT_EQ(DrivePosition(0) - before, c.travel);
    EXPECT_EQ(Record(0).CmdCnt, c.reads);
  }
}

TEST(RingCompare, ACountCrossingTheRingsEndIsAMoveNotAJumpBack) {
  // Counts on a ring of 360 going up by 8 a cycle from 342 across the end.
  const double counts[] = {342, 350, 358, 6, 14, 22};
  struct Case {
    std::uint8_t method;
    double position;
    int firesAt;  // index into counts; -1: never
  };
  const Case cases[] = {
      {1, 2, 3},     // upwards through 2, past the end
      {1, 359, 3},   // upwards through 359, just before the end
      {1, 20, 5},
      {0, 100, -1},  // downwards: never, though the count falls from 358 to 6
      {2, 100, -1},
      {1, 362, 3},   // a position beyond the ring lies at 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << int(c.method) << " at " << c.position);
    motion::PositionCompare compare;
    ASSERT_TRUE(compare.SetCondition({0, c.method, c.position}));
    compare.OneShot().SetEnabled(true);
    int fired = -1;
    for (int n = 0; n < 6; ++n) {
      compare.Run(counts[n], counts[n], 1.0, 360.0, [](std::uint16_t) { return 1u; });
      if (compare.OneShot().Count() == 1 && fired < 0) fired = n;
    }
    EXPECT_EQ(fired, c.firesAt);
    EXPECT_LE(compare.OneShot().Count(), 1);
  }
}

TEST_F(RingCounter, ASlaveFollowsItsRingMasterThroughTheWrap) {
  Ring(0, 360);
  ServoOn(1);
  ASSERT_EQ(client.SendRecord(command::kCouplingSet, 0, CouplingPayload{1, 0, 1.0f}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kCouplingStart, 0, std::int32_t{1}).result, 0);
  network.Step();
  ASSERT_EQ(Move(command::kMoveRelative, 0, 1000), 0);
  std::int32_t last = Record(1).CmdCnt;
  int cycles = 0;
  do {
    network.Step();
    ASSERT_GE(Record(1).CmdCnt, last) << "the slave never jumps back, cycle " << cycles;
    last = Record(1).CmdCnt;
  } while (Record(0).Mst > 0 && ++cycles < 10000);
  network.Step();
  EXPECT_EQ(Record(0).CmdCnt, 280);
  EXPECT_EQ(Record(1).CmdCnt, 1000);
}

}  // namespace
}  // namespace sim
