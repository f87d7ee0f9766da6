// The single-axis motion commands through the board's mailbox on a
// configured network in OP, stepped by the test: servo power answered once
// the drive is in operation, moves seen in the status records, refusals,
// alarms, drive targets served or not by the drive's kind, and the profile
// settings answered back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "SteppedAxes.h"
#include "firmware/BoardResults.h"
#include "firmware/AxisCommands.h"
#include "firmware/MotionCommands.h"
#include "motion/AxisMotion.h"

namespace sim {
namespace {

using test::Bytes;
using test::CommandClient;
using test::RecordOf;

// Drives single axes through their mailbox commands and checks both the answer and what the axis
// does afterwards. Time passes only when a test steps the network, so a command's effect is looked
// for in the axis's status record after a step. Commands that wait for the drive are sent with
// SendAndStep, because their answer needs cycles to arrive; the rest are answered without one. A
// move needs the servo on first, while profile settings and drive targets are accepted without it
// and are checked by reading them back.
class MotionCommands : public test::SteppedAxes {
 protected:
  using SteppedAxes::SteppedAxes;
};

// The answer has to wait for the drive, so switching on gets three cycles beyond the drive's
// answer lag and switching off gets one. A repeated switch-on has nothing to wait for and must be
// answered with no step at all.
TEST_F(MotionCommands, ServoOnIsAnsweredOnceTheDriveIsInOperation) {
  const auto answer =
      SendAndStep(command::kServo, test::BytesOf(ServoPayload{2, 1, 0}), 3 + NetworkEngine::kDriveAnswerLagCycles);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.Code, command::kServo);
  EXPECT_EQ(answer->header.Result, 0);
  EXPECT_EQ(answer->header.Flags() & vexo::DspAnsFlag::Done, vexo::DspAnsFlag::Done);
  // The whole flag word is compared, not just the servo bit, so a stray alarm flag would fail here
  // too. Axis 1 must stay at 0, which shows that the command reached its own axis only.
  EXPECT_EQ(Record(2).Flg, vexo::AxisSts::kFlgServoOn);
  EXPECT_EQ(Record(1).Flg, 0);
  EXPECT_EQ(client.SendRecord(command::kServo, 0, ServoPayload{2, 1, 0}).result, 0) << "already on: answered at once";

  const auto off =
      SendAndStep(command::kServo, test::BytesOf(ServoPayload{2, 0, 0}), 1 + NetworkEngine::kDriveAnswerLagCycles);
  ASSERT_TRUE(off);
  EXPECT_EQ(off->header.Result, 0);
  EXPECT_EQ(Record(2).Flg, 0);

