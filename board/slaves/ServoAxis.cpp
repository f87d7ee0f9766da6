#include "slaves/ServoAxis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

using cia402::PowerState;

namespace {

std::int32_t ToCount(double value) {
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::llround(std::clamp(value, kLow, kHigh)));
}

}  // namespace

void ServoAxis::Run(const Outputs& outputs, const Targets& targets, bool operational, double period) {
  controlWord_ = operational ? outputs.controlWord : cia402::kCwDisableVoltage;
  mode_ = targets.mode;
  targetTorque_ = targets.torque;
  targetVelocity_ = targetVelocityByPdo_ ? (operational ? outputs.targetVelocity : targetVelocity_) : targets.velocity;
  Step(controlWord_);
  Move(outputs, period > 0.0 ? period : 1e-3);
}

void ServoAxis::PowerUp() {
  state_ = PowerState::SwitchOnDisabled;
  errorCode_ = 0;
  faultResetBefore_ = false;
  velocity_ = 0.0;
  actualVelocity_ = 0;
  actualTorque_ = 0;
  lastTargetValid_ = false;
}

void ServoAxis::Step(std::uint16_t controlWord) {
  const bool faultReset = (controlWord & cia402::kCwFaultReset) != 0;
  const bool resetEdge = faultReset && !faultResetBefore_;
  faultResetBefore_ = faultReset;
  if (state_ == PowerState::Fault) {
    if (resetEdge) {
      state_ = PowerState::SwitchOnDisabled;
      errorCode_ = 0;
    }
    return;
  }
  const bool disableVoltage = (controlWord & 0x0002) == 0;
  const bool quickStop = (controlWord & 0x0006) == 0x0002;
  const bool shutdown = (controlWord & 0x0007) == 0x0006;
  const bool switchOn = (controlWord & 0x000F) == 0x0007;
  const bool enableOperation = (controlWord & 0x000F) == 0x000F;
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

void ServoAxis::Move(const Outputs& outputs, double period) {
  double velocity = 0.0;
  std::int32_t lag = 0;
  bool torqueByTarget = false;
  if (state_ == PowerState::OperationEnabled) {
    switch (mode_) {
      case cia402::kModeCsp: {
        const std::int32_t target = outputs.targetPosition;
        velocity = lastTargetValid_ ? (static_cast<double>(target) - lastTarget_) / period : 0.0;
        lastTarget_ = target;
        lastTargetValid_ = true;
        lag = velocity > 0.0 ? followingError_ : velocity < 0.0 ? -followingError_ : 0;
        position_ = static_cast<double>(target) - lag;
        break;
      }
      case cia402::kModeCsv:
        velocity = targetVelocity_;
        position_ += velocity * period;
        lastTargetValid_ = false;
        break;
      case cia402::kModeCst:
        torqueByTarget = true;
        lastTargetValid_ = false;
        break;
      default:  // a mode the drive does not run: the motor holds
        lastTargetValid_ = false;
        break;
    }
  } else {
    lastTargetValid_ = false;
  }
  const double acceleration = (velocity - velocity_) / period;
  velocity_ = velocity;
  actualPosition_ = ToCount(position_);
  actualVelocity_ = ToCount(velocity);
  lastFollowingError_ = lag;
  if (torqueByTarget) {
    actualTorque_ = targetTorque_;
  } else if (state_ != PowerState::OperationEnabled) {
    actualTorque_ = 0;
  } else {
    const double friction = velocity > 0.0 ? kFrictionTorque : velocity < 0.0 ? -kFrictionTorque : 0.0;
    const double torque = std::clamp(acceleration * kTorquePerAcceleration + friction, -kMaxTorque, kMaxTorque);
    actualTorque_ = static_cast<std::int16_t>(std::lround(torque));
  }
}

void ServoAxis::RaiseFault(std::uint16_t code) {
  state_ = PowerState::Fault;
  errorCode_ = code;
  velocity_ = 0.0;
  actualVelocity_ = 0;
  actualTorque_ = 0;
  lastTargetValid_ = false;
}

}  // namespace sim
