// The simulated CiA 402 servo drive: its power state machine under the
// control word, faults and their reset, the motor in each mode of
// operation (following error, velocity, torque) and the objects of a
// multi-axis drive reached with the object stride.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "slaves/ServoAxis.h"
#include "slaves/ServoDrive.h"

namespace sim {
namespace {

using cia402::PowerState;
constexpr double kPeriod = 1e-3;

ServoAxis::Outputs Word(std::uint16_t controlWord, std::int32_t target = 0, std::int32_t velocity = 0) {
  return {controlWord, target, velocity};
}

// Brings the axis to operation enabled the way a master does.
void Enable(ServoAxis& axis, std::int32_t target = 0) {
  for (const std::uint16_t word : {cia402::kCwShutdown, cia402::kCwSwitchOn, cia402::kCwEnableOperation}) {
    axis.Run(Word(word, target), true, kPeriod);
  }
  ASSERT_TRUE(axis.OperationEnabled());
}

TEST(ServoDrivePower, TheStateMachineFollowsTheControlWordStepByStep) {
  ServoAxis axis;
  EXPECT_EQ(axis.State(), PowerState::SwitchOnDisabled);
  axis.Run(Word(cia402::kCwEnableOperation), true, kPeriod);
  EXPECT_EQ(axis.State(), PowerState::SwitchOnDisabled) << "no way from switch on disabled straight to operation";

  struct Step {
    std::uint16_t controlWord;
    PowerState expected;
    std::uint16_t statusMask;
    std::uint16_t status;
  };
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
    axis.Run(Word(step.controlWord), true, kPeriod);
    EXPECT_EQ(axis.State(), step.expected) << std::hex << step.controlWord;
    EXPECT_EQ(axis.StatusWord() & step.statusMask, step.status) << std::hex << step.controlWord;
  }

