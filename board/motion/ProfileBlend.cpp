// A running profile taking a new work speed without a step in its
// acceleration: see MotionProfile::Blend.

#include <algorithm>
#include <cmath>

#include "motion/MotionProfile.h"

namespace sim::motion {

namespace {

constexpr int kSearchSteps = 100;

// A rate that is 0 or not finite changes the speed at once (MotionProfile.h).
double RateOf(double rate) { return std::isfinite(rate) && rate > 0.0 ? std::min(rate, 1e12) : 1e12; }

// Time of a speed change of `change` (> 0) whose acceleration rises and
// falls at `jerk`, peaking at `rate` at most.
double JerkRampTime(double change, double rate, double jerk) {
  const double peak = std::min(rate, std::sqrt(change * jerk));
  return change / peak + peak / jerk;
}

}  // namespace

double MotionProfile::HighestJerk() const {
  double highest = 0.0;
  for (const Segment& segment : segments_) highest = std::max(highest, std::fabs(segment.jerk));
  return highest;
}

void MotionProfile::AddJerkRamp(double to, double rate, double jerk) {
  const double change = std::fabs(to - speed_);
  if (change == 0.0) return;
  const double sign = to > speed_ ? 1.0 : -1.0;
  const int phase = to > speed_ ? 1 : 3;
  const double peak = std::min(rate, std::sqrt(change * jerk));
  const double corner = peak / jerk;
  Add(corner, 0.0, sign * jerk, phase);
  Add(change / peak - corner, sign * peak, 0.0, phase);
  Add(corner, sign * peak, -sign * jerk, phase);
  speed_ = to;  // exactly, whatever rounding the segments left
  peakSpeed_ = std::max(peakSpeed_, speed_);
}

std::optional<MotionProfile> MotionProfile::Blend(double distance, double speed, double acceleration, double jerk,
                                                  double workSpeed, double endSpeed, const RampShape& shape) {
  if (std::isnan(distance) || distance < 0.0 || !std::isfinite(speed) || speed < 0.0 || !std::isfinite(acceleration) ||
      !std::isfinite(jerk) || !(jerk > 0.0) || !std::isfinite(workSpeed) || !(workSpeed > 0.0) ||
      !std::isfinite(endSpeed)) {
    return std::nullopt;
  }
  MotionProfile profile;
  profile.speed_ = speed;
  profile.peakSpeed_ = speed;
  // The acceleration under way returns to 0 first.
  if (acceleration != 0.0) {
    const double sign = acceleration > 0.0 ? 1.0 : -1.0;
    profile.Add(std::fabs(acceleration) / jerk, acceleration, -sign * jerk, acceleration > 0.0 ? 1 : 3);
    if (profile.speed_ < 0.0) return std::nullopt;
  }
  const double from = profile.speed_;
  const auto rampTime = [&](double a, double b) {
    return a == b ? 0.0 : JerkRampTime(std::fabs(b - a), RateOf(b > a ? shape.acceleration : shape.deceleration), jerk);
  };
  if (std::isinf(distance)) {
    profile.AddJerkRamp(workSpeed, RateOf(workSpeed > from ? shape.acceleration : shape.deceleration), jerk);
    profile.segments_.push_back({profile.duration_, kEndless, profile.distance_, workSpeed, 0.0, 0.0, 2});
    profile.duration_ = kEndless;
    profile.distance_ = kEndless;
    return profile;
  }
  const double lead = profile.distance_;
  const double end = std::clamp(endSpeed, 0.0, workSpeed);
  // Distance from here to the end at a peak of `peak`: the blend's speed
  // change and the shape's ramp down to the end speed.
  const auto needed = [&](double peak) {
    return lead + (from + peak) / 2.0 * rampTime(from, peak) + RampDistance(peak, std::min(end, peak), shape);
  };
  double peak = workSpeed;
  if (needed(peak) > distance) {
    double low = std::max(from, end);
    if (peak <= low || needed(low) > distance) return std::nullopt;
    double high = peak;
    for (int i = 0; i < kSearchSteps; ++i) {
      const double middle = (low + high) / 2.0;
      (needed(middle) <= distance ? low : high) = middle;
    }
    peak = low;
  }
  profile.AddJerkRamp(peak, RateOf(peak > from ? shape.acceleration : shape.deceleration), jerk);
  const double left = distance - needed(peak);
  if (peak > 0.0 && left > 0.0) profile.AddCruise(left / peak);
  profile.AddRamp(std::min(end, peak), shape);
  profile.distance_ = distance;
  return profile;
}

}  // namespace sim::motion
