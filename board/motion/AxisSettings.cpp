/*
 * Converts an axis's speed pattern from user units into the speeds and ramp shape in counts that a
 * motion profile runs on, and decides whether a pattern is acceptable. The conversion first
 * settles the rates, given directly or derived from times, then adds the axis's jerk,
 * secondary-rate and minimum-time settings. It does not run the acceptance test itself, so a NaN
 * speed in the pattern passes through to the result.
 */
#include "motion/AxisSettings.h"

#include <cmath>

namespace sim::motion {

namespace {

// The share of each ramp spent changing the acceleration: 0 gives straight ramps, 1 an S-curve
// throughout. A ratio that is not finite falls back to 0.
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

// The part of speed changes a secondary rate covers, in counts.
RateZone ZoneOf(const SecondaryRate& rate, double unit) {
  const std::uint8_t side = rate.mode == 1 ? kZoneAbove : rate.mode == 2 ? kZoneBelow : kZoneNone;
  return {side, std::fabs(rate.first) * unit, std::fabs(rate.second) * unit};
}

// A rate from a time: the speed change over the time; a time of 0 changes
// the speed at once (rate 0 stands for that).
double RateOverTime(double speedChange, double seconds) {
  const double time = std::fabs(seconds);
  return time > 0.0 ? std::fabs(speedChange) / time : 0.0;
}

}  // namespace

CountPattern CountPatternOf(const SpeedPattern& pattern, const AxisSettings& settings, double unitSpeed) {
  // A ratio of 0, below 0 or not finite counts as 1, so a bad ratio cannot bring the speeds to a
  // standstill or turn them negative.
  const double ratio = std::isfinite(settings.speedRatio) && settings.speedRatio > 0.0f ? settings.speedRatio : 1.0;
  const double unit = std::fabs(unitSpeed);
  CountPattern counts;
  counts.startSpeed = pattern.startSpeed * ratio * unit;
  counts.workSpeed = pattern.workSpeed * ratio * unit;
  counts.endSpeed = pattern.endSpeed * ratio * unit;
  double acceleration = std::fabs(pattern.acceleration);
  double deceleration = std::fabs(pattern.deceleration);
  if (pattern.byTimes) {
    // From 0 to 10000 in 0.5 s gives a rate of 20000 user units/s², which the unit below turns
    // into counts.
    acceleration = RateOverTime(pattern.workSpeed - pattern.startSpeed, pattern.acceleration);
    deceleration = RateOverTime(pattern.workSpeed - pattern.endSpeed, pattern.deceleration);
  }
  counts.shape.acceleration = acceleration * unit;
  counts.shape.deceleration = deceleration * unit;
  counts.shape.jerkShare = JerkShareOf(pattern, settings);
  const bool sCurve = pattern.mode == kSpeedModeSCurve || pattern.mode == kSpeedModeFullSCurve;
  // Jerk values count only for the S-curve modes; a trapezoid pattern keeps its sharp corners even
  // when the axis has jerk mode 1 set.
  if (sCurve && settings.jerkMode == kJerkModeByValues) {
    counts.shape.byJerks = true;
    for (std::size_t corner = 0; corner < settings.jerks.size(); ++corner) {
      counts.shape.jerks[corner] = std::fabs(settings.jerks[corner]) * unit;
    }
  }
  counts.shape.secondaryAcceleration = ZoneOf(settings.secondaryAcc, unit);
  counts.shape.secondaryDeceleration = ZoneOf(settings.secondaryDec, unit);
  // The two times are seconds and stay unscaled, while the speed threshold after them is converted
  // like any other speed.
  counts.shape.minAccelerationTime = settings.minAccTime;
  counts.shape.minDecelerationTime = settings.minDecTime;
  counts.shape.minTimeSpeed = std::fabs(settings.lowLimitVelocity) * unit;
  return counts;
}

// Start and end speeds may be 0 and may exceed the working speed; nothing here compares them.
bool IsValidPattern(const SpeedPattern& pattern) {
  const auto speed = [](double value) { return std::isfinite(value) && value >= 0.0; };
  // A working speed of 0 gives no move the axis could make.
  return pattern.mode <= kSpeedModeLast && speed(pattern.startSpeed) && speed(pattern.endSpeed) &&
         speed(pattern.workSpeed) && pattern.workSpeed > 0.0 && std::isfinite(pattern.acceleration) &&
         std::isfinite(pattern.deceleration);
}

}  // namespace sim::motion
