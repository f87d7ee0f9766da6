// What the axis engine watches while a move runs: the in-position window,
// the external stop input and the software limits (see AxisSupervision.h).

#include <cmath>
#include <limits>

#include "motion/AxisMotion.h"

namespace sim::motion {

namespace {

// Turns a window width into a count: the sign is dropped, the result is rounded and it is capped
// at the largest 32-bit value, so -12.6 gives 13 and 3e9 gives 2147483647. The cap comes before
// the narrowing cast, which could not hold a larger number; a NaN or infinity gives 0.
std::int32_t WholeCounts(double value) {
  constexpr double kLimit = std::numeric_limits<std::int32_t>::max();
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::llround(std::fmin(std::fabs(value), kLimit)));
}

// The last whole count short of `limit` coming from the other side.
double Inside(double limit, int direction) { return direction > 0 ? std::floor(limit) : std::ceil(limit); }

}  // namespace

void AxisMotion::SetInPositionRange(bool enabled, double range) {
  InPositionCheck& check = supervision_.inPosition;
  check.enabled = enabled;
  check.range = range;
  check.rangeCounts = WholeCounts(range * unitDistance_);
}

// The reverse conversion: 50 counts at a unit distance of 100 give a range of 0.5. With a unit
// distance of 0 there is nothing to divide by, so the range takes the count itself.
void AxisMotion::SetInPositionCounts(bool enabled, std::int32_t counts) {
  InPositionCheck& check = supervision_.inPosition;
  check.enabled = enabled;
  check.rangeCounts = counts;
  check.range = unitDistance_ != 0.0 ? counts / unitDistance_ : counts;
}

// Clears what the last move left behind. It has to run before the limit checks of a new move,
// since those store the end state and cut position that this would wipe.
void AxisMotion::ResetMoveSupervision() {
  endState_.reset();
  limitCut_.reset();
  externalHandled_ = false;
}

double AxisMotion::LimitCount(int direction) const {
  const SoftLimits& limits = supervision_.limits;
  return (direction > 0 ? limits.positive : limits.negative) * unitDistance_;
}

// Fits a move's target to the software limit in its direction. With a limit at 100.5 counts, a
// move from 20 to 150 is given 100 as its last whole count; a start from 100 or beyond is refused.
// The target is changed only for the decelerating stop.
Refusal AxisMotion::LimitTarget(double start, double& target) {
  if (!supervision_.limits.enabled || target == start) return Refusal::None;
  const int direction = target > start ? 1 : -1;
  const double limit = LimitCount(direction);
  if (!std::isfinite(limit)) return Refusal::None;
  const double inside = Inside(limit, direction);
  // Multiplying by the direction turns the distance positive when it lies beyond the limit, so one
  // comparison serves both ways.
  if ((target - inside) * direction <= 0.0) return Refusal::None;
  if ((start - inside) * direction >= 0.0) return Refusal::AtSoftLimit;
  if (supervision_.limits.decelerate) {
    target = inside;  // the profile slows down onto the limit
    endState_ = kStateSoftLimit;
  } else {
    // The target stays beyond the limit here, so the profile keeps its speed until CutAtLimit ends
    // the move.
    limitCut_ = inside;
  }
  return Refusal::None;
}

// A velocity move has no target to shorten. For the decelerating stop nothing is stored here,
// because Supervise works out each cycle when to brake.
Refusal AxisMotion::CheckVelocityLimit(int direction) {
  if (!supervision_.limits.enabled) return Refusal::None;
  const double limit = LimitCount(direction);
  if (!std::isfinite(limit)) return Refusal::None;
  const double inside = Inside(limit, direction);
  if ((std::round(position_) - inside) * direction >= 0.0) return Refusal::AtSoftLimit;
  if (!supervision_.limits.decelerate) limitCut_ = inside;
  return Refusal::None;
}

bool AxisMotion::CutAtLimit() {
  if (!limitCut_ || (position_ - *limitCut_) * direction_ < 0.0) return false;
  // A cycle can carry the axis past the cut, say to -103 with the cut at -100 while moving down,
  // so the position is set back onto it.
  position_ = *limitCut_;
  speed_ = 0.0;
  EndMove(kStateSoftLimit);
  return true;
}

// Brakes with the axis's own pattern and reports the given state once stopped. A standing axis has
// no ramp to run, so its move ends at once.
void AxisMotion::StopSlowly(std::optional<std::int16_t> endState) {
  if (speed_ == 0.0) {
    EndMove(endState);
    return;
  }
  homing_ = HomingRun{};
  homingFlags_ &= static_cast<std::uint16_t>(~(kFlagHoming | kFlagHomeFound));
  const CountPattern pattern = CountPatternOf(settings_.pattern, settings_, unitSpeed_);
  Begin(Activity::Stopping, MotionProfile::Stop(speed_, pattern.shape), direction_);
  endState_ = endState;
}

void AxisMotion::Supervise(double period) {
  // Homing and stopping moves are left alone, so a stop begun below is not started again in the
  // next cycle.
  if (activity_ != Activity::PointToPoint && activity_ != Activity::Velocity) return;

  const ExternalStop& stop = supervision_.externalStop;
  if (stop.enabled && !externalHandled_) {
    if (stop.offsetMode == kOffsetModeTravel) {
      // Travel mode needs the input to change to active during the move; one that was already
      // active triggers nothing. The handled flag then keeps a second change from moving the goal
      // again.
      if (externalInput_ && !externalInputBefore_) {
        externalHandled_ = true;
        const double offset =
            stop.form == 0 ? std::fabs(static_cast<double>(stop.integerValue)) : std::fabs(stop.floatValue * unitDistance_);
        const double goal = std::round(position_ + direction_ * offset);
        if (!std::isfinite(goal) || !HeadFor(goal, 0.0)) StopSlowly(std::nullopt);
        return;
      }
    } else if (externalInput_) {
      externalHandled_ = true;
      StopSlowly(kStateExternalStop);
      return;
    }
  }

  // A velocity move slows down onto a software limit in time.
  const SoftLimits& limits = supervision_.limits;
  if (activity_ == Activity::Velocity && limits.enabled && limits.decelerate) {
    const double limit = LimitCount(direction_);
    if (!std::isfinite(limit)) return;
    const double inside = Inside(limit, direction_);
    const double remaining = (inside - position_) * direction_;
    const double braking = MotionProfile::RampDistance(speed_, 0.0, movePattern_.shape);
    // One cycle's travel is added because waiting another cycle uses it up. At 1000 counts/s,
    // 10000 counts/s² on a straight ramp and a 1 ms period, braking needs 50 counts, so it starts
    // once 51 or fewer remain.
    if (remaining > braking + speed_ * period) return;
    if (HeadFor(inside, 0.0)) {
      endState_ = kStateSoftLimit;
    } else {
      limitCut_ = inside;  // too late to slow down: it stops on the limit
    }
  }
}

}  // namespace sim::motion
