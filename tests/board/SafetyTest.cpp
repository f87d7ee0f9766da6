// The network's safety functions on a stepped network: the emergency stop
// from an input bit or the software emergency (every axis stops by the
// stop mode, starts are refused, the header shows it), collision pairs
// stopping two axes before their distance passes the limit (an axis still
// speeding up, and axes on an interpolated path, included), and a coupled
// slave axis following its master cycle by cycle, and a map's path slowed
// down by a sensor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "SteppedAxes.h"
#include "firmware/BoardResults.h"
#include "firmware/InterpolationCommands.h"
#include "firmware/SlowDownCommands.h"
#include "firmware/SafetyCommands.h"
#include "motion/AxisMotion.h"

namespace sim {
namespace {

using test::RecordOf;

// The digital-input module's first byte in the input image (behind the
// drives' 30 bytes), and the motion section's header in front of the records.
constexpr std::uint16_t kInputModuleByte = 30;
constexpr std::size_t kInputModuleSlave = 2;
constexpr std::uint32_t kHeaderByte = 40;  // four bytes in front of the first record (byte 44)
// The low 16 bits carry the byte address and the bits from 16 up the bit number: 30 | (2 << 16) =
// 131102. InputBit() sets the same bit as the mask 0x04, so the two have to change together.
constexpr std::uint32_t kEmergencyBit = kInputModuleByte | (2u << 16);  // bit 2 of the module's first byte

// Fixture whose move helpers return the result code instead of asserting it, because the tests
// check refused moves as well as accepted ones. Pattern() and InputBit() assert inside themselves;
// a fatal failure there ends only the helper, and the test goes on.
class Safety : public test::SteppedAxes {
 protected:
  // Counts as units; 10000 counts/s, ramps of 100000 counts/s^2 (500 counts each).
  void Pattern(int axis) {
    // The ramp length follows from speed squared over twice the ramp: 10000 * 10000 / (2 * 100000)
    // = 500 counts. The distances in the collision tests are chosen around this number, so
    // changing the speed or a ramp here shifts where their stops must begin.
    ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0,
                                SpeedPatternPayload{static_cast<std::uint16_t>(axis), 0, 0, 0, 10000, 100000, 100000})
                  .result, 0);
  }
  // Writes the module's whole first byte, so its other seven inputs go to 0. The new level is not
  // in the input image yet when this returns; the tests step the network before they look for an
  // effect.
  void InputBit(bool on) {
    const std::uint8_t byte = on ? 0x04 : 0x00;
    ASSERT_TRUE(network.net.SetSlaveInputs(kInputModuleSlave, 0, std::span(&byte, 1)));
  }
  // Reads bytes 40 to 43 of the image. The copy through memcpy avoids reading a 32-bit word
  // through a byte pointer that may not be aligned for it.
  std::uint32_t Header() {
    std::uint32_t word = 0;
    const auto bytes = network.InputImage(kHeaderByte, 4);
    std::memcpy(&word, bytes.data(), 4);
    return word;
  }
  std::int32_t MoveVelocity(int axis) {
    return client.SendRecord(command::kMoveVelocity, 0, AxisIntValuePayload{axis, 0}).result;
  }
  std::int32_t MoveTo(int axis, double position) {
    return client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{axis, position}).result;
  }
};