  // Leaving OP makes a valid axis answer that its drive is not ready. Axis 7 is still reported as
  // a bad index in the same state, so the index error wins over the state error.
  ASSERT_TRUE(network.net.RequestAlState(al::kSafeOp));
  network.Step();
  EXPECT_EQ(client.SendRecord(command::kServo, 0, ServoPayload{2, 1, 0}).result, result::kDriveNotReady);
  EXPECT_EQ(client.SendRecord(command::kServo, 0, ServoPayload{7, 1, 0}).result, result::kBadIndex);
}

TEST_F(MotionCommands, AMoveByThePatternTakesItsTimeAndEndsOnTarget) {
  ServoOn(0);
  // One user unit becomes 100 counts, so the move of 25.0 units must end at 2500 counts and the
  // later target of -3.0 at -300.
  ASSERT_EQ(client.SendRecord(command::kSetUnitDistance, 0, AxisUnitPayload{0, 100.0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSetUnitSpeed, 0, AxisUnitPayload{0, 100.0}).result, 0);
  // 80 units/s, 500 units/s^2 up, 200 down.
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{0, 0, 0, 0, 80, 500, 200}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 25.0}).result, 0);
  // One cycle has to run before the status record can show the move. That cycle is not in the
  // count CyclesUntilIdle returns, hence the + 1 in the time check.
  network.Step();
  EXPECT_EQ(Record(0).Mst, motion::kStateSpeedingUp);
  const auto cycles = CyclesUntilIdle(0);
  ASSERT_TRUE(cycles);
  // Speeding up takes 80/500 = 0.16 s over 80²/(2·500) = 6.4 units, slowing down 80/200 = 0.4 s
  // over 16 units. The 2.6 units left are cruised at 80 in 0.0325 s, 0.5925 s in all. At 1 ms a
  // cycle the result may be off by one cycle.
  const double seconds = 80.0 / 500 + 80.0 / 200 + (25.0 - 6.4 - 16.0) / 80;
  EXPECT_NEAR((*cycles + 1) * 1e-3, seconds, 1e-3);
  EXPECT_EQ(Record(0).CmdCnt, 2500);
  EXPECT_EQ(Record(0).FbkCnt, 2500);
  EXPECT_EQ(Record(0).Mst, 0);

  // The axis stands at 2500 counts, so ending on -300 shows that the target is measured from zero;
  // a relative move would have ended at 2200.
  ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, -3.0}).result, 0);
  ASSERT_TRUE(CyclesUntilIdle(0));
  EXPECT_EQ(Record(0).CmdCnt, -300);
}

TEST_F(MotionCommands, RefusalsOverridesCountsAndCounters) {
  EXPECT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 10}).result, result::kServoOff);
  EXPECT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{3, 10}).result, result::kBadIndex)
      << "the default board has three axes";
  // The zero bytes name axis 0, whose servo is still off. Getting kBadPayload and not kServoOff
  // shows that the length is checked before the axis state.
  EXPECT_EQ(client.Send(command::kMoveRelative, 0, Bytes(11, 0)).result, result::kBadPayload);

  ServoOn(0);
  // An override that cannot be applied is not an error: the result stays 0 and only the ignored
  // field of the returned record tells. Checking the result alone would miss it.
  const auto override = [&](std::uint16_t code, double value) {
    const test::Reply reply = client.SendRecord(code, 0, OverridePayload{0, value, 0, {}});
    EXPECT_EQ(reply.result, 0);
    return RecordOf<OverridePayload>(reply.data).ignored;
  };
  EXPECT_EQ(override(command::kOverrideTarget, 100), 1) << "no move runs";
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 100000}).result, 0);
  // The move must be under way here, because the next lines need a busy axis: a second move and a
  // new count are refused, while an override of the target is taken.
  network.Step(50);
  EXPECT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 1}).result, result::kAxisBusy);
  EXPECT_EQ(override(command::kOverrideTarget, 50000), 0);
  EXPECT_EQ(override(command::kOverrideDistance, -5), 1) << "behind the axis";
  EXPECT_EQ(client.SendRecord(command::kSetCount, 0, AxisIntValuePayload{0, 0}).result, result::kAxisBusy);
  ASSERT_TRUE(CyclesUntilIdle(0));
  // The first override cut the target from 100000 to 50000. Ending exactly there also shows that
  // the ignored distance of -5 changed nothing.
  EXPECT_EQ(Record(0).CmdCnt, 50000);

  // Setting the count is accepted now that the axis stands. It rewrites the command and feedback
  // counts but not the drive's own position, so counter 3 still reads 50000 below.
  ASSERT_EQ(client.SendRecord(command::kSetCount, 0, AxisIntValuePayload{0, 7}).result, 0);
  network.Step();
  EXPECT_EQ(Record(0).CmdCnt, 7);
  EXPECT_EQ(Record(0).FbkCnt, 7);
  // A refused counter number becomes nullopt, which keeps it apart from a counter whose value is
  // 0.
  const auto counter = [&](std::uint16_t which) {
    const test::Reply reply = client.SendRecord(command::kReadCounter, 0, CounterPayload{0, which, 0});
    return reply.result == 0 ? std::optional(RecordOf<CounterPayload>(reply.data).value) : std::nullopt;
  };
  EXPECT_EQ(counter(1), 7);
  EXPECT_EQ(counter(2), 0);
  EXPECT_EQ(counter(3), 50000) << "the drive's own position";
  EXPECT_EQ(counter(9), std::nullopt);
}

