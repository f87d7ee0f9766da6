#pragma once
// One axis of a simulated CiA 402 servo drive: its power state machine
// driven by the control word and its motor following the targets of the
// operating mode. Its objects live in the slave's CoE dictionary (see
// ServoDrive): the settable ones (mode of operation, torque and velocity
// targets) come into each cycle as Targets, what the drive reports is read
// back from the model.
//
// In operation enabled the motor follows the mode of operation: cyclic
// synchronous position (a position loop takes the actual position toward
// the target, the distance left shrinking by e in each time constant, so
// that a moving axis trails its target; a following error set by a test
// makes the loop slower, so that it trails by that much more at the move's
// top speed, the lag growing and dying away through the loop), cyclic
// synchronous velocity (the position runs at the target
// velocity) or cyclic synchronous torque (the motor holds its position and
// gives the target torque) or homing (the homing method of its objects,
// started by control word bit 4; see DriveHoming). Torque while moving is
// inertia times acceleration plus friction, limited by the maximum torque
// (0x6072) and the torque limit of its direction (0x60E0, 0x60E1); a
// velocity target is limited by the maximum motor speed (0x6080). Outside
// operation enabled the motor stands where it is. A fault stops the motor
// and holds the drive in the fault state until a fault reset; an alarm
// raised from outside holds it there until its cause is cleared too.
//
// The machine around the motor (home switch, limit switches, index pulse,
// probe inputs) comes from the description or a test, in the motor's own
// counts; the drive's position is the motor's plus a shift that only
// homing changes. The touch probes latch drive positions (see TouchProbes).
// Not thread-safe: the slave's network guards it.

#include <cstdint>
#include <optional>

