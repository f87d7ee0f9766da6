// The simulated CiA 402 servo drive: its power state machine under the
// control word, faults and their reset, the motor in each mode of
// operation (following error, velocity, torque) and the objects of a
// multi-axis drive in its dictionary, reached with the object stride.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "slaves/CoeDictionaries.h"
#include "slaves/ServoAxis.h"
#include "slaves/ServoDrive.h"

namespace sim {
namespace {

using cia402::PowerState;
// One cycle in seconds. A movement of one count per cycle therefore reads as 1000 counts/s, a
// factor the speed checks below use.
constexpr double kPeriod = 1e-3;

ServoAxis::Outputs Word(std::uint16_t controlWord, std::int32_t target = 0, std::int32_t velocity = 0) {
  return {controlWord, target, velocity};
}

// A drive axis with its settable objects, run by the test.
struct Axis {
  // The flag chooses where the velocity target comes from: the cyclic outputs when true, the
  // object in Targets when false.
  explicit Axis(bool targetVelocityByPdo = true) : model(targetVelocityByPdo) {}
  void Run(const ServoAxis::Outputs& outputs, bool operational = true) { model.Run(outputs, objects, operational, kPeriod); }
  ServoAxis model;
  ServoAxis::Targets objects;
};

// Brings the axis to operation enabled the way a master does.
void Enable(Axis& axis, std::int32_t target = 0) {
  // Each cycle takes the state machine one step further, so the three words need three cycles in
  // this order. The motor already moves in the cycle that enables it: without a set following
  // error it stands on the target when this returns.
  for (const std::uint16_t word : {cia402::kCwShutdown, cia402::kCwSwitchOn, cia402::kCwEnableOperation}) {
    axis.Run(Word(word, target));
  }
  ASSERT_TRUE(axis.model.OperationEnabled());
}

TEST(ServoDrivePower, TheStateMachineFollowsTheControlWordStepByStep) {
  Axis axis;
  EXPECT_EQ(axis.model.State(), PowerState::SwitchOnDisabled);
  axis.Run(Word(cia402::kCwEnableOperation));
  EXPECT_EQ(axis.model.State(), PowerState::SwitchOnDisabled) << "no way from switch on disabled straight to operation";

  struct Step {
    std::uint16_t controlWord;
    PowerState expected;
    std::uint16_t statusMask;
    std::uint16_t status;
  };
  // Every row starts from the state the row before it left, so the order matters. The last row
  // uses the mask 0x004F, which leaves out bit 5, the quick stop bit, because it has no meaning in
  // switch on disabled.
  const Step steps[] = {
      {cia402::kCwShutdown, PowerState::ReadyToSwitchOn, 0x006F, 0x0021},
      {cia402::kCwSwitchOn, PowerState::SwitchedOn, 0x006F, 0x0023},
      {cia402::kCwEnableOperation, PowerState::OperationEnabled, 0x006F, 0x0027},
      {cia402::kCwSwitchOn, PowerState::SwitchedOn, 0x006F, 0x0023},       // disable operation
      {cia402::kCwEnableOperation, PowerState::OperationEnabled, 0x006F, 0x0027},
      {cia402::kCwShutdown, PowerState::ReadyToSwitchOn, 0x006F, 0x0021},
      {cia402::kCwDisableVoltage, PowerState::SwitchOnDisabled, 0x004F, 0x0040},
  };
  for (const Step& step : steps) {
    axis.Run(Word(step.controlWord));
    EXPECT_EQ(axis.model.State(), step.expected) << std::hex << step.controlWord;
    EXPECT_EQ(axis.model.StatusWord() & step.statusMask, step.status) << std::hex << step.controlWord;
  }

  // The table ended in switch on disabled, from where the axis can be enabled again. The next
  // cycle sends the same enabling word, so only the missing OP state can bring the drive down.
  Enable(axis);
  axis.Run(Word(cia402::kCwEnableOperation), false);
  EXPECT_EQ(axis.model.State(), PowerState::SwitchOnDisabled) << "a slave out of OP sees no control word";
}

TEST(ServoDrivePower, AFaultHoldsUntilTheRisingEdgeOfFaultReset) {
  Axis axis;
  Enable(axis, 500);
  axis.model.RaiseFault(0x7500);
  EXPECT_TRUE(axis.model.Faulted());
  EXPECT_EQ(axis.model.StatusWord() & 0x004F, 0x0008);
  EXPECT_EQ(axis.model.ErrorCode(), 0x7500);

  // The target of 9000 comes with the word for operation. If the fault did not hold, the position
  // would leave the 500 reached while enabling.
  axis.Run(Word(cia402::kCwEnableOperation, 9000));
  EXPECT_TRUE(axis.model.Faulted()) << "enable does not leave a fault";
  EXPECT_EQ(axis.model.ActualPosition(), 500) << "a faulted motor does not follow";
  axis.Run(Word(cia402::kCwFaultReset));
  EXPECT_EQ(axis.model.State(), PowerState::SwitchOnDisabled);
  EXPECT_EQ(axis.model.ErrorCode(), 0);

  axis.model.RaiseFault(0x2310);
  // The reset bit is still set from the cycle that cleared the first fault, so this cycle brings
  // no rising edge. The bit has to be seen as 0 once, which the word 0 does, before it can clear
  // the second fault.
  axis.Run(Word(cia402::kCwFaultReset));
  EXPECT_TRUE(axis.model.Faulted()) << "a held reset bit is no new edge";
  axis.Run(Word(0));
  axis.Run(Word(cia402::kCwFaultReset));
  EXPECT_FALSE(axis.model.Faulted());
}

// A set following error makes the loop slower: the motor falls behind as
// the target runs ahead and catches up once it stands, never jumping: it
// never runs against the target's way or faster than the target ran, and
// its speed reading is the way it went each cycle.
TEST(ServoDriveMotor, PositionModeTrailsTheTargetByTheSetLagGrowingAndDyingAwayAsAMotorMoves) {
  Axis axis;
  axis.model.SetFollowingError(700);
  Enable(axis);
  // One row for each cycle, kept so that the whole run can be checked step by step at the end. The
  // cycles inside Enable() are not recorded; they run with target 0, so the record starts from
  // position 0.
  struct Cycle {
    std::int32_t target;
    std::int32_t position;
    std::int32_t speed;
  };
  std::vector<Cycle> cycles;
  const auto run = [&](std::int32_t target) {
    axis.Run(Word(cia402::kCwEnableOperation, target));
    cycles.push_back({target, axis.model.ActualPosition(), axis.model.ActualVelocity()});
  };
  std::int32_t target = 0;
  run(target += 100);  // 100 000 counts/s
  EXPECT_GT(axis.model.ActualTorque(), 100) << "speeding up takes torque";
  for (int n = 1; n < 2000; ++n) run(target += 100);
  // The target runs 100 counts per cycle, so a lag of 700 puts the motor seven cycles behind while
  // both move at the same speed.
  EXPECT_NEAR(axis.model.FollowingError(), 700, 1) << "the set lag at the move's speed";
  EXPECT_EQ(axis.model.ActualVelocity(), 100000) << "at the target's speed";
  EXPECT_GT(axis.model.ActualTorque(), 0) << "friction";
  run(target);
  EXPECT_LT(axis.model.ActualTorque(), 0) << "slowing down takes torque the other way";
  for (int n = 0; n < 2000 && axis.model.ActualPosition() != target; ++n) run(target);
  EXPECT_EQ(axis.model.ActualPosition(), target) << "caught up once the target stood";
  // The velocity is the way of the last cycle, so the cycle that arrives still reads a speed. One
  // more cycle with the target standing brings it to 0.
  run(target);
  EXPECT_EQ(axis.model.FollowingError(), 0);
  EXPECT_EQ(axis.model.ActualVelocity(), 0);
  // And back the other way.
  for (int n = 0; n < 300; ++n) run(target -= 50);
  // The target now runs at half the speed. A lag in proportion to the speed would be only 350, so
  // passing 500 shows that the set lag is approached at this speed too.
  EXPECT_LT(axis.model.FollowingError(), -500) << "trails on the way down as well";
  for (int n = 0; n < 2000 && axis.model.ActualPosition() != target; ++n) run(target);
  EXPECT_EQ(axis.model.ActualPosition(), target);

  std::int32_t position = 0;
  for (std::size_t n = 0; n < cycles.size(); ++n) {
    SCOPED_TRACE(n);
    const Cycle& now = cycles[n];
    const std::int32_t moved = now.position - position;
    ASSERT_EQ(now.speed, moved * 1000) << "the speed reading is the cycle's way";
    // The distance is measured from the position before the cycle to the target of the cycle, the
    // way the motor could have gone at most. The sign check on the product also accepts a cycle
    // without movement.
    const std::int32_t ahead = now.target - position;
    ASSERT_GE(static_cast<std::int64_t>(moved) * ahead, 0) << "never away from the target";
    ASSERT_LE(std::abs(moved), std::abs(ahead)) << "never past it";
    // The target's largest step was 100 counts per cycle. The bound allows one count more, but a
    // motor that jumped to close its lag of 700 would fail.
    ASSERT_LE(std::abs(moved), 101) << "never faster than the target ran";
    position = now.position;
  }

  axis.Run(Word(cia402::kCwShutdown, 80000));
  EXPECT_EQ(axis.model.ActualPosition(), target) << "out of operation the motor stands";
  EXPECT_EQ(axis.model.ActualTorque(), 0);
}

TEST(ServoDriveMotor, VelocityAndTorqueModesRunOnTheirTargets) {
  Axis byPdo(true);
  byPdo.objects.mode = cia402::kModeCsv;
  byPdo.objects.velocity = -9999;  // the outputs win for this drive
  // The enabling cycles carry a velocity of 0, so the motor is still at 0 when the ten counted
  // cycles begin. Each of them then adds 2000 * 0.001 = 2 counts.
  Enable(byPdo);
  for (int i = 0; i < 10; ++i) byPdo.Run(Word(cia402::kCwEnableOperation, 0, 2000));
  EXPECT_EQ(byPdo.model.ActualPosition(), 20) << "2000 counts/s for 10 ms";
  EXPECT_EQ(byPdo.model.TargetVelocity(), 2000);

  Axis bySdo(false);
  bySdo.objects.mode = cia402::kModeCsv;
  Enable(bySdo);
  // Written only after enabling. The enabling cycle already moves the motor, so an earlier value
  // would add 3 counts and the position would end at -33.
  bySdo.objects.velocity = -3000;
  for (int i = 0; i < 10; ++i) bySdo.Run(Word(cia402::kCwEnableOperation, 0, 2000));
  EXPECT_EQ(bySdo.model.ActualPosition(), -30) << "outputs carry no velocity for this drive: the object counts";

  Axis torque;
  torque.objects.mode = cia402::kModeCst;
  torque.objects.torque = -250;
  Enable(torque, 40);
  torque.Run(Word(cia402::kCwEnableOperation, 9999));
  EXPECT_EQ(torque.model.ActualTorque(), -250);
  EXPECT_EQ(torque.model.ModeDisplay(), cia402::kModeCst);
}

// The objects of sub-axis 1 lie 0x800 above those of sub-axis 0: 0x6060 becomes 0x6860 and 0x60FF
// becomes 0x68FF. The test uses sub-axis 1 so that a mix-up of the two would show.
TEST(ServoDriveObjects, EachSubAxisRunsOnItsObjectsInTheDictionary) {
  const SlaveDescription description = DefaultSlave(SlaveKind::ServoDrive, 2);
  ServoDrive drive(description);
  CoeDictionary objects = DictionaryOf(description);
  drive.BindObjects(objects);
  ASSERT_TRUE(objects.Set<std::int8_t>(0x6860, 0, cia402::kModeCsv)) << "0x6060 of sub-axis 1";
  ASSERT_TRUE(objects.Set<std::int32_t>(0x68FF, 0, 7777));

  // Sub-axis 1 to operation enabled in velocity mode, 1000 counts/s from the outputs.
  std::vector<std::uint8_t> outputs(20, 0), inputs(20, 0);
  const std::int32_t velocity = 1000;
  // Each sub-axis has ten bytes of outputs: control word, position target at offset 2 and velocity
  // at offset 6. For sub-axis 1 they start at bytes 10, 12 and 16. In the inputs its status word
  // is at 10 and its position at 12.
  std::memcpy(outputs.data() + 16, &velocity, 4);
  // Three steps through the state machine, then two more enabled cycles. Together with the
  // enabling cycle that makes three cycles of movement, one count each.
  for (const std::uint16_t word : {cia402::kCwShutdown, cia402::kCwSwitchOn, cia402::kCwEnableOperation,
                                   cia402::kCwEnableOperation, cia402::kCwEnableOperation}) {
    std::memcpy(outputs.data() + 10, &word, 2);
    drive.Run(outputs, inputs, true);
  }
  std::uint16_t status0 = 0, status1 = 0;
  std::int32_t position1 = 0;
  std::memcpy(&status0, inputs.data(), 2);
  std::memcpy(&status1, inputs.data() + 10, 2);
  std::memcpy(&position1, inputs.data() + 12, 4);
  EXPECT_EQ(status1 & 0x006F, 0x0027);
  // The control word of sub-axis 0 stayed 0 in the outputs, so it must still be in switch on
  // disabled while its neighbour runs.
  EXPECT_EQ(status0 & 0x004F, 0x0040);
  EXPECT_EQ(position1, 3) << "three cycles at 1000 counts/s";

  // What the drive reports lands in its objects; sub-axis 0's stay its own.
  EXPECT_EQ(objects.Get<std::uint16_t>(0x6841, 0), status1);
  EXPECT_EQ(objects.Get<std::int8_t>(0x6861, 0), cia402::kModeCsv);
  EXPECT_EQ(objects.Get<std::int32_t>(0x6864, 0), 3);
  EXPECT_EQ(objects.Get<std::int32_t>(0x686C, 0), 1000);
  EXPECT_EQ(objects.Get<std::int32_t>(0x68FF, 0), 1000) << "the velocity target came with the outputs";
  EXPECT_EQ(objects.Get<std::int8_t>(0x6061, 0), cia402::kModeCsp);
  EXPECT_EQ(objects.Get<std::uint16_t>(0x6041, 0), status0);

  // Out of OP the outputs reach no object: targets written by SDO stand.
  ASSERT_TRUE(objects.Set<std::int32_t>(0x687A, 0, 1234));
  ASSERT_TRUE(objects.Set<std::uint16_t>(0x6840, 0, 0x0006));
  // Out of OP the drive leaves the written targets alone, and 0x68FF keeps the 1000 from the last
  // cycle in OP. The next cycle in OP copies the outputs again, and their position target of 0
  // overwrites the 1234.
  drive.Run(outputs, inputs, false);
  EXPECT_EQ(objects.Get<std::int32_t>(0x687A, 0), 1234);
  EXPECT_EQ(objects.Get<std::uint16_t>(0x6840, 0), 0x0006);
  EXPECT_EQ(objects.Get<std::int32_t>(0x68FF, 0), 1000);
  drive.Run(outputs, inputs, true);
  EXPECT_EQ(objects.Get<std::int32_t>(0x687A, 0), 0) << "in OP the outputs' target replaces it";

  drive.Axis(1).RaiseFault(0x5555);
  drive.Run(outputs, inputs, true);
  EXPECT_EQ(objects.Get<std::uint16_t>(0x683F, 0), 0x5555);
  // Powering up clears the fault without any fault reset in the control word.
  drive.PowerUp();
  EXPECT_FALSE(drive.Axis(1).Faulted());
}

}  // namespace
}  // namespace sim