TEST_F(MotionCommands, AnAlarmEndsTheMoveAndTheResetIsAnsweredOnceCleared) {
  ServoOn(1);
  // A velocity move has no target to reach, so the axis is certain to be moving when the alarm
  // strikes.
  ASSERT_EQ(client.SendRecord(command::kMoveVelocity, 0, AxisIntValuePayload{1, 0}).result, 0);
  network.Step(20);
  ASSERT_GT(Record(1).Mst, 0);
  ASSERT_TRUE(network.net.RaiseDriveAlarm(1, 0x7500));
  network.Step();
  EXPECT_EQ(Record(1).Mst, motion::kStateDriveAlarm);
  // Equality with the alarm flag alone means the servo-on flag is gone as well. The next move is
  // nevertheless refused with the alarm, not with the servo being off, so the alarm is the error
  // reported first.
  EXPECT_EQ(Record(1).Flg, vexo::AxisSts::kFlgAlarm);
  EXPECT_EQ(client.SendRecord(command::kMoveVelocity, 0, AxisIntValuePayload{1, 0}).result, result::kDriveAlarm);

  const auto reset =
      SendAndStep(command::kResetAlarm, test::BytesOf(std::int32_t{1}), 1 + NetworkEngine::kDriveAnswerLagCycles);
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->header.Result, 0);
  // The flags are all 0 after the reset: clearing the alarm does not bring the servo back, so the
  // axis needs a new servo-on before it can move.
  EXPECT_EQ(Record(1).Flg, 0);
  EXPECT_EQ(Record(1).Mst, 0);
  EXPECT_EQ(client.SendRecord(command::kResetAlarm, 0, std::int32_t{1}).result, 0) << "no alarm: answered at once";
  EXPECT_FALSE(network.net.RaiseDriveAlarm(5, 1)) << "no such axis";
}

TEST_F(MotionCommands, OperationModeAndTheDrivesTargets) {
  ServoOn(2);
  // The velocity is set before the mode is switched, so the axis has its target as soon as mode 9
  // takes over.
  ASSERT_EQ(client.SendRecord(command::kTargetVelocity, 0, TargetVelocityPayload{2, kSubOpSet, 0, 4000.0}).result, 0);
  const auto velocity = client.SendRecord(command::kTargetVelocity, 0, TargetVelocityPayload{2, kSubOpGet, 0, 0});
  // EXPECT_EQ takes its arguments by reference, which must not bind to an unaligned field; the
  // cast hands it a copy.
  EXPECT_EQ(static_cast<double>(RecordOf<TargetVelocityPayload>(velocity.data).velocity), 4000.0);  // unaligned in the record
  ASSERT_EQ(client.SendRecord(command::kTargetTorque, 0, TargetTorquePayload{2, kSubOpSet, 0, -120}).result, 0);
  const auto torque = client.SendRecord(command::kTargetTorque, 0, TargetTorquePayload{2, kSubOpGet, 0, 0});
  EXPECT_EQ(RecordOf<TargetTorquePayload>(torque.data).torque, -120);

  ASSERT_EQ(client.SendRecord(command::kOperationMode, 0, OperationModePayload{2, kSubOpSet, 9}).result, 0);
  network.Step(11);
  EXPECT_EQ(Record(2).Mst, motion::kStateVelocityControl);
  // With 1 ms cycles, 4000 counts/s are 4 counts a cycle, and 11 cycles give 44.
  EXPECT_EQ(Record(2).FbkCnt, 44) << "4000 counts/s for 11 cycles";
  const auto mode = client.SendRecord(command::kModeDisplay, 0, ModeDisplayPayload{2, 0, 0});
  EXPECT_EQ(RecordOf<ModeDisplayPayload>(mode.data).mode, 9);
  const auto set = client.SendRecord(command::kOperationMode, 0, OperationModePayload{2, kSubOpGet, 0});
  EXPECT_EQ(RecordOf<OperationModePayload>(set.data).mode, 9);
  // A mode that is not accepted is refused as a bad payload even though the axis is running in
  // another one; the stop that follows then ends velocity control within one cycle.
  EXPECT_EQ(client.SendRecord(command::kOperationMode, 0, OperationModePayload{2, kSubOpSet, 4}).result,
            result::kBadPayload);
  ASSERT_EQ(client.SendRecord(command::kStop, 0, ByteAxisValuePayload{2, 0}).result, 0);
  network.Step();
  EXPECT_EQ(Record(2).Mst, 0);
}

