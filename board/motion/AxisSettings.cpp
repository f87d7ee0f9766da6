#include "motion/AxisSettings.h"

#include <cmath>

namespace sim::motion {

namespace {

double JerkShareOf(const SpeedPattern& pattern, const AxisSettings& settings) {
  switch (pattern.mode) {
    case kSpeedModeSCurve:
      return std::isfinite(settings.jerkRatio) ? settings.jerkRatio : 0.0;
    case kSpeedModeFullSCurve:
      return 1.0;
    default:
      return 0.0;
  }
}

// A rate from a time: the speed change over the time; a time of 0 changes
// the speed at once (rate 0 stands for that).
double RateOverTime(double speedChange, double seconds) {
  const double time = std::fabs(seconds);
  return time > 0.0 ? std::fabs(speedChange) / time : 0.0;
}

}  // namespace

CountPattern CountPatternOf(const SpeedPattern& pattern, const AxisSettings& settings, double unitSpeed) {
  const double ratio = std::isfinite(settings.speedRatio) && settings.speedRatio > 0.0f ? settings.speedRatio : 1.0;
  const double unit = std::fabs(unitSpeed);
  CountPattern counts;
  counts.startSpeed = pattern.startSpeed * ratio * unit;
  counts.workSpeed = pattern.workSpeed * ratio * unit;
  counts.endSpeed = pattern.endSpeed * ratio * unit;
  double acceleration = std::fabs(pattern.acceleration);
  double deceleration = std::fabs(pattern.deceleration);
  if (pattern.byTimes) {
    acceleration = RateOverTime(pattern.workSpeed - pattern.startSpeed, pattern.acceleration);
    deceleration = RateOverTime(pattern.workSpeed - pattern.endSpeed, pattern.deceleration);
  }
  counts.shape.acceleration = acceleration * unit;
  counts.shape.deceleration = deceleration * unit;
  counts.shape.jerkShare = JerkShareOf(pattern, settings);
  return counts;
}

bool IsValidPattern(const SpeedPattern& pattern) {
  const auto speed = [](double value) { return std::isfinite(value) && value >= 0.0; };
  return pattern.mode <= kSpeedModeLast && speed(pattern.startSpeed) && speed(pattern.endSpeed) &&
         speed(pattern.workSpeed) && std::isfinite(pattern.acceleration) && std::isfinite(pattern.deceleration);
}

}  // namespace sim::motion
