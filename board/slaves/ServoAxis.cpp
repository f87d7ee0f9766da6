/*
 * Simulates a drive axis cycle by cycle. Run takes over the control word and targets, lets Step
 * change the power state and then lets Move act on the new state, so the motor can move in the
 * very cycle that enables it. Move works out position, speed and torque for the mode and ends by
 * telling the touch probes what the motor passed. Positions are kept in drive coordinates;
 * subtracting the shift gives the motor's own counts, which the machine's switches are placed in.
 */
#include "slaves/ServoAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "slaves/Rounding.h"

namespace sim {

using cia402::PowerState;

namespace {

// Clamping comes before the cast because converting a double outside the integer's range is
// undefined: 3e9 becomes 2147483647. Infinities and values that are no number give 0, not a limit.
std::int32_t ToCount(double value) {
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(RoundHalfAway(std::clamp(value, kLow, kHigh)));
}

}  // namespace

void ServoAxis::Run(const Outputs& outputs, const Targets& targets, bool operational, double period) {
  controlWord_ = operational ? outputs.controlWord : cia402::kCwDisableVoltage;
  mode_ = targets.mode;
  targetTorque_ = targets.torque;
  // When the velocity target comes with the outputs, a slave that is not operational keeps the
  // last one it received.
  targetVelocity_ = targetVelocityByPdo_ ? (operational ? outputs.targetVelocity : targetVelocity_) : targets.velocity;
  Step(controlWord_);
  // Move divides by the period, so one that is not above zero is replaced by a millisecond.
  Move(outputs, targets, period > 0.0 ? period : 1e-3);
}

void ServoAxis::PowerUp() {
  // An alarm whose cause stays is there again at once.
  state_ = alarmHeld_ ? PowerState::Fault : PowerState::SwitchOnDisabled;
  if (!alarmHeld_) errorCode_ = 0;
  // Forgetting the last control word makes a fault reset bit that is already set count as a new
  // edge in the next cycle.
  faultResetBefore_ = false;
  velocity_ = 0.0;
  actualVelocity_ = 0;
  actualTorque_ = 0;
  lastTargetValid_ = false;
  homing_.reset();
  homingStartBefore_ = false;
  homingBits_ = 0;
  probes_.Reset();
}

std::uint32_t ServoAxis::DigitalInputs() const {
  const MachineInputs::Levels& at = machine_.LevelsAt(MachinePosition());
  return (at.negativeLimit ? 0x1u : 0u) | (at.positiveLimit ? 0x2u : 0u) | (at.homeSwitchInput ? 0x4u : 0u) |
         (at.probes[0] ? 0x10000u : 0u) | (at.probes[1] ? 0x20000u : 0u);
}

void ServoAxis::Step(std::uint16_t controlWord) {
  const bool faultReset = (controlWord & cia402::kCwFaultReset) != 0;
  // Only the change from 0 to 1 resets a fault. A master that leaves the bit set does not clear a
  // later fault with it.
  const bool resetEdge = faultReset && !faultResetBefore_;
  faultResetBefore_ = faultReset;
  if (state_ == PowerState::Fault) {
    if (resetEdge && !alarmHeld_) {
      state_ = PowerState::SwitchOnDisabled;
      errorCode_ = 0;
    }
    // The cycle that resets a fault does nothing more: a shutdown command in the same word takes
    // effect in the next cycle.
    return;
  }
  // Exactly one of these five is true for any control word. Bit 1 clear is disable voltage,
  // whatever the other bits say; 0x02 is quick stop, 0x06 shutdown, 0x07 switch on and 0x0F enable
  // operation.
  const bool disableVoltage = (controlWord & 0x0002) == 0;
  const bool quickStop = (controlWord & 0x0006) == 0x0002;
  const bool shutdown = (controlWord & 0x0007) == 0x0006;
  const bool switchOn = (controlWord & 0x000F) == 0x0007;
  const bool enableOperation = (controlWord & 0x000F) == 0x000F;
  // A call makes at most one transition. From switch on disabled, enabling takes three cycles, for
  // example with 0x06, 0x07 and 0x0F; 0x0F held from ready to switch on passes through switched on
  // first.
  switch (state_) {
    case PowerState::SwitchOnDisabled:
      if (shutdown) state_ = PowerState::ReadyToSwitchOn;
      break;
    case PowerState::ReadyToSwitchOn:
      if (disableVoltage || quickStop) {
        state_ = PowerState::SwitchOnDisabled;
      } else if (switchOn || enableOperation) {
        state_ = PowerState::SwitchedOn;
      }
      break;
    case PowerState::SwitchedOn:
      if (disableVoltage || quickStop) {
        state_ = PowerState::SwitchOnDisabled;
      } else if (shutdown) {
        state_ = PowerState::ReadyToSwitchOn;
      } else if (enableOperation) {
        state_ = PowerState::OperationEnabled;
      }
      break;
    case PowerState::OperationEnabled:
      if (disableVoltage) {
        state_ = PowerState::SwitchOnDisabled;
      } else if (quickStop) {
        state_ = PowerState::QuickStopActive;
      } else if (shutdown) {
        state_ = PowerState::ReadyToSwitchOn;
      } else if (switchOn) {
        state_ = PowerState::SwitchedOn;
      }
      break;
    case PowerState::QuickStopActive:
      // The motor stopped at once: the drive goes on to switch on disabled.
      state_ = PowerState::SwitchOnDisabled;
      break;
    case PowerState::Fault:
      break;
  }
}

double ServoAxis::FollowTarget(double from, double target, double period) {
  // The exponential is worked out again only when the period changes. SetServoLag sets the stored
  // period to 0, which no cycle has, to force this after a new time constant.
  if (period != gainPeriod_) {
    gainPeriod_ = period;
    // This is 1 - exp(-period / lag), written so that small ratios keep their precision. A period
    // of 1 ms and a lag of 4 ms give about 0.22.
    gain_ = lagSeconds_ > 0.0 ? -std::expm1(-period / lagSeconds_) : 1.0;
  }
  // A loop of gain g trails a target that moves s a cycle by s x (1/g - 1):
  // a set following error F slows it to 1 / (1/g + F/s) at the move's top
  // speed s, where it trails by F more.
  double gain = gain_;
  if (followingError_ != 0 && topSpeed_ > 0.0) {
    // With a gain of 0.5, a top speed of 100 counts per cycle and a set error of 300, the gain
    // becomes 1 / (2 + 3) = 0.2. The lag grows from 100 x (2 - 1) = 100 to 100 x (5 - 1) = 400
    // counts, 300 more.
    gain = 1.0 / (1.0 / gain_ + std::fabs(static_cast<double>(followingError_)) / topSpeed_);
  }
  if (gain >= 1.0) return target;
  const double next = from + gain * (target - from);
  // Within a hundredth of a count it is there.
  return std::fabs(target - next) < 0.01 ? target : next;
}

double ServoAxis::Homing(const Targets& targets, double period) {
  const bool start = (controlWord_ & cia402::kCwHomingStart) != 0;
  // Move clears the remembered bit outside the homing mode, so a start bit already set on entering
  // the mode starts homing.
  const bool rising = start && !homingStartBefore_;
  homingStartBefore_ = start;
  if (rising) {
    homing_ = DriveHoming::Start(targets.homing, machine_, position_, shift_);
    homingBits_ = homing_ ? 0 : static_cast<std::uint16_t>(cia402::kSwHomingError | cia402::kSwTargetReached);
  } else if (!start && homing_) {
    homing_.reset();  // halted
    homingBits_ = cia402::kSwTargetReached;
  }
  // After homing has ended, the motor rests here and the status bits stay as they are until the
  // start bit rises again or the mode is left.
  if (!homing_) return 0.0;
  position_ = homing_->Advance(position_, period, machine_, shift_);
  if (homing_->Failed()) {
    homing_.reset();
    homingBits_ = static_cast<std::uint16_t>(cia402::kSwHomingError | cia402::kSwTargetReached);
    return 0.0;
  }
  if (!homing_->Done()) return homing_->Velocity();
  // Home takes the value of the home offset; the motor stays where it is.
  const double change = homing_->Offset() - homing_->Home().value_or(position_);
  // Position and shift change by the same amount, so their difference, the motor's own position,
  // does not jump and no switch seems to be passed.
  position_ += change;
  shift_ += change;
  homing_.reset();
  homingBits_ = cia402::kSwHomingAttained | cia402::kSwTargetReached;
  return 0.0;
}

void ServoAxis::Move(const Outputs& outputs, const Targets& targets, double period) {
  const double motorBefore = position_ - shift_;
  double velocity = 0.0;
  std::optional<double> encoderVelocity;  // when the encoder's reading differs from the motor's speed
  bool torqueByTarget = false;
  bool homingMode = false;
  if (state_ == PowerState::OperationEnabled) {
    switch (mode_) {
      case cia402::kModeCsp: {
        const std::int32_t target = outputs.targetPosition;
        // The first target after a gap has no predecessor to measure a speed from, so the readings
        // start over, and below the step to it is not reported as velocity.
        if (!lastTargetValid_) {
          targetSpeed_.Reset();
          topSpeed_ = 0.0;
        }
        // A target that moves again after standing starts a move. Until its
        // speed is read the loop takes the lowest speed its first step can
        // stand for (that step over the window), so that the motor speeds up
        // as the readings come in; the first reading then takes its place.
        if (followingError_ != 0) {
          if (targetSpeed_.Standing() && lastTargetValid_ && target != lastTarget_) {
            newMove_ = true;
            topSpeed_ = std::fabs(static_cast<double>(target) - lastTarget_) / TargetSpeed::kWindow;
          }
          if (const auto speed = targetSpeed_.Take(target)) {
            // Later readings can only raise the top speed, so the loop does not change its gain
            // while the target slows down.
            topSpeed_ = newMove_ ? *speed : std::max(topSpeed_, *speed);
            newMove_ = false;
          }
        }
        const double before = position_;
        position_ = FollowTarget(before, target, period);
        if (lastTargetValid_) {
          // At 0.4 counts per cycle of 1 ms this is 400 counts/s, which the torque model uses,
          // while the encoder's reading switches between 0 and 1000.
          velocity = (position_ - before) / period;
          // The speed reading as the encoder sees it: whole counts per cycle.
          encoderVelocity = (RoundHalfAway(position_) - RoundHalfAway(before)) / period;
        }
        lastTarget_ = target;
        lastTargetValid_ = true;
        break;
      }
      case cia402::kModeCsv: {
        velocity = targetVelocity_;
        if (targets.maxMotorSpeed > 0) {
          const double limit = targets.maxMotorSpeed;
          velocity = std::clamp(velocity, -limit, limit);
        }
        // The position keeps fractions of a count, so slow speeds add up over the cycles instead
        // of being rounded away.
        position_ += velocity * period;
        lastTargetValid_ = false;
        break;
      }
      case cia402::kModeCst:
        torqueByTarget = true;
        lastTargetValid_ = false;
        break;
      case cia402::kModeHoming:
        homingMode = true;
        velocity = Homing(targets, period);
        lastTargetValid_ = false;
        break;
      default:  // a mode the drive does not run: the motor holds
        lastTargetValid_ = false;
        break;
    }
  } else {
    lastTargetValid_ = false;
  }
  // Leaving the homing mode or operation enabled drops a homing under way together with its status
  // bits.
  if (!homingMode) {
    homing_.reset();
    homingStartBefore_ = false;
    homingBits_ = 0;
  }
  const double acceleration = (velocity - velocity_) / period;
  velocity_ = velocity;
  actualPosition_ = ToCount(position_);
  actualVelocity_ = ToCount(encoderVelocity.value_or(velocity));
  double torque = 0.0;
  if (torqueByTarget) {
    torque = targetTorque_;
  } else if (state_ == PowerState::OperationEnabled) {
    const double friction = velocity > 0.0 ? kFrictionTorque : velocity < 0.0 ? -kFrictionTorque : 0.0;
    // Going from 0 to 1000 counts/s in 1 ms is 1e6 counts/s^2, which gives 100 plus 20 for
    // friction: 120, or 12 % of the rated torque.
    torque = std::clamp(acceleration * kTorquePerAcceleration + friction, -kMaxTorque, kMaxTorque);
  }
  // These limits also apply to the target torque of the torque mode. The directional ones each cut
  // one side only: a negative limit of 300 turns -500 into -300 and leaves +500 alone.
  if (targets.maxTorque > 0) {
    const double limit = targets.maxTorque;
    torque = std::clamp(torque, -limit, limit);
  }
  if (targets.positiveTorqueLimit > 0) torque = std::min<double>(torque, targets.positiveTorqueLimit);
  if (targets.negativeTorqueLimit > 0) torque = std::max<double>(torque, -static_cast<double>(targets.negativeTorqueLimit));
  actualTorque_ = static_cast<std::int16_t>(std::lround(torque));
  // This has to come last, when position and shift are final for the cycle. What was passed is
  // then given in the coordinates that hold after homing.
  SenseMachine(motorBefore, targets.probeFunction);
}

void ServoAxis::SenseMachine(double motorBefore, std::uint16_t probeFunction) {
  const double motorNow = position_ - shift_;
  const auto toDrive = [this](std::optional<double> motor) {
    return motor ? std::optional(*motor + shift_) : std::nullopt;
  };
  const MachineInputs::Edges edges = machine_.HomeSwitchEdges(motorBefore, motorNow);
  switchEdges_ = {toDrive(edges.rising), toDrive(edges.falling)};
  indexPassed_ = toDrive(machine_.IndexPassed(motorBefore, motorNow));
  TouchProbes::Signals signals;
  for (int probe = 0; probe < TouchProbes::kProbes; ++probe) {
    // An input the probe function does not read is left without edges, which saves the search for
    // them.
    if (!TouchProbes::ReadsInput(probeFunction, probe)) continue;
    const MachineInputs::Edges input = machine_.ProbeEdges(probe, motorBefore, motorNow);
    signals.inputs[static_cast<std::size_t>(probe)] = {toDrive(input.rising), toDrive(input.falling)};
  }
  signals.index = indexPassed_;
  probes_.Run(probeFunction, signals);
}

void ServoAxis::SetServoLag(std::uint32_t microseconds) {
  lagSeconds_ = microseconds * 1e-6;
  gainPeriod_ = 0.0;
}

std::int32_t ServoAxis::FollowingError() const {
  if (!lastTargetValid_) return 0;
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  // The difference is taken in 64 bits because two 32-bit positions can lie further apart than 32
  // bits can hold; it is then cut to the object's range.
  return static_cast<std::int32_t>(std::clamp(std::int64_t{lastTarget_} - actualPosition_, kLow, kHigh));
}

void ServoAxis::RaiseFault(std::uint16_t code) {
  state_ = PowerState::Fault;
  errorCode_ = code;
  velocity_ = 0.0;
  actualVelocity_ = 0;
  actualTorque_ = 0;
  // Without a valid target the following error reads 0 at once, and the next position target
  // starts afresh.
  lastTargetValid_ = false;
}

}  // namespace sim