#include "slaves/Cia402.h"
#include "slaves/DriveHoming.h"
#include "slaves/MachineInputs.h"
#include "slaves/TargetSpeed.h"
#include "slaves/TouchProbes.h"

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
  // (0x6060), target torque (0x6071), target velocity (0x60FF), touch-probe
  // function (0x60B8), maximum torque (0x6072, per mille; 0: none), the
  // torque limits in either direction (0x60E0 positive, 0x60E1 negative,
  // per mille; 0: none) and maximum motor speed (0x6080; 0: none), and in
  // the homing mode the homing objects.
  struct Targets {
    std::int8_t mode = cia402::kModeCsp;
    std::int16_t torque = 0;
    std::int32_t velocity = 0;
    std::uint16_t probeFunction = 0;
    std::uint16_t maxTorque = 0;
    std::uint16_t positiveTorqueLimit = 0;
    std::uint16_t negativeTorqueLimit = 0;
    std::uint32_t maxMotorSpeed = 0;
    DriveHoming::Settings homing;
  };

  // `targetVelocityByPdo`: the velocity target of the cyclic synchronous
  // velocity mode comes with the outputs; otherwise from object 0x60FF only.
  explicit ServoAxis(bool targetVelocityByPdo = true) : targetVelocityByPdo_(targetVelocityByPdo) {}
  // With the machine and position loop of a description.
  ServoAxis(bool targetVelocityByPdo, const AxisMachine& machine) : targetVelocityByPdo_(targetVelocityByPdo), machine_(machine) {
    SetServoLag(machine.servoLagUs);
  }

  // One cycle of `period` seconds. `operational`: the slave is in OP and
  // takes its outputs; otherwise the drive sees no control word.
  void Run(const Outputs& outputs, const Targets& targets, bool operational, double period);
  // Powered up again: switch on disabled, no fault (unless an alarm's cause
  // stays); the motor stays where it is.
  void PowerUp();

  cia402::PowerState State() const { return state_; }
  // The power state's bits, and in the homing mode bit 10 (target reached:
  // homing ended or halted), bit 12 (homing attained) and bit 13 (homing error).
  std::uint16_t StatusWord() const { return static_cast<std::uint16_t>(cia402::StatusWordOf(state_) | homingBits_); }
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
  // What the actual position trails the position target by (0 outside
  // the cyclic synchronous position mode).
  std::int32_t FollowingError() const;
  bool TargetVelocityByPdo() const { return targetVelocityByPdo_; }

  // --- The machine as the drive sees it, and its touch probes.
  // Digital inputs (0x60FD): bit 0 the negative limit switch, bit 1 the
  // positive one, bit 2 the home switch (as wired: an active-low switch
  // reads 0 on its cam), bits 16 and 17 the probe inputs.
  std::uint32_t DigitalInputs() const;
  // Whether the motor is on the home switch's cam.
  bool HomeSwitch() const { return machine_.HomeSwitch(MachinePosition()); }
  // The limit switch in `direction` (positive: above 0) reads active.
  bool LimitAhead(int direction) const { return machine_.LimitAhead(MachinePosition(), direction); }
  // Where the motor stands in its own counts, which homing does not shift.
  double MachinePosition() const { return position_ - shift_; }
  bool ProbeInput(int probe) const { return machine_.ProbeInput(probe, MachinePosition()); }
  // What the motor passed in the last cycle, in drive coordinates.
  const MachineInputs::Edges& HomeSwitchEdges() const { return switchEdges_; }
  std::optional<double> IndexPassed() const { return indexPassed_; }
  const TouchProbes& Probes() const { return probes_; }

  // --- What a test does to the drive.
  // The drive faults with `code` (object 0x603F); the motor stops.
  void RaiseFault(std::uint16_t code);
  // An alarm whose cause stays: the drive faults with `code` and no fault
  // reset takes it out of the fault until ClearAlarm.
  void RaiseAlarm(std::uint16_t code) {
    alarmHeld_ = true;
    RaiseFault(code);
  }
  // The alarm's cause is gone; the drive leaves its fault on the next fault reset.
  void ClearAlarm() { alarmHeld_ = false; }
  bool AlarmHeld() const { return alarmHeld_; }
  // The position loop's time constant (see AxisMachine); 0: the motor is
  // on its target in the cycle it is given.
  void SetServoLag(std::uint32_t microseconds);
  // A drive that cannot keep up: its position loop is as much slower as
  // makes the motor trail its target by `counts` (their magnitude) more, on
  // top of the loop's own lag, at the largest speed of the move under way
  // (see TargetSpeed). The motor does not jump: the lag grows as the target
  // runs ahead, and dies away through the same loop once the target stands.
  // The target's speed is read only while one is set (it costs a cycle's
  // work per axis otherwise spent for nothing); a new one reads it anew.
  void SetFollowingError(std::int32_t counts) {
    if (counts != followingError_) {
      targetSpeed_.Reset();
      topSpeed_ = 0.0;
    }
    followingError_ = counts;
  }
  MachineInputs& Machine() { return machine_; }

 private:
  void Step(std::uint16_t controlWord);
  void Move(const Outputs& outputs, const Targets& targets, double period);
  // The position loop's output one cycle on from `from` toward `target`.
  double FollowTarget(double from, double target, double period);
  double Homing(const Targets& targets, double period);
  // What the motor passed since `motorBefore`; the touch probes take it.
  void SenseMachine(double motorBefore, std::uint16_t probeFunction);

  bool targetVelocityByPdo_;
  cia402::PowerState state_ = cia402::PowerState::SwitchOnDisabled;
  std::uint16_t controlWord_ = 0;
  bool faultResetBefore_ = false;
  bool alarmHeld_ = false;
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
  TargetSpeed targetSpeed_;
  double topSpeed_ = 0.0;  // counts per cycle, the largest target speed of the move
  bool newMove_ = false;   // the target moves again after standing: topSpeed_ starts anew
  double lagSeconds_ = 0.0;
  double gainPeriod_ = 0.0;    // the period gain_ was worked out for
  double gain_ = 1.0;          // share of the remaining distance the loop covers per cycle

  MachineInputs machine_;
  double shift_ = 0.0;  // drive position minus motor position
  MachineInputs::Edges switchEdges_;
  std::optional<double> indexPassed_;
  TouchProbes probes_;

  std::optional<DriveHoming> homing_;
  bool homingStartBefore_ = false;
  std::uint16_t homingBits_ = 0;
};

}  // namespace sim
