#include "motion/MotionProfile.h"

#include <algorithm>
#include <cmath>

namespace sim::motion {

namespace {

// A rate that changes the speed at once, in the caller's units per second.
constexpr double kInstantRate = 1e12;
constexpr int kSearchSteps = 100;

double RateOf(double rate) { return std::isfinite(rate) && rate > 0.0 ? std::min(rate, kInstantRate) : kInstantRate; }
double ShareOf(const RampShape& shape) {
  return std::isfinite(shape.jerkShare) ? std::clamp(shape.jerkShare, 0.0, 1.0) : 0.0;
}
// The rate a straight ramp would need to change the speed as fast on average.
double EffectiveRate(double rate, const RampShape& shape) { return RateOf(rate) * (1.0 - ShareOf(shape) / 2.0); }

RampShape Scaled(const RampShape& shape, double factor) {
  return {RateOf(shape.acceleration) * factor, RateOf(shape.deceleration) * factor, shape.jerkShare};
}

// Distance needed to get from start and end speed (each at most `peak`) up
// to `peak` and down again.
double PeakDistance(double peak, double startSpeed, double endSpeed, const RampShape& shape) {
  return MotionProfile::RampDistance(std::min(startSpeed, peak), peak, shape) +
         MotionProfile::RampDistance(peak, std::min(endSpeed, peak), shape);
}

// The highest peak speed that fits `distance`.
double HighestPeak(double distance, double startSpeed, double endSpeed, const RampShape& shape) {
  double high = std::max({startSpeed, endSpeed, 1.0});
  for (int i = 0; i < 2000 && PeakDistance(high, startSpeed, endSpeed, shape) <= distance; ++i) high *= 2.0;
  double low = 0.0;
  for (int i = 0; i < kSearchSteps; ++i) {
    const double middle = (low + high) / 2.0;
    (PeakDistance(middle, startSpeed, endSpeed, shape) <= distance ? low : high) = middle;
  }
  return low;
}

// Time to travel `distance` with peak speed `peak`; nothing when it does not fit.
std::optional<double> TravelTime(double peak, double distance, double startSpeed, double endSpeed,
                                 const RampShape& shape) {
  if (!(peak > 0.0)) return std::nullopt;
  const double start = std::min(startSpeed, peak);
  const double end = std::min(endSpeed, peak);
  const double ramps = MotionProfile::RampDistance(start, peak, shape) + MotionProfile::RampDistance(peak, end, shape);
  if (ramps > distance * (1.0 + 1e-12)) return std::nullopt;
  return MotionProfile::RampTime(start, peak, shape) + MotionProfile::RampTime(peak, end, shape) +
         std::max(0.0, distance - ramps) / peak;
}

}  // namespace

double MotionProfile::RampTime(double from, double to, const RampShape& shape) {
  if (to == from) return 0.0;
  const double rate = EffectiveRate(to > from ? shape.acceleration : shape.deceleration, shape);
  return std::fabs(to - from) / rate;
}

double MotionProfile::RampDistance(double from, double to, const RampShape& shape) {
  return (from + to) / 2.0 * RampTime(from, to, shape);
}

void MotionProfile::Add(double duration, double acceleration, double jerk, int phase) {
  if (!(duration > 0.0)) return;
  segments_.push_back({duration_, duration, distance_, speed_, acceleration, jerk, phase});
  if (std::isinf(duration)) {
    duration_ = kEndless;
    return;
  }
  distance_ += speed_ * duration + acceleration * duration * duration / 2.0 + jerk * duration * duration * duration / 6.0;
  speed_ += acceleration * duration + jerk * duration * duration / 2.0;
  duration_ += duration;
  peakSpeed_ = std::max(peakSpeed_, speed_);
}

void MotionProfile::AddRamp(double to, const RampShape& shape) {
  const double from = speed_;
  if (to == from) return;
  const bool up = to > from;
  const double rate = RateOf(up ? shape.acceleration : shape.deceleration);
  const double sign = up ? 1.0 : -1.0;
  const int phase = up ? 1 : 3;
  const double share = ShareOf(shape);
  const double time = RampTime(from, to, shape);
  if (share == 0.0) {
    Add(time, sign * rate, 0.0, phase);
  } else {
    const double jerkTime = share * time / 2.0;
    const double jerk = rate / jerkTime;
    Add(jerkTime, 0.0, sign * jerk, phase);
    Add(time - 2.0 * jerkTime, sign * rate, 0.0, phase);
    Add(jerkTime, sign * rate, -sign * jerk, phase);
  }
  speed_ = to;  // exactly, whatever rounding the segments left
  peakSpeed_ = std::max(peakSpeed_, speed_);
}

void MotionProfile::AddCruise(double duration) { Add(duration, 0.0, 0.0, 2); }

std::optional<MotionProfile> MotionProfile::ToDistance(double distance, double startSpeed, double workSpeed,
                                                       double endSpeed, const RampShape& shape,
                                                       bool startSpeedIsCurrent) {
  if (!std::isfinite(distance) || distance < 0.0 || !std::isfinite(workSpeed) || !(workSpeed > 0.0) ||
      !std::isfinite(startSpeed) || !std::isfinite(endSpeed)) {
    return std::nullopt;
  }
  const double start = std::max(0.0, startSpeedIsCurrent ? startSpeed : std::min(startSpeed, workSpeed));
  const double end = std::clamp(endSpeed, 0.0, workSpeed);
  MotionProfile profile;
  profile.speed_ = start;
  profile.peakSpeed_ = start;
  const double full = RampDistance(start, workSpeed, shape) + RampDistance(workSpeed, end, shape);
  if (full <= distance) {
    profile.AddRamp(workSpeed, shape);
    profile.AddCruise((distance - full) / workSpeed);
    profile.AddRamp(end, shape);
  } else if (start > workSpeed) {
    return std::nullopt;  // cannot slow down to the work speed and the end in time
  } else {
    const double accel = EffectiveRate(shape.acceleration, shape);
    const double decel = EffectiveRate(shape.deceleration, shape);
    const double peak = std::sqrt((2.0 * distance * accel * decel + start * start * decel + end * end * accel) /
                                  (accel + decel));
    if (peak < std::max(start, end) * (1.0 - 1e-12)) return std::nullopt;
    profile.AddRamp(std::max({peak, start, end}), shape);
    profile.AddRamp(end, shape);
  }
  profile.distance_ = distance;
  return profile;
}

std::optional<MotionProfile> MotionProfile::ToDistanceInTime(double distance, double duration, double startSpeed,
                                                             double endSpeed, const RampShape& shape) {
  if (!std::isfinite(distance) || distance < 0.0 || !std::isfinite(duration) || !(duration > 0.0)) {
    return std::nullopt;
  }
  startSpeed = std::isfinite(startSpeed) ? std::max(0.0, startSpeed) : 0.0;
  endSpeed = std::isfinite(endSpeed) ? std::max(0.0, endSpeed) : 0.0;
  if (distance == 0.0) {
    MotionProfile profile;
    profile.AddCruise(duration);  // standing still for the time
    return profile;
  }
  const auto fastest = [&](const RampShape& rates) {
    const double peak = HighestPeak(distance, startSpeed, endSpeed, rates);
    return std::pair{peak, TravelTime(peak, distance, startSpeed, endSpeed, rates).value_or(kEndless)};
  };

  RampShape rates = Scaled(shape, 1.0);
  const auto first = fastest(rates);
  double peak = first.first;
  if (first.second > duration) {
    // Raise both rates by one factor until the time can be made.
    double low = 1.0;
    double high = 2.0;
    for (int i = 0; i < 200 && fastest(Scaled(shape, high)).second > duration; ++i) high *= 2.0;
    for (int i = 0; i < kSearchSteps; ++i) {
      const double middle = (low + high) / 2.0;
      (fastest(Scaled(shape, middle)).second > duration ? low : high) = middle;
    }
    rates = Scaled(shape, high);
    peak = fastest(rates).first;
  } else {
    // The slower the peak, the longer the travel: find the peak that takes `duration`.
    double low = 0.0;
    double high = peak;
    for (int i = 0; i < kSearchSteps; ++i) {
      const double middle = (low + high) / 2.0;
      const auto time = TravelTime(middle, distance, startSpeed, endSpeed, rates);
      (time && *time <= duration ? high : low) = middle;
    }
    peak = high;
  }
  return ToDistance(distance, std::min(startSpeed, peak), peak, std::min(endSpeed, peak), rates);
}

MotionProfile MotionProfile::Endless(double startSpeed, double speed, const RampShape& shape) {
  MotionProfile profile;
  profile.speed_ = std::isfinite(startSpeed) ? std::clamp(startSpeed, 0.0, speed) : 0.0;
  profile.peakSpeed_ = profile.speed_;
  profile.AddRamp(speed, shape);
  profile.segments_.push_back({profile.duration_, kEndless, profile.distance_, speed, 0.0, 0.0, 2});
  profile.duration_ = kEndless;
  profile.distance_ = kEndless;
  return profile;
}

MotionProfile MotionProfile::Stop(double speed, const RampShape& shape) {
  MotionProfile profile;
  profile.speed_ = std::isfinite(speed) ? std::max(0.0, speed) : 0.0;
  profile.peakSpeed_ = profile.speed_;
  profile.AddRamp(0.0, shape);
  return profile;
}

ProfilePoint MotionProfile::At(double time) const {
  if (segments_.empty() || time >= duration_) return {distance_, 0.0, 0.0, 0};
  if (time < 0.0) time = 0.0;
  const auto later = std::upper_bound(segments_.begin(), segments_.end(), time,
                                      [](double t, const Segment& segment) { return t < segment.start; });
  const Segment& segment = *(later == segments_.begin() ? later : later - 1);
  const double t = time - segment.start;
  ProfilePoint point;
  point.distance = segment.distance + segment.speed * t + segment.acceleration * t * t / 2.0 +
                   segment.jerk * t * t * t / 6.0;
  point.speed = segment.speed + segment.acceleration * t + segment.jerk * t * t / 2.0;
  point.acceleration = segment.acceleration + segment.jerk * t;
  point.phase = segment.phase;
  if (std::isfinite(distance_)) point.distance = std::min(point.distance, distance_);
  return point;
}

}  // namespace sim::motion