// Each case runs the same round: both axes moving, emergency raised, stop checked, new moves
// refused, emergency ended, moves accepted again. The cases share one network and build on each
// other's end state, so each has to leave the emergency off and the axes idle.
TEST_F(Safety, AnEmergencyStopsEveryAxisByItsStopModeAndHoldsNewMovesUntilItEnds) {
  for (int axis : {0, 2}) {
    ServoOn(axis);
    Pattern(axis);
  }
  // The 3 is the filter count: the bit must stay on for three cycles before it counts as an
  // emergency. The cycle counts stepped further down depend on it.
  const EmergencyInputPayload input{kSubOpSet, 0, {}, kEmergencyBit, 3};
  ASSERT_EQ(client.SendRecord(command::kEmergencyInput, 0, input).result, 0);
  ASSERT_EQ(client.SendRecord(command::kHardwareEnable, 0, OperationBytePayload{kSubOpSet, 1}).result, 0);

  struct Case {
    const char* name;
    bool hardware;
    std::uint8_t mode;
    std::uint32_t headerBit;
  };
  // Bit 0 of the header stands for the emergency from an input and bit 1 for the software one, so
  // the header tells which source is active. Each source has its own stop mode setting and is
  // tried with both modes.
  const Case cases[] = {
      {"an input slowing the axes down", true, motion::kStopSlowDown, 1u << 0},
      {"an input stopping them at once", true, motion::kStopAtOnce, 1u << 0},
      {"the software emergency slowing them down", false, motion::kStopSlowDown, 1u << 1},
      {"the software emergency stopping them at once", false, motion::kStopAtOnce, 1u << 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint16_t modeCode = c.hardware ? command::kHardwareStopMode : command::kSoftwareStopMode;
    ASSERT_EQ(client.SendRecord(modeCode, 0, OperationBytePayload{kSubOpSet, c.mode}).result, 0);
    ASSERT_EQ(MoveVelocity(0), 0);
    // The target is taken from the present count because each case leaves axis 2 somewhere else.
    // 100000 counts at 10000 counts/s last about 10 s, so the axis is still under way when the
    // emergency comes.
    ASSERT_EQ(MoveTo(2, Record(2).CmdCnt + 100000.0), 0);
    network.Step(150);
    // The speed ramp takes 10000 / 100000 = 0.1 s. Checking for constant speed makes sure the
    // emergency meets a running axis, not one that is still starting or already at rest.
    ASSERT_EQ(Record(0).Mst, motion::kStateConstantSpeed);
    EXPECT_EQ(Header(), 0u);

    // Hides from the rest of the round whether the input bit or the software command drives the
    // emergency. The assertion in it leaves only the lambda, so a refused command shows up again
    // in the header check that follows.
    const auto raise = [&](bool on) {
      if (c.hardware) {
        InputBit(on);
      } else {
        const std::uint8_t state = on ? 1 : 0;
        ASSERT_EQ(client.SendRecord(command::kSoftwareEmergency, 0, state).result, 0);
      }
    };
    raise(true);
    if (c.hardware) {
      network.Step(3);  // into the image, then two of the three filter cycles
      EXPECT_EQ(Header(), 0u) << "the filter count holds it back";
    }
    // For an input this is the fourth cycle: one to reach the image and three for the filter. The
    // software emergency has no filter here and must show after this single cycle.
    network.Step(1);
    EXPECT_EQ(Header(), c.headerBit);
    for (int axis : {0, 2}) {
      // Read in the very cycle in which the header bit appears. A stop at once has to be finished
      // by then, while a stop by slowing down has only begun.
      EXPECT_EQ(Record(axis).Mst, c.mode == motion::kStopAtOnce ? motion::kStateIdle : motion::kStateSlowingDown)
          << "axis " << axis;
    }
    ASSERT_TRUE(CyclesUntilIdle(0));
    ASSERT_TRUE(CyclesUntilIdle(2));
    // Taken only after both axes are idle, since a slowing axis still changes its count. The same
    // value serves twice: to show that the refused moves do nothing, and as the base of the move
    // after the emergency.
    const std::int32_t standing = Record(0).CmdCnt;
    EXPECT_EQ(MoveVelocity(0), result::kEmergencyActive);
    EXPECT_EQ(MoveTo(2, 0), result::kEmergencyActive);
    // A refused move must not be kept for later either: ten more cycles leave the count where it
    // stood.
    network.Step(10);
    EXPECT_EQ(Record(0).CmdCnt, standing);

    raise(false);
    // The falling edge is given the same four cycles as the rising one, one for the image and
    // three for the filter. The software emergency ends within one.
    network.Step(c.hardware ? 4 : 1);
    EXPECT_EQ(Header(), 0u);
    ASSERT_EQ(MoveTo(0, standing + 1000.0), 0) << "moves run again";
    ASSERT_TRUE(CyclesUntilIdle(0));
    EXPECT_EQ(Record(0).CmdCnt, standing + 1000);
    ASSERT_EQ(client.SendRecord(command::kStop, 0, ByteAxisValuePayload{2, motion::kStopAtOnce}).result, 0);
    network.Step(1);
  }

  // A disabled hardware emergency ignores its inputs.
  ASSERT_EQ(client.SendRecord(command::kHardwareEnable, 0, OperationBytePayload{kSubOpSet, 0}).result, 0);
  InputBit(true);
  // With the filter count of 3 still set, four cycles would raise the emergency if it were
  // enabled. Five leave one to spare, so a header of 0 comes from the disabling and not from
  // waiting too little.
  network.Step(5);
  EXPECT_EQ(Header(), 0u);
  EXPECT_EQ(MoveTo(0, 0), 0);
}

TEST_F(Safety, EmergencySettingsReadBackAndBadOnesChangeNothing) {
  // In the list, 4 is the filter count shared by the entries and 2 the number of entries in use.
  // Both are read back below.
  EmergencyListPayload list{kSubOpSet, {}, 4, 2, {}};
  list.entries[0] = {kEmergencyBit, 1, {}};
  list.entries[1] = {2047u | (7u << 16), 0, {}};
  ASSERT_EQ(client.SendRecord(command::kEmergencyInputList, 0, list).result, 0);

  EmergencyListPayload tooLong = list;
  tooLong.count = 9;
  EmergencyListPayload outside = list;
  // Only the bit number differs from the accepted entry: byte 2047 with bit 7 is taken, with bit 8
  // it is refused, as a byte has bits 0 to 7. The first entry stays valid, so one bad entry is
  // enough to refuse the whole list.
  outside.entries[1].logBitAddr = 2047u | (8u << 16);
  EXPECT_EQ(client.SendRecord(command::kEmergencyInputList, 0, tooLong).result, result::kBadPayload);
  EXPECT_EQ(client.SendRecord(command::kEmergencyInputList, 0, outside).result, result::kBadPayload);
  EXPECT_EQ(client.SendRecord(command::kHardwareStopMode, 0, OperationBytePayload{kSubOpSet, 2}).result,
            result::kBadPayload);

  // Read after the refused requests, so that a partly stored one would show: the count would be 9
  // or the second entry's bit 8. The zeros in the request only fill the record; a get does not
  // store them.
  const auto read = RecordOf<EmergencyListPayload>(
      client.SendRecord(command::kEmergencyInputList, 0, EmergencyListPayload{kSubOpGet, {}, 0, 0, {}}).data);
  EXPECT_EQ(read.count, 2u);
  EXPECT_EQ(read.filterCount, 4);
  EXPECT_EQ(read.entries[0].logBitAddr, kEmergencyBit);
  EXPECT_EQ(read.entries[0].invert, 1);
  EXPECT_EQ(read.entries[1].logBitAddr, 2047u | (7u << 16));
  const auto count = client.SendRecord(command::kEmergencyInputCount, 0, std::uint8_t{0});
  ASSERT_EQ(count.data.size(), 1u);
  EXPECT_EQ(count.data[0], 2);
  const auto mode = RecordOf<OperationBytePayload>(
      client.SendRecord(command::kHardwareStopMode, 0, OperationBytePayload{kSubOpGet, 0}).data);
  EXPECT_EQ(mode.value, 0) << "the refused mode was not taken";

  // An inverted input is active while its bit reads 0: the emergency shows
  // once enabled, with the module's inputs all 0.
  ASSERT_EQ(client.SendRecord(command::kHardwareEnable, 0, OperationBytePayload{kSubOpSet, 1}).result, 0);
  // The list set the filter count to 4, so five cycles let the inverted entry pass the filter with
  // one cycle over.
  network.Step(5);
  EXPECT_EQ(Header(), 1u);
}

TEST_F(Safety, TwoAxesMovingTowardEachOtherStopBeforeTheirDistancePassesTheLimit) {
  for (int axis : {0, 2}) {
    ServoOn(axis);
    Pattern(axis);
  }
  // Pair 3 keeps axis 0 minus axis 2 not above -500: axis 2 stays 500 ahead.
  ASSERT_EQ(client.SendRecord(command::kCollisionPair, 0, CollisionPairPayload{kSubOpSet, 3, 0, 2, 0, 1, {}, -500.0})
                .result, 0);
  // Setting a pair and enabling it are separate commands. In the pair's record the 1 in front of
  // the limit means the difference must not go above it; the pair in the interpolation test uses 0
  // for not below.
  ASSERT_EQ(client.SendRecord(command::kCollisionEnable, 0, CollisionEnablePayload{kSubOpSet, 3, 1}).result, 0);

  struct Case {
    const char* name;
    std::uint8_t decelerateMaster;
    std::uint8_t decelerateSlave;
  };
  // A 1 lets that axis slow down and a 0 stops it at once. With both slowing down from full speed
  // they need 500 + 500 counts, so the stop has to begin at a difference of about -1500 to end
  // near -500.
  const Case cases[] = {{"both slowing down", 1, 1}, {"both at once", 0, 0}, {"the master slowing down", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(client.SendRecord(command::kCollisionStopModes, 0,
                                CollisionStopPayload{kSubOpSet, 3, c.decelerateMaster, c.decelerateSlave})
                  .result, 0);
    // The start difference is 0 - 6000 = -6000 and the targets would bring it to 10000 + 4000 =
    // 14000, far past the limit. Only the pair can end these moves in time, and setting the counts
    // gives every case the same start.
    ASSERT_EQ(client.SendRecord(command::kSetCount, 0, AxisIntValuePayload{0, 0}).result, 0);
    ASSERT_EQ(client.SendRecord(command::kSetCount, 0, AxisIntValuePayload{2, 6000}).result, 0);
    ASSERT_EQ(MoveTo(0, 10000), 0);
    ASSERT_EQ(MoveTo(2, -4000), 0);
    std::int32_t closest = -6000;
    // One cycle before the loop lets the records show the moves as running. Without it the loop
    // could see the old states and end before anything was checked.
    network.Step();
    for (int n = 0; n < 5000 && (Record(0).Mst > 0 || Record(2).Mst > 0); ++n) {
      network.Step();
      const std::int32_t difference = Record(0).CmdCnt - Record(2).CmdCnt;
      ASSERT_LE(difference, -500) << "cycle " << n;
      closest = std::max(closest, difference);
    }
    EXPECT_EQ(Record(0).Mst, motion::kStateCollisionStop) << "the stopped moves end in an error state";
    EXPECT_EQ(Record(2).Mst, motion::kStateCollisionStop);
    // A difference that never left -6000 would satisfy the limit check in the loop. This lower
    // bound rules out axes that did not move or that stopped much too early.
    EXPECT_GT(closest, -2000) << "stopped near the limit, not far from it";
    // A new move toward the other axis stops at the limit too.
    ASSERT_EQ(MoveTo(0, 10000), 0);
    network.Step();
    for (int n = 0; n < 5000 && Record(0).Mst > 0; ++n) {
      network.Step();
      ASSERT_LE(Record(0).CmdCnt - Record(2).CmdCnt, -500) << "cycle " << n;
    }
    EXPECT_EQ(Record(0).Mst, motion::kStateCollisionStop);
    // The collision stop does not lock the axis: a move to -1000 makes the difference smaller,
    // away from the limit, and has to reach its target although the pair is still enabled.
    ASSERT_EQ(MoveTo(0, -1000), 0) << "away from it";
    ASSERT_TRUE(CyclesUntilIdle(0));
    EXPECT_EQ(Record(0).CmdCnt, -1000);
  }

  const auto read = RecordOf<CollisionPairPayload>(
      client.SendRecord(command::kCollisionPair, 0, CollisionPairPayload{kSubOpGet, 3, 0, 0, 0, 0, {}, 0}).data);
  EXPECT_EQ(read.masterAxis, 0);
  EXPECT_EQ(read.slaveAxis, 2);
  EXPECT_EQ(read.lessOrGreater, 1);
  EXPECT_EQ(double{read.limit}, -500.0);  // packed field read by value
  // The pair number and the axis numbers are checked separately: first pair 16 with valid axes,
  // then the valid pair 3 with axis 40. Both give the same result code.
  EXPECT_EQ(client.SendRecord(command::kCollisionPair, 0, CollisionPairPayload{kSubOpSet, 16, 0, 2, 0, 1, {}, 0})
                .result, result::kBadIndex);
  EXPECT_EQ(client.SendRecord(command::kCollisionPair, 0, CollisionPairPayload{kSubOpSet, 3, 0, 40, 0, 1, {}, 0})
                .result, result::kBadIndex);
}

TEST_F(Safety, AnAxisStillSpeedingUpStopsBeforeThePairsLimitFromTheSpeedItReachesNext) {
  // Fast ramps up, a slow ramp down (2500 counts from 10000 counts/s): the
  // limit is so close that the stop begins while axis 0 still speeds up.
  ServoOn(0);
  ServoOn(2);
  // Speeding up takes 10000 * 10000 / (2 * 400000) = 125 counts and stopping 2500, together 2625.
  // From -6000 to the limit of -3400 there are only 2600, so the stop has to begin just before
  // full speed.
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{0, 0, 0, 0, 10000, 400000, 20000})
                .result, 0);
  ASSERT_EQ(client.SendRecord(command::kCollisionPair, 0, CollisionPairPayload{kSubOpSet, 3, 0, 2, 0, 1, {}, -3400.0})
                .result, 0);
  ASSERT_EQ(client.SendRecord(command::kCollisionStopModes, 0, CollisionStopPayload{kSubOpSet, 3, 1, 1}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kCollisionEnable, 0, CollisionEnablePayload{kSubOpSet, 3, 1}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSetCount, 0, AxisIntValuePayload{2, 6000}).result, 0);
  ASSERT_EQ(MoveTo(0, 10000), 0);
  std::int32_t closest = -6000;
  network.Step();
  for (int n = 0; n < 5000 && Record(0).Mst > 0; ++n) {
    network.Step();
    const std::int32_t difference = Record(0).CmdCnt - Record(2).CmdCnt;
    // The stopping way must be taken from the speed the next cycle brings. One millisecond of this
    // ramp adds 400 counts/s, and from 9600 to 10000 counts/s the stopping way grows from 2304 to
    // 2500 counts; a decision on the old speed would come too late.
    ASSERT_LE(difference, -3400) << "cycle " << n;
    closest = std::max(closest, difference);
  }
  EXPECT_EQ(Record(0).Mst, motion::kStateCollisionStop);
  EXPECT_GT(closest, -3700) << "stopped near the limit (within a cycle's growth of the stop ramp)";
}

