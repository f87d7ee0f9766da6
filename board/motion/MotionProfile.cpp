/*
 * Builds speed profiles over time as runs of constant-jerk segments and evaluates them at a given
 * moment. The builders put a profile together in order, ramp, cruise, ramp, each piece starting
 * from the distance, speed and time the previous one left in the object, and At later finds the
 * segment for a time and integrates within it. Plain ramps shaped only by a jerk share have closed
 * formulas; ramps with corner jerks, a secondary rate zone or a minimum time go through a RampPlan
 * instead. Fitting a distance or a duration is solved by formula where one exists and by bisection
 * elsewhere, and a request that cannot be met gives nothing.
 */
#include "motion/MotionProfile.h"

#include <algorithm>
#include <cmath>

namespace sim::motion {

namespace {

// A rate that changes the speed at once, in the caller's units per second.
constexpr double kInstantRate = 1e12;
// Halvings per bisection. A double has 53 significant bits, so 100 halvings usually narrow the
// bracket to neighbouring values; a fixed count also ends the loop without a tolerance.
constexpr int kSearchSteps = 100;

// A zero, negative, NaN or infinite rate counts as instant, so callers can divide by the result
// without a check.
double RateOf(double rate) { return std::isfinite(rate) && rate > 0.0 ? std::min(rate, kInstantRate) : kInstantRate; }
double ShareOf(const RampShape& shape) {
  return std::isfinite(shape.jerkShare) ? std::clamp(shape.jerkShare, 0.0, 1.0) : 0.0;
}
// The rate a straight ramp would need to change the speed as fast on average.
double EffectiveRate(double rate, const RampShape& shape) { return RateOf(rate) * (1.0 - ShareOf(shape) / 2.0); }

// The shape with every rate and jerk raised by `factor` and its minimum
// times shortened by it.
RampShape Scaled(const RampShape& shape, double factor) {
  // Jerks grow by the plain factor, not its square, so with corner jerks a ramp does not simply
  // shrink in time by the factor. A factor of 1 leaves the shape as it is except that both main
  // rates go through RateOf, which ToDistanceInTime uses to get usable numbers before it applies
  // its limits.
  RampShape scaled = shape;
  scaled.acceleration = RateOf(shape.acceleration) * factor;
  scaled.deceleration = RateOf(shape.deceleration) * factor;
  for (double& jerk : scaled.jerks) jerk *= factor;
  scaled.secondaryAcceleration.rate *= factor;
  scaled.secondaryDeceleration.rate *= factor;
  scaled.minAccelerationTime /= factor;
  scaled.minDecelerationTime /= factor;
  return scaled;
}

// --- Ramps of the general shape: pieces of constant jerk.
struct RampPiece {
  double duration;
  double acceleration;  // at the piece's start
  double jerk;
};
// The pieces of one ramp in time order. PlanRamp yields at most four: three for a ramp in one
// part, or two for each part when it is split at a zone's switch speed. Add drops pieces without a
// positive duration, so they neither take a slot nor reach later divisions.
struct RampPlan {
  std::array<RampPiece, 6> pieces{};
  int count = 0;
  double time = 0.0;
  void Add(double duration, double acceleration, double jerk) {
    if (!(duration > 0.0)) return;
    pieces[static_cast<std::size_t>(count++)] = {duration, acceleration, jerk};
    time += duration;
  }
};

// A corner's jerk limit; 0 for none (the acceleration steps).
double JerkOf(double jerk) { return std::isfinite(jerk) && jerk != 0.0 ? std::fabs(jerk) : 0.0; }

// One part of a ramp: `change` (> 0) of speed at rate `rate`, the
// acceleration rising from 0 when `rise`, falling to 0 when `fall`
// (signs left to the caller).
void PlanPart(RampPlan& plan, double change, double rate, bool rise, bool fall, const RampShape& shape, bool up) {
  // By share, each rounded side takes share / 2 of the part's time and gives half the speed a
  // full-rate stretch would, hence the divisor 1 - sides * share / 4. A change of 750 at rate 1000
  // with share 0.5 and both sides rounded takes 750 / (1000 * 0.75) = 1 s: 0.25 s rising, 0.5 s at
  // the rate, 0.25 s falling.
  if (!shape.byJerks) {
    const double share = ShareOf(shape);
    const int sides = (rise ? 1 : 0) + (fall ? 1 : 0);
    if (share == 0.0 || sides == 0) {
      plan.Add(change / rate, rate, 0.0);
      return;
    }
    const double time = change / (rate * (1.0 - sides * share / 4.0));
    const double jerkTime = share * time / 2.0;
    if (rise) plan.Add(jerkTime, 0.0, rate / jerkTime);
    plan.Add(time - sides * jerkTime, rate, 0.0);
    if (fall) plan.Add(jerkTime, rate, -rate / jerkTime);
    return;
  }
  // The jerks are indexed by corner: 0 and 1 are the start and end of speeding up, 2 and 3 those
  // of slowing down. A corner without a jerk limit takes no time, and the acceleration steps
  // there.
  const double riseJerk = rise ? JerkOf(shape.jerks[up ? 0 : 2]) : 0.0;
  const double fallJerk = fall ? JerkOf(shape.jerks[up ? 1 : 3]) : 0.0;
  const double riseTime = riseJerk > 0.0 ? rate / riseJerk : 0.0;
  const double fallTime = fallJerk > 0.0 ? rate / fallJerk : 0.0;
  // The right side is the speed gained by the two corners alone. With rate 1000 and both jerks
  // 10000 each corner lasts 0.1 s, so a change of 100 just reaches the rate; a change of 25 peaks
  // at 500 with two corners of 0.05 s. Without any jerk limit the right side is 0 and this branch
  // is taken, which keeps the square root below from dividing by zero.
  if (change >= rate * (riseTime + fallTime) / 2.0) {
    if (riseTime > 0.0) plan.Add(riseTime, 0.0, riseJerk);
    plan.Add(change / rate - (riseTime + fallTime) / 2.0, rate, 0.0);
    if (fallTime > 0.0) plan.Add(fallTime, rate, -fallJerk);
    return;
  }
  // Too short to reach the rate: the acceleration peaks lower.
  const double peak = std::sqrt(2.0 * change / ((riseJerk > 0.0 ? 1.0 / riseJerk : 0.0) +
                                                (fallJerk > 0.0 ? 1.0 / fallJerk : 0.0)));
  if (riseJerk > 0.0) plan.Add(peak / riseJerk, 0.0, riseJerk);
  if (fallJerk > 0.0) plan.Add(peak / fallJerk, peak, -fallJerk);
}

// Plans the change with positive magnitudes whichever way it goes and flips the signs at the end
// for slowing down. The parts still come in time order, so a falling ramp first covers the speeds
// above the switch speed.
RampPlan PlanRamp(double from, double to, const RampShape& shape) {
  RampPlan plan;
  if (to == from) return plan;
  const bool up = to > from;
  const double rate = RateOf(up ? shape.acceleration : shape.deceleration);
  const RateZone& zone = up ? shape.secondaryAcceleration : shape.secondaryDeceleration;
  // A zone with an unknown side, a speed that is not finite or an unusable rate is ignored, and
  // the main rate holds throughout.
  const bool zoned = (zone.side == kZoneAbove || zone.side == kZoneBelow) && std::isfinite(zone.speed) && std::isfinite(zone.rate) && zone.rate > 0.0;
  const double low = std::min(from, to);
  const double high = std::max(from, to);
  // The rate of a part between speeds `a` and `b` (a < b).
  const auto rateBetween = [&](double a, double b) {
    if (!zoned) return rate;
    const bool inZone = zone.side == kZoneAbove ? a >= zone.speed : b <= zone.speed;
    return inZone ? RateOf(zone.rate) : rate;
  };
  // Both comparisons are strict, so neither part is empty; a ramp that merely touches the switch
  // speed stays in one part. From 0 to 1000 at rate 1000 with a zone above 600 at rate 500 and no
  // rounding, the parts take 0.6 s and 0.8 s.
  if (zoned && low < zone.speed && zone.speed < high) {
    // Two parts meeting at the switch speed: the acceleration steps there.
    PlanPart(plan, std::fabs(zone.speed - from), up ? rateBetween(low, zone.speed) : rateBetween(zone.speed, high),
             true, false, shape, up);
    PlanPart(plan, std::fabs(to - zone.speed), up ? rateBetween(zone.speed, high) : rateBetween(low, zone.speed),
             false, true, shape, up);
  } else {
    PlanPart(plan, high - low, rateBetween(low, high), true, true, shape, up);
  }
  const double minimum = up ? shape.minAccelerationTime : shape.minDecelerationTime;
  // The minimum can lengthen a ramp but not shorten it, and it applies only to speed changes
  // larger than minTimeSpeed.
  if (std::isfinite(minimum) && minimum > plan.time && plan.time > 0.0 && high - low > std::fabs(shape.minTimeSpeed)) {
    // Stretched in time: the same ramp, slower.
    const double factor = minimum / plan.time;
    // Dividing acceleration by the factor and jerk by its square keeps each piece's speed change
    // while its time grows. A ramp of 0.2 s with a minimum of 0.5 s has factor 2.5, so its jerk is
    // divided by 6.25.
    for (int i = 0; i < plan.count; ++i) {
      RampPiece& piece = plan.pieces[static_cast<std::size_t>(i)];
      piece.duration *= factor;
      piece.acceleration /= factor;
      piece.jerk /= factor * factor;
    }
    plan.time = minimum;
  }
  if (!up) {
    for (int i = 0; i < plan.count; ++i) {
      plan.pieces[static_cast<std::size_t>(i)].acceleration *= -1.0;
      plan.pieces[static_cast<std::size_t>(i)].jerk *= -1.0;
    }
  }
  return plan;
}

double PlanDistance(const RampPlan& plan, double from) {
  double distance = 0.0;
  double speed = from;
  for (int i = 0; i < plan.count; ++i) {
    const RampPiece& piece = plan.pieces[static_cast<std::size_t>(i)];
    const double t = piece.duration;
    // The distance has to be added before the speed is updated, since it needs the speed at the
    // piece's start.
    distance += speed * t + piece.acceleration * t * t / 2.0 + piece.jerk * t * t * t / 6.0;
    speed += piece.acceleration * t + piece.jerk * t * t / 2.0;
  }
  return distance;
}

// Distance needed to get from start and end speed (each at most `peak`) up
// to `peak` and down again.
double PeakDistance(double peak, double startSpeed, double endSpeed, const RampShape& shape) {
  // A start or end speed above the peak is lowered to it and then adds no ramp, so the search can
  // also try peaks below those speeds.
  return MotionProfile::RampDistance(std::min(startSpeed, peak), peak, shape) +
         MotionProfile::RampDistance(peak, std::min(endSpeed, peak), shape);
}

// The highest peak speed that fits `distance`.
double HighestPeak(double distance, double startSpeed, double endSpeed, const RampShape& shape) {
  // Doubles the upper bound until it no longer fits, then halves the bracket. The lower bound
  // moves only to peaks that fit, so the result does not overrun the distance.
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
  // The small tolerance keeps a peak that fills the distance exactly from being refused for
  // rounding; the cruise time is then held at 0 instead of turning negative.
  if (ramps > distance * (1.0 + 1e-12)) return std::nullopt;
  return MotionProfile::RampTime(start, peak, shape) + MotionProfile::RampTime(peak, end, shape) +
         std::max(0.0, distance - ramps) / peak;
}

}  // namespace

// True when a ramp is symmetric about its middle. Only then is its average speed (from + to) / 2,
// which RampDistance, AddRamp and the peak formula in ToDistance rely on; anything else has to go
// through PlanRamp.
bool RampShape::ByShareOnly() const {
  const auto zoned = [](const RateZone& zone) { return zone.side == kZoneAbove || zone.side == kZoneBelow; };
  return !byJerks && !zoned(secondaryAcceleration) && !zoned(secondaryDeceleration) && !(minAccelerationTime > 0.0) &&
         !(minDecelerationTime > 0.0);
}

double MotionProfile::RampTime(double from, double to, const RampShape& shape) {
  if (to == from) return 0.0;
  if (!shape.ByShareOnly()) return PlanRamp(from, to, shape).time;
  const double rate = EffectiveRate(to > from ? shape.acceleration : shape.deceleration, shape);
  return std::fabs(to - from) / rate;
}

double MotionProfile::RampDistance(double from, double to, const RampShape& shape) {
  if (to != from && !shape.ByShareOnly()) return PlanDistance(PlanRamp(from, to, shape), from);
  return (from + to) / 2.0 * RampTime(from, to, shape);
}

// Appends a segment that starts from the present totals, then moves the totals to its end.
// Durations that are not positive are skipped, so callers may pass an empty cruise or middle
// piece.
void MotionProfile::Add(double duration, double acceleration, double jerk, int phase) {
  if (!(duration > 0.0)) return;
  segments_.push_back({duration_, duration, distance_, speed_, acceleration, jerk, phase});
  // An endless segment has no end state to compute; the distance and speed stay those at its
  // start.
  if (std::isinf(duration)) {
    duration_ = kEndless;
    return;
  }
  distance_ += speed_ * duration + acceleration * duration * duration / 2.0 + jerk * duration * duration * duration / 6.0;
  speed_ += acceleration * duration + jerk * duration * duration / 2.0;
  duration_ += duration;
  peakSpeed_ = std::max(peakSpeed_, speed_);
}

// Ramps from the speed the profile has reached, so the order of calls decides the shape. Setting
// the exact target afterwards matters because the next ramp compares its target with this speed
// for equality; a rounding remainder would add a tiny extra ramp. Phase 1 marks speeding up and 3
// slowing down.
void MotionProfile::AddRamp(double to, const RampShape& shape) {
  const double from = speed_;
  if (to == from) return;
  const bool up = to > from;
  const double rate = RateOf(up ? shape.acceleration : shape.deceleration);
  const double sign = up ? 1.0 : -1.0;
  const int phase = up ? 1 : 3;
  if (!shape.ByShareOnly()) {
    const RampPlan plan = PlanRamp(from, to, shape);
    for (int i = 0; i < plan.count; ++i) {
      const RampPiece& piece = plan.pieces[static_cast<std::size_t>(i)];
      Add(piece.duration, piece.acceleration, piece.jerk, phase);
    }
    speed_ = to;  // exactly, whatever rounding the pieces left
    peakSpeed_ = std::max(peakSpeed_, speed_);
    return;
  }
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
  // A current speed is kept even above the work speed, and the profile then begins by slowing down
  // to it. A start speed that is only a setting is capped at the work speed.
  const double start = std::max(0.0, startSpeedIsCurrent ? startSpeed : std::min(startSpeed, workSpeed));
  const double end = std::clamp(endSpeed, 0.0, workSpeed);
  MotionProfile profile;
  profile.speed_ = start;
  profile.peakSpeed_ = start;
  // The distance both ramps take when the work speed is reached. Whatever remains is cruised; if
  // they need more than there is, a lower peak has to be found.
  const double full = RampDistance(start, workSpeed, shape) + RampDistance(workSpeed, end, shape);
  if (full <= distance) {
    profile.AddRamp(workSpeed, shape);
    profile.AddCruise((distance - full) / workSpeed);
    profile.AddRamp(end, shape);
  } else if (start > workSpeed) {
    return std::nullopt;  // cannot slow down to the work speed and the end in time
  } else if (!shape.ByShareOnly()) {
    const auto peak = PeakWithin(distance, start, workSpeed, end, shape);
    if (!peak) return std::nullopt;
    profile.AddRamp(*peak, shape);
    // What the search left of the distance goes at the peak.
    const double left = distance - RampDistance(start, *peak, shape) - RampDistance(*peak, end, shape);
    if (*peak > 0.0 && left > 0.0) profile.AddCruise(left / *peak);
    profile.AddRamp(end, shape);
  } else {
    const double accel = EffectiveRate(shape.acceleration, shape);
    const double decel = EffectiveRate(shape.deceleration, shape);
    // Solves (peak² - start²) / (2 * accel) + (peak² - end²) / (2 * decel) = distance. For
    // distance 10, both rates 1000 and standing start and end, the peak is 100 and each ramp
    // covers 5.
    const double peak = std::sqrt((2.0 * distance * accel * decel + start * start * decel + end * end * accel) /
                                  (accel + decel));
    // A peak below the start or end speed means the distance is too short even for going straight
    // from one to the other. Within the tolerance the peak is lifted to the higher of the two, so
    // no ramp runs the wrong way.
    if (peak < std::max(start, end) * (1.0 - 1e-12)) return std::nullopt;
    profile.AddRamp(std::max({peak, start, end}), shape);
    profile.AddRamp(end, shape);
  }
  // Replaces the summed distance by the requested one, so that At ends exactly on the target.
  profile.distance_ = distance;
  return profile;
}

// Finds rates and a peak speed that make the distance take `duration`, then lets ToDistance build
// the profile. Rates are raised only when the given ones are too slow; otherwise they stay and the
// peak is lowered. Limits may be infinite but not NaN, zero or negative.
std::optional<MotionProfile> MotionProfile::ToDistanceInTime(double distance, double duration, double startSpeed,
                                                             double endSpeed, const RampShape& shape,
                                                             const ProfileLimits& limits) {
  if (!std::isfinite(distance) || distance < 0.0 || !std::isfinite(duration) || !(duration > 0.0) ||
      std::isnan(limits.speed) || !(limits.speed > 0.0) || std::isnan(limits.rate) || !(limits.rate > 0.0)) {
    return std::nullopt;
  }
  startSpeed = std::isfinite(startSpeed) ? std::clamp(startSpeed, 0.0, limits.speed) : 0.0;
  endSpeed = std::isfinite(endSpeed) ? std::clamp(endSpeed, 0.0, limits.speed) : 0.0;
  if (distance == 0.0) {
    MotionProfile profile;
    profile.AddCruise(duration);  // standing still for the time
    return profile;
  }
  // The fastest travel under `rates`: the highest peak the distance and the
  // speed limit allow, and the time it takes.
  const auto fastest = [&](const RampShape& rates) {
    const double peak = std::min(HighestPeak(distance, startSpeed, endSpeed, rates), limits.speed);
    return std::pair{peak, TravelTime(peak, distance, startSpeed, endSpeed, rates).value_or(kEndless)};
  };

  RampShape rates = Scaled(shape, 1.0);
  rates.acceleration = std::min(rates.acceleration, limits.rate);
  rates.deceleration = std::min(rates.deceleration, limits.rate);
  const auto first = fastest(rates);
  double peak = first.first;
  if (first.second > duration) {
    // Raise both rates by one factor until the time can be made, the
    // higher of them up to the rate limit at most.
    const double most = limits.rate / std::max(rates.acceleration, rates.deceleration);
    double low = 1.0;
    double high = std::min(2.0, most);
    for (int i = 0; i < 200 && high < most && fastest(Scaled(rates, high)).second > duration; ++i) {
      high = std::min(high * 2.0, most);
    }
    // The bracket is as wide as the limit allows by now, so if its upper end is still too slow the
    // time cannot be made.
    if (fastest(Scaled(rates, high)).second > duration) return std::nullopt;
    for (int i = 0; i < kSearchSteps; ++i) {
      const double middle = (low + high) / 2.0;
      (fastest(Scaled(rates, middle)).second > duration ? low : high) = middle;
    }
    // The upper end is the side known to make the time; the lower one may still be too slow.
    rates = Scaled(rates, high);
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
  // The peak found becomes the work speed. Start and end speeds above it are lowered to it, as the
  // search assumed, so the profile may begin slower than the start speed asked for.
  return ToDistance(distance, std::min(startSpeed, peak), peak, std::min(endSpeed, peak), rates);
}

// Ramps to `speed` and holds it without end. The speed must not be negative, as it is the upper
// bound of the clamp; a higher start speed is lowered to it.
MotionProfile MotionProfile::Endless(double startSpeed, double speed, const RampShape& shape) {
  MotionProfile profile;
  profile.speed_ = std::isfinite(startSpeed) ? std::clamp(startSpeed, 0.0, speed) : 0.0;
  profile.peakSpeed_ = profile.speed_;
  profile.AddRamp(speed, shape);
  profile.segments_.push_back({profile.duration_, kEndless, profile.distance_, speed, 0.0, 0.0, 2});
  profile.duration_ = kEndless;
  // An infinite end distance switches off the cap in At, which would otherwise hold the position
  // at the end of the ramp.
  profile.distance_ = kEndless;
  return profile;
}

std::optional<double> MotionProfile::PeakWithin(double distance, double start, double work, double end,
                                                const RampShape& shape) {
  // The peak cannot lie below the start or end speed, so if even the higher of them does not fit
  // there is no solution. The caller has already found the work speed too fast, which makes it the
  // upper bound.
  double low = std::max(start, end);
  if (PeakDistance(low, start, end, shape) > distance * (1.0 + 1e-12)) return std::nullopt;
  double high = work;
  for (int i = 0; i < kSearchSteps; ++i) {
    const double middle = (low + high) / 2.0;
    (PeakDistance(middle, start, end, shape) <= distance ? low : high) = middle;
  }
  return low;
}

// Extends a finished profile at its end speed, and does nothing when it ends at standstill or is
// endless. An end speed of 10 and a distance of 5 add 0.5 s.
void MotionProfile::CreepAtEnd(double distance) {
  if (!(distance > 0.0) || !(speed_ > 0.0) || std::isinf(duration_)) return;
  const double total = distance_ + distance;
  AddCruise(distance / speed_);
  distance_ = total;
}

// The end distance is the sum over the ramp, so it gives how far the stop travels. A negative
// speed or one that is not finite counts as standing still and gives an empty profile.
MotionProfile MotionProfile::Stop(double speed, const RampShape& shape) {
  MotionProfile profile;
  profile.speed_ = std::isfinite(speed) ? std::max(0.0, speed) : 0.0;
  profile.peakSpeed_ = profile.speed_;
  profile.AddRamp(0.0, shape);
  return profile;
}

ProfilePoint MotionProfile::At(double time) const {
  // From the end onward the point rests on the end distance with speed 0 and phase 0, even when
  // the profile ends at a speed above 0. An empty profile is treated the same way.
  if (segments_.empty() || time >= duration_) return {distance_, 0.0, 0.0, 0};
  if (time < 0.0) time = 0.0;
  // Finds the first segment starting after `time`; the one before it is in effect. Exactly on a
  // boundary the later segment counts.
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
  // Rounding in the last segment must not carry the position past the end distance.
  if (std::isfinite(distance_)) point.distance = std::min(point.distance, distance_);
  return point;
}

}  // namespace sim::motion