  Enable(axis);
  axis.Run(Word(cia402::kCwEnableOperation), false, kPeriod);
  EXPECT_EQ(axis.State(), PowerState::SwitchOnDisabled) << "a slave out of OP sees no control word";
}

TEST(ServoDrivePower, AFaultHoldsUntilTheRisingEdgeOfFaultReset) {
  ServoAxis axis;
  Enable(axis, 500);
  axis.RaiseFault(0x7500);
  EXPECT_TRUE(axis.Faulted());
  EXPECT_EQ(axis.StatusWord() & 0x004F, 0x0008);
  EXPECT_EQ(axis.ErrorCode(), 0x7500);

  axis.Run(Word(cia402::kCwEnableOperation, 9000), true, kPeriod);
  EXPECT_TRUE(axis.Faulted()) << "enable does not leave a fault";
  EXPECT_EQ(axis.ActualPosition(), 500) << "a faulted motor does not follow";
  axis.Run(Word(cia402::kCwFaultReset), true, kPeriod);
  EXPECT_EQ(axis.State(), PowerState::SwitchOnDisabled);
  EXPECT_EQ(axis.ErrorCode(), 0);

  axis.RaiseFault(0x2310);
  axis.Run(Word(cia402::kCwFaultReset), true, kPeriod);
  EXPECT_TRUE(axis.Faulted()) << "a held reset bit is no new edge";
  axis.Run(Word(0), true, kPeriod);
  axis.Run(Word(cia402::kCwFaultReset), true, kPeriod);
  EXPECT_FALSE(axis.Faulted());
}

TEST(ServoDriveMotor, PositionModeFollowsTheTargetWithTheSetLag) {
  ServoAxis axis;
  Enable(axis);
  axis.SetFollowingError(7);
  axis.Run(Word(cia402::kCwEnableOperation, 100), true, kPeriod);
  EXPECT_EQ(axis.ActualPosition(), 93) << "lags while moving up";
  EXPECT_EQ(axis.ActualVelocity(), 100000);
  EXPECT_GT(axis.ActualTorque(), 0) << "accelerating takes torque";
  axis.Run(Word(cia402::kCwEnableOperation, 50), true, kPeriod);
  EXPECT_EQ(axis.ActualPosition(), 57) << "lags while moving down";
  EXPECT_LT(axis.ActualTorque(), 0);
  axis.Run(Word(cia402::kCwEnableOperation, 50), true, kPeriod);
  EXPECT_EQ(axis.ActualPosition(), 50) << "standing, it is on target";
  EXPECT_EQ(axis.ActualVelocity(), 0);

  axis.Run(Word(cia402::kCwShutdown, 80000), true, kPeriod);
  EXPECT_EQ(axis.ActualPosition(), 50) << "out of operation the motor stands";
  EXPECT_EQ(axis.ActualTorque(), 0);
}

TEST(ServoDriveMotor, VelocityAndTorqueModesRunOnTheirTargets) {
  ServoAxis byPdo(true);
  byPdo.SetModeOfOperation(cia402::kModeCsv);
  Enable(byPdo);
  for (int i = 0; i < 10; ++i) byPdo.Run(Word(cia402::kCwEnableOperation, 0, 2000), true, kPeriod);
  EXPECT_EQ(byPdo.ActualPosition(), 20) << "2000 counts/s for 10 ms";
  EXPECT_EQ(byPdo.TargetVelocity(), 2000) << "the mapped object follows the outputs";

  ServoAxis bySdo(false);
  bySdo.SetModeOfOperation(cia402::kModeCsv);
  Enable(bySdo);
  const std::int32_t velocity = -3000;
  std::vector<std::uint8_t> bytes(4);
  std::memcpy(bytes.data(), &velocity, 4);
  ASSERT_TRUE(bySdo.WriteObject(cia402::object::kTargetVelocity, 0, bytes));
  for (int i = 0; i < 10; ++i) bySdo.Run(Word(cia402::kCwEnableOperation, 0, 2000), true, kPeriod);
  EXPECT_EQ(bySdo.ActualPosition(), -30) << "outputs carry no velocity for this drive: the object counts";

  ServoAxis torque;
  torque.SetModeOfOperation(cia402::kModeCst);
  torque.SetTargetTorque(-250);
  Enable(torque, 40);
  torque.Run(Word(cia402::kCwEnableOperation, 9999), true, kPeriod);
  EXPECT_EQ(torque.ActualTorque(), -250);
  EXPECT_EQ(torque.ModeDisplay(), cia402::kModeCst);
}

TEST(ServoDriveObjects, SubAxesAreReachedThroughTheObjectStride) {
  SlaveDescription description = DefaultSlave(SlaveKind::ServoDrive, 2);
  ServoDrive drive(description);
  const std::vector<std::uint8_t> csv{static_cast<std::uint8_t>(cia402::kModeCsv)};
  ASSERT_TRUE(drive.WriteObject(0x6860, 0, csv)) << "0x6060 of sub-axis 1";
  EXPECT_EQ(drive.Axis(1).ModeOfOperation(), cia402::kModeCsv);
  EXPECT_EQ(drive.Axis(0).ModeOfOperation(), cia402::kModeCsp);

  std::vector<std::uint8_t> read(4, 0xEE);
  EXPECT_EQ(drive.ReadObject(0x6861, 0, read), 1u);
  EXPECT_EQ(read[0], cia402::kModeCsv);
  EXPECT_FALSE(drive.ReadObject(0x7061, 0, read)) << "sub-axis 2 does not exist on a two-axis drive";
  EXPECT_FALSE(drive.WriteObject(0x6041, 0, std::vector<std::uint8_t>(2))) << "the status word is read only";
  EXPECT_FALSE(drive.WriteObject(0x6071, 0, std::vector<std::uint8_t>(4))) << "wrong size";
  EXPECT_FALSE(drive.ReadObject(0x5000, 0, read));

  // The process data of both axes move through the slave's RAM blocks.
  ASSERT_TRUE(drive.WriteObject(0x6860, 0, std::vector<std::uint8_t>{static_cast<std::uint8_t>(cia402::kModeCsp)}));
  std::vector<std::uint8_t> outputs(20, 0), inputs(20, 0);
  for (const std::uint16_t word : {cia402::kCwShutdown, cia402::kCwSwitchOn, cia402::kCwEnableOperation}) {
    std::memcpy(outputs.data() + 10, &word, 2);
    const std::int32_t target = 321;
    std::memcpy(outputs.data() + 12, &target, 4);
    drive.Run(outputs, inputs, true);
  }
  std::uint16_t status1 = 0, status0 = 0;
  std::int32_t position1 = 0;
  std::memcpy(&status0, inputs.data(), 2);
  std::memcpy(&status1, inputs.data() + 10, 2);
  std::memcpy(&position1, inputs.data() + 12, 4);
  EXPECT_EQ(status1 & 0x006F, 0x0027);
  EXPECT_EQ(status0 & 0x004F, 0x0040);
  EXPECT_EQ(position1, 321);
}

}  // namespace
}  // namespace sim