TEST_F(Safety, ACoupledSlaveFollowsItsMasterTimesTheRatioInEveryCycle) {
  for (int axis : {0, 1}) {
    ServoOn(axis);
    Pattern(axis);
  }
  EXPECT_EQ(client.SendRecord(command::kCouplingSet, 0, CouplingPayload{1, 1, 2.0f}).result, result::kBadPayload)
      << "no axis follows itself";
  // The record holds the slave, its master and the ratio. A ratio of -2 is exact as a float, so
  // the value read back can be compared for equality, and it also covers a slave running the
  // opposite way.
  ASSERT_EQ(client.SendRecord(command::kCouplingSet, 0, CouplingPayload{1, 0, -2.0f}).result, 0);
  const auto setup = RecordOf<CouplingPayload>(client.SendRecord(command::kCouplingGet, 0, CouplingPayload{1, 0, 0}).data);
  EXPECT_EQ(setup.master, 0);
  EXPECT_EQ(setup.ratio, -2.0f);
  // The coupling is set up but not started, and a synchronisation needs a slave that already
  // follows.
  EXPECT_EQ(client.SendRecord(command::kCouplingSynchronise, 0, CouplingSyncPayload{1, 0.0}).result,
            result::kNotFollowing);

  ASSERT_EQ(client.SendRecord(command::kCouplingStart, 0, std::int32_t{1}).result, 0);
  network.Step();
  EXPECT_EQ(Record(1).Mst, motion::kStateFollowing);
  EXPECT_EQ(MoveTo(1, 100), result::kAxisBusy) << "a following slave takes no move of its own";
  ASSERT_EQ(MoveTo(0, 3000), 0);
  int cycles = 0;
  // Steps before it looks, so the master's state is that of the running move when the condition is
  // first tested. Both records are read after the same step: a slave that followed one cycle late
  // would fail while the master moves.
  do {
    network.Step();
    ++cycles;
    const TEcmAxisStatus master = Record(0);
    const TEcmAxisStatus slave = Record(1);
    ASSERT_EQ(slave.CmdCnt, master.CmdCnt * -2) << "cycle " << cycles;
    ASSERT_EQ(slave.Mst, motion::kStateFollowing);
  } while (Record(0).Mst > 0 && cycles < 5000);
  EXPECT_EQ(Record(0).CmdCnt, 3000);

  // A synchronisation moves the slave to a new offset at its work speed.
  ASSERT_EQ(client.SendRecord(command::kCouplingSynchronise, 0, CouplingSyncPayload{1, 200.0}).result, 0);
  network.Step();
  EXPECT_GT(Record(1).CmdCnt, -6000);
  // The slave goes from 3000 * -2 = -6000 to -6000 + 200 = -5800. At 10000 counts/s the 200 counts
  // take 20 ms.
  network.Step(100);
  EXPECT_EQ(Record(1).CmdCnt, -5800);

  ASSERT_EQ(client.SendRecord(command::kCouplingStop, 0, std::int32_t{1}).result, 0);
  network.Step();
  EXPECT_EQ(Record(1).Mst, motion::kStateIdle);
  ASSERT_EQ(MoveTo(0, 0), 0);
  ASSERT_TRUE(CyclesUntilIdle(0));
  EXPECT_EQ(Record(1).CmdCnt, -5800) << "no longer follows";
}