// Runs the same fixture on a board where one drive has its board-served targets turned off. The
// description comes from a static function because it is needed before the base class is
// constructed.
class SdoTargetDrive : public MotionCommands {
 protected:
  static BoardDescription WithSdoDrive() {
    BoardDescription description = DefaultBoardDescription();
    // Slave 0 is the two-axis drive with axes 0 and 1, so slave 1 holds axis 2. The flag belongs
    // to the slave, which is why axis 0 keeps its targets.
    description.networks[0].slaves[1].boardDriveTargets = false;  // axis 2
    return description;
  }
  SdoTargetDrive() : MotionCommands(WithSdoDrive()) {}
};

// Setting a target, reading one and reading the mode display all give the same error, so a caller
// can tell an unserved drive from a bad payload.
TEST_F(SdoTargetDrive, TargetsAndModeDisplayAreNotServedForADriveOnlySdoReaches) {
  EXPECT_EQ(client.SendRecord(command::kTargetTorque, 0, TargetTorquePayload{2, kSubOpSet, 0, 5}).result,
            ecErr_BoardNotServed);
  EXPECT_EQ(client.SendRecord(command::kTargetVelocity, 0, TargetVelocityPayload{2, kSubOpGet, 0, 0}).result,
            ecErr_BoardNotServed);
  EXPECT_EQ(client.SendRecord(command::kModeDisplay, 0, ModeDisplayPayload{2, 0, 0}).result, ecErr_BoardNotServed);
  EXPECT_EQ(client.SendRecord(command::kTargetTorque, 0, TargetTorquePayload{0, kSubOpSet, 0, 5}).result, 0)
      << "the other drive is served";
}

