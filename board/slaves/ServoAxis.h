#pragma once
// One axis of a simulated CiA 402 servo drive: its power state machine
// driven by the control word and its motor following the targets of the
// operating mode. Its objects live in the slave's CoE dictionary (see
// ServoDrive): the settable ones (mode of operation, torque and velocity
// targets) come into each cycle as Targets, what the drive reports is read
// back from the model.
//
// In operation enabled the motor follows the mode of operation: cyclic
// synchronous position (the actual position is the target position, lagging
// by the set following error while it moves), cyclic synchronous velocity
// (the position runs at the target velocity) or cyclic synchronous torque
// (the motor holds its position and gives the target torque). Torque while
// moving is inertia times acceleration plus friction. Outside operation
// enabled the motor stands where it is. A fault (raised by a test) stops
// the motor and holds the drive in the fault state until a fault reset.
// Not thread-safe: the slave's network guards it.

#include <cstdint>

#include "slaves/Cia402.h"

namespace sim {

class ServoAxis {
 public:
  // What the master sends the axis each cycle.
  struct Outputs {
    std::uint16_t controlWord = 0;
    std::int32_t targetPosition = 0;
    std::int32_t targetVelocity = 0;
  };
  // Torque model: 0.1 % of the rated torque per count/s^2 of acceleration,
  // and the friction while the motor turns (0.1 %); the torque is limited
  // to +-300 %.
  static constexpr double kTorquePerAcceleration = 1e-4;
  static constexpr double kFrictionTorque = 20.0;
  static constexpr double kMaxTorque = 3000.0;

  // What the drive's settable objects hold this cycle: mode of operation
  // (0x6060), target torque (0x6071) and target velocity (0x60FF).
  struct Targets {
    std::int8_t mode = cia402::kModeCsp;
    std::int16_t torque = 0;
    std::int32_t velocity = 0;
  };

  // `targetVelocityByPdo`: the velocity target of the cyclic synchronous
  // velocity mode comes with the outputs; otherwise from object 0x60FF only.
  explicit ServoAxis(bool targetVelocityByPdo = true) : targetVelocityByPdo_(targetVelocityByPdo) {}

  // One cycle of `period` seconds. `operational`: the slave is in OP and
  // takes its outputs; otherwise the drive sees no control word.
  void Run(const Outputs& outputs, const Targets& targets, bool operational, double period);
  // Powered up again: switch on disabled, no fault; the motor stays where it is.
  void PowerUp();

  cia402::PowerState State() const { return state_; }
  std::uint16_t StatusWord() const { return cia402::StatusWordOf(state_); }
  bool OperationEnabled() const { return state_ == cia402::PowerState::OperationEnabled; }
  bool Faulted() const { return state_ == cia402::PowerState::Fault; }
  std::int32_t ActualPosition() const { return actualPosition_; }
  std::int32_t ActualVelocity() const { return actualVelocity_; }
  std::int16_t ActualTorque() const { return actualTorque_; }
  std::uint16_t ErrorCode() const { return errorCode_; }
  std::int8_t ModeDisplay() const { return mode_; }

  // The objects the cycle took or gave: control word and targets received,
  // the velocity target in effect, the following error.
  std::uint16_t ControlWord() const { return controlWord_; }
  std::int32_t TargetPosition() const { return lastTarget_; }
  std::int32_t TargetVelocity() const { return targetVelocity_; }
  std::int16_t TargetTorque() const { return targetTorque_; }
  std::int32_t FollowingError() const { return lastFollowingError_; }
  bool TargetVelocityByPdo() const { return targetVelocityByPdo_; }

  // --- What a test does to the drive.
  // The drive faults with `code` (object 0x603F); the motor stops.
  void RaiseFault(std::uint16_t code);
  // The lag of the actual position behind the target while moving, in counts.
  void SetFollowingError(std::int32_t counts) { followingError_ = counts; }

 private:
  void Step(std::uint16_t controlWord);
  void Move(const Outputs& outputs, double period);

  bool targetVelocityByPdo_;
  cia402::PowerState state_ = cia402::PowerState::SwitchOnDisabled;
  std::uint16_t controlWord_ = 0;
  bool faultResetBefore_ = false;
  std::uint16_t errorCode_ = 0;
  std::int8_t mode_ = cia402::kModeCsp;
  std::int16_t targetTorque_ = 0;
  std::int32_t targetVelocity_ = 0;
  std::int32_t lastTarget_ = 0;
  bool lastTargetValid_ = false;
  double position_ = 0.0;  // the motor's position, counts
  double velocity_ = 0.0;  // counts/s
  std::int32_t actualPosition_ = 0;
  std::int32_t actualVelocity_ = 0;
  std::int16_t actualTorque_ = 0;
  std::int32_t followingError_ = 0;
  std::int32_t lastFollowingError_ = 0;
};

}  // namespace sim