TEST_F(Safety, AnInterpolatedPathStopsBeforeThePairsLimitWithThePathsDeceleration) {
  for (int axis : {0, 2}) {
    ServoOn(axis);
    Pattern(axis);  // the axes' own ramps stop within 500 counts; the path's are far longer
  }
  // The command takes a header with the map and the number of axes, then one byte for each axis.
  // Their order fixes the order of the distances in a line: first axis 0, then axis 2.
  test::Bytes mapAxes = test::BytesOf(MapAxesHeader{0, 2});
  mapAxes.push_back(0);
  mapAxes.push_back(2);
  ASSERT_EQ(client.Send(command::kMapAxes, 0, mapAxes).result, 0);
  // Pair 1 keeps axis 0 minus axis 2 not below -10000, stopping both by slowing down.
  ASSERT_EQ(client.SendRecord(command::kCollisionPair, 0, CollisionPairPayload{kSubOpSet, 1, 0, 2, 0, 0, {}, -10000.0})
                .result, 0);
  ASSERT_EQ(client.SendRecord(command::kCollisionStopModes, 0, CollisionStopPayload{kSubOpSet, 1, 1, 1}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kCollisionEnable, 0, CollisionEnablePayload{kSubOpSet, 1, 1}).result, 0);

  struct Case {
    const char* name;
    float deceleration;  // the path's, counts/s^2
    double x, y;         // the line's travel
  };
  // From 20000 counts/s the path needs 3333 counts to stop at 60000 counts/s^2 and 6667 at 30000.
  // The axes' own ramps would give 2000: a stop begun at -8000 would end near -11333. In the third
  // case the difference changes by 28000 over 20000 counts of path, so the limit comes after 7143
  // counts, before the path could both reach full speed and stop.
  const Case cases[] = {
      {"along axis 0, deceleration 60000", 60000.0f, -20000.0, 0.0},
      {"along axis 0, deceleration 30000", 30000.0f, -20000.0, 0.0},
      {"both axes of the pair on the path", 30000.0f, -16000.0, 12000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The line is relative but the pair's limit is not. Each case ends near -10000, so without
    // this reset the next one would begin at the limit.
    for (int axis : {0, 2}) ASSERT_EQ(client.SendRecord(command::kSetCount, 0, AxisIntValuePayload{axis, 0}).result, 0);
    ASSERT_EQ(client.SendRecord(command::kSetMapSpeed, 0,
                                MapSpeedPayload{0, motion::kSpeedKindVector, 0, 0, 0, 20000, 100000, c.deceleration})
                  .result, 0);
    test::Bytes line = test::BytesOf(std::int32_t{0});
    for (const double distance : {c.x, c.y}) {
      const test::Bytes bytes = test::BytesOf(distance);
      line.insert(line.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(client.Send(command::kLineRelative, 0, line).result, 0);
    std::int32_t lowest = 0;
    network.Step();
    for (int n = 0; n < 10000 && (Record(0).Mst > 0 || Record(2).Mst > 0); ++n) {
      network.Step();
      const std::int32_t value = Record(0).CmdCnt - Record(2).CmdCnt;
      ASSERT_GE(value, -10000) << "cycle " << n;
      lowest = std::min(lowest, value);
    }
    // Both axes show the collision stop, also in the cases where the line moves axis 0 alone.
    EXPECT_EQ(Record(0).Mst, motion::kStateCollisionStop);
    EXPECT_EQ(Record(2).Mst, motion::kStateCollisionStop);
    EXPECT_LT(lowest, -9000) << "stopped near the limit, not far from it";
  }
}

TEST_F(Safety, ASensorSlowsAMapsPathDownUntilItsSpeedIsRestored) {
  MapOfAxes0And2();
  ASSERT_EQ(client.SendRecord(command::kMapSlowDownInput, 0, SlowDownInputPayload{0, kSubOpSet, 0, kEmergencyBit, 0})
                .result, 0);
  ASSERT_EQ(client.SendRecord(command::kMapSlowDownSpeed, 0, SlowDownSpeedPayload{0, kSubOpSet, 0, 2000.0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kMapSlowDownEnable, 0, SlowDownBytePayload{0, kSubOpSet, 1}).result, 0);
  // A slow speed of 0 is refused and must leave the 2000 set before in place; the speeds checked
  // during the slow-down depend on that.
  EXPECT_EQ(client.SendRecord(command::kMapSlowDownSpeed, 0, SlowDownSpeedPayload{0, kSubOpSet, 0, 0.0}).result,
            result::kBadPayload);
  EXPECT_EQ(client.SendRecord(command::kMapSlowDownEnable, 0, SlowDownBytePayload{32, kSubOpSet, 1}).result,
            result::kBadIndex);

  struct Case {
    const char* name;
    std::uint8_t latchMode;
  };
  // Latch mode 0 keeps the path slow after the input has cleared, until the restore command comes.
  // Mode 1 lets the speed return with the input.
  for (const Case c : {Case{"latched until restored", 0}, Case{"restored as the input clears", 1}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(client.SendRecord(command::kMapSlowDownLatch, 0, SlowDownBytePayload{0, kSubOpSet, c.latchMode}).result,
              0);
    // A line of 50000 counts, 3 parts on axis 0 to 4 on axis 2.
    test::Bytes line = test::BytesOf(std::int32_t{0});
    for (const double distance : {30000.0, 40000.0}) {
      const test::Bytes bytes = test::BytesOf(distance);
      line.insert(line.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(client.Send(command::kLineRelative, 0, line).result, 0);
    network.Step(200);
    // An axis gets its share of the path speed: 30000 / 50000 of 10000 counts/s is 6000. At the
    // slow speed of 2000 the same shares give 1200 on axis 0 and 1600 on axis 2.
    ASSERT_EQ(Record(0).CmdSpd, 6000);
    InputBit(true);
    network.Step(2);
    EXPECT_EQ(Record(0).Mst, motion::kStateSensorSlowDown) << "the map's first axis shows it";
    EXPECT_NE(Record(2).Mst, motion::kStateSensorSlowDown) << "only the first axis";
    EXPECT_NE(Record(0).StsBits & 0x40, 0) << "and the sensor's input";
    network.Step(200);
    EXPECT_EQ(Record(0).CmdSpd, 1200);
    EXPECT_EQ(Record(2).CmdSpd, 1600);

    InputBit(false);
    network.Step(2);
    // Bit 0x40 follows the input itself, not the slow-down: it clears here in both modes, even
    // while the latched path stays slow.
    EXPECT_EQ(Record(0).StsBits & 0x40, 0);
    if (c.latchMode == 0) {
      network.Step(100);
      EXPECT_EQ(Record(0).Mst, motion::kStateSensorSlowDown) << "still slow";
      EXPECT_EQ(Record(0).CmdSpd, 1200);
      ASSERT_EQ(client.SendRecord(command::kMapSlowDownRestore, 0, std::uint16_t{0}).result, 0);
      network.Step();
    }
    EXPECT_NE(Record(0).Mst, motion::kStateSensorSlowDown);
    network.Step(200);
    EXPECT_EQ(Record(0).CmdSpd, 6000) << "back at the map's speed";
    // The line is still far from its end at this point. Stopping it leaves the map idle, so that
    // the next case can change the latch mode and start a line of its own.
    ASSERT_EQ(client.SendRecord(command::kMapStop, 0, MapStopPayload{0, motion::kStopAtOnce, {}}).result, 0);
    network.Step();
    ASSERT_EQ(Record(0).Mst, motion::kStateIdle);
  }
}

}  // namespace
}  // namespace sim