TEST_F(MotionCommands, ProfileSettingsAreAnsweredAsTheyWereSet) {
  const SpeedPatternPayload rates{1, 1, 2.5, 1.5, 30.0, 400.0, 300.0};
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, rates).result, 0);
  const auto readPattern = [&] {
    return RecordOf<SpeedPatternPayload>(
        client.SendRecord(command::kGetSpeedPattern, 0, SpeedPatternPayload{1, 0, 0, 0, 0, 0, 0}).data);
  };
  // Comparing the raw bytes covers every field of the record at once, including the speed mode.
  EXPECT_EQ(test::BytesOf(readPattern()), test::BytesOf(rates));
  const SpeedPatternPayload times{1, 0, 0.0, 0.0, 30.0, 0.25, 0.5};
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPatternTimes, 0, times).result, 0);
  // The times must come back as times. Kept as rates, 30.0 in 0.25 s and 0.5 s would read back as
  // 120 and 60.
  EXPECT_EQ(test::BytesOf(readPattern()), test::BytesOf(times)) << "the times as given";
  EXPECT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{1, 3, 0, 0, 30, 1, 1}).result,
            result::kBadPayload) << "no speed mode 3";
  EXPECT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{1, 0, -1, 0, 30, 1, 1}).result,
            result::kBadPayload);
  EXPECT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{1, 0, 0, 0, 0, 1, 1}).result,
            result::kBadPayload) << "a working speed of 0 runs no move";

  struct Setting {
    std::uint16_t code;
    Bytes set;      // with sub-operation 0
    std::size_t valueAt;  // where the value starts
  };
  // The bytes are taken by value, so the caller's record keeps its own sub-operation and can be
  // reused.
  const auto withSubOp = [](Bytes bytes, std::uint8_t subOp, std::size_t at) {
    bytes[at] = subOp;
    return bytes;
  };
  // The value offset skips the axis and sub-operation bytes, and any padding. The secondary rates
  // start at 3, not 4, so that the byte before their two doubles is compared as well.
  const Setting settings[] = {
      {command::kSpeedRatio, test::BytesOf(AxisFloatPayload{1, 0, 0, 0.75f}), 4},
      {command::kMinAccDecTime, test::BytesOf(MinAccDecPayload{1, 0, 0, 0.125f, 0.25f, 3.5}), 4},
      {command::kJerkMode, test::BytesOf(AxisIntPayload{1, 0, 0, -3}), 4},
      {command::kJerks, test::BytesOf(JerksPayload{1, 0, 0, {1.5, 2.5, 3.5, 4.5}}), 4},
      {command::kSecondaryAcc, test::BytesOf(SecondaryRatePayload{1, 0, 2, 10.0, 20.0}), 3},
      {command::kSecondaryDec, test::BytesOf(SecondaryRatePayload{1, 0, 1, 30.0, 40.0}), 3},
      {command::kVelocityCorrection, test::BytesOf(ByteAxisDoublePayload{1, 0, 1.0625}), 2},
      {command::kRdpOffset, test::BytesOf(ByteAxisDoublePayload{1, 0, -0.5}), 2},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.code);
    // Records with a one-byte axis carry the sub-operation at byte 1, the others at byte 2. The
    // choice rests on command codes: both byte-axis commands must lie at or above
    // kVelocityCorrection and all other rows below it. A new row has to fit that order.
    const std::size_t subOpAt = setting.code >= command::kVelocityCorrection ? 1 : 2;
    ASSERT_EQ(client.Send(setting.code, 0, setting.set).result, 0);
    // The request carries zeros where the value belongs, so a matching reply must come from what
    // the board stored and cannot be an echo of the request.
    Bytes get(setting.set.size(), 0);
    get[0] = 1;  // the axis
    const test::Reply reply = client.Send(setting.code, 0, withSubOp(get, 1, subOpAt));
    ASSERT_EQ(reply.result, 0);
    EXPECT_TRUE(std::equal(setting.set.begin() + static_cast<long>(setting.valueAt), setting.set.end(),
                           reply.data.begin() + static_cast<long>(setting.valueAt)));
    EXPECT_EQ(client.Send(setting.code, 0, withSubOp(get, 2, subOpAt)).result, result::kBadPayload)
        << "sub-operation 2";
  }
  EXPECT_EQ(client.SendRecord(command::kSpeedRatio, 0, AxisFloatPayload{1, 0, 0, 0.0f}).result, result::kBadPayload);
  ASSERT_EQ(client.SendRecord(command::kSetJerkRatio, 0, AxisFloatPayload{1, 0, 0, 0.3f}).result, 0);
  // Exact equality is right here, since the same float travels both ways with no arithmetic in
  // between.
  EXPECT_EQ(RecordOf<AxisFloatPayload>(client.SendRecord(command::kGetJerkRatio, 0, AxisFloatPayload{1, 0, 0, 0}).data).value,
            0.3f);
  EXPECT_EQ(client.SendRecord(command::kSetJerkRatio, 0, AxisFloatPayload{1, 0, 0, 1.5f}).result, result::kBadPayload);
}

}  // namespace
}  // namespace sim
