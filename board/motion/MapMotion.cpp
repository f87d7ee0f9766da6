/*
 * Moves a group of axes together along one path. A speed profile over the path's length gives the
 * distance reached, the geometry turns that into a point in user units, and each axis receives its
 * coordinate in counts. Start checks everything before it takes the axes over; Advance then drives
 * them once per cycle until EndAll lets them go. Speed changes lay a new profile from the distance
 * and speed reached, and OverrideVia lays a new path as well. A path that ends before its last
 * point is kept so that ResumePath can take it up.
 */
#include "motion/MapMotion.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "motion/AxisSettings.h"

namespace sim::motion {

namespace {

// Times within this of a profile's end count as the end (rounding of the
// cycle clock).
constexpr double kTimeSlack = 1e-9;
// A path distance within this share of the path's length of a trigger's
// distance has reached it (the pieces' lengths sum with rounding).
constexpr double kDistanceSlack = 1e-9;

// Counts per user unit. A zero or non-finite unit counts as 1, which keeps the divisions by it
// finite.
double UnitOf(const AxisMotion& axis) {
  const double unit = axis.UnitDistance();
  return std::isfinite(unit) && unit != 0.0 ? unit : 1.0;
}

double JerkShareOf(std::uint16_t mode, float jerkRatio) {
  switch (mode) {
    case kSpeedModeSCurve:
      return std::isfinite(jerkRatio) ? std::clamp(static_cast<double>(jerkRatio), 0.0, 1.0) : 0.0;
    case kSpeedModeFullSCurve:
      return 1.0;
    default:
      return 0.0;
  }
}

}  // namespace

// The order of the axes matters: the first one takes the first coordinate of each path point, and
// so on. A refused list leaves the earlier group in place.
bool MapMotion::Assign(std::span<const int> axes) {
  if (running_ || axes.size() < static_cast<std::size_t>(kMinAxes) || axes.size() > static_cast<std::size_t>(kMaxAxes)) {
    return false;
  }
  for (std::size_t i = 0; i < axes.size(); ++i) {
    if (std::find(axes.begin(), axes.begin() + static_cast<std::ptrdiff_t>(i), axes[i]) !=
        axes.begin() + static_cast<std::ptrdiff_t>(i)) {
      return false;  // an axis may appear once
    }
  }
  std::copy(axes.begin(), axes.end(), axes_.begin());
  axisCount_ = static_cast<int>(axes.size());
  return true;
}

// The cut path goes with the group, since its coordinates belong to these axes. A running map
// keeps both.
void MapMotion::Release() {
  if (running_) return;
  axisCount_ = 0;
  cut_.reset();
}

std::optional<PathPoint> MapMotion::CurrentPoint(AxisSource& axes) const {
  PathPoint point{};
  for (int i = 0; i < axisCount_; ++i) {
    const AxisMotion* axis = axes.MotionOf(axes_[static_cast<std::size_t>(i)]);
    if (axis == nullptr) return std::nullopt;
    // Rounded to whole counts first: 1000.4 counts at 100 counts per unit give 10.0 units.
    point[static_cast<std::size_t>(i)] = std::round(axis->CommandPosition()) / UnitOf(*axis);
  }
  return point;
}

// Turns the set speeds into speeds along the path. Except for the vector kind they are meant for
// the master axis and are scaled by path length over master travel: with a length of 50 and a
// master travel of 40 the factor is 1.25, so a work speed of 100 becomes 125 along the path.
// Returns nothing when the resulting pattern cannot be run.
std::optional<MapMotion::PathPattern> MapMotion::PatternAlong(AxisSource& axes, const PathGeometry& path,
                                                              const PathSpeedOverride& speed) const {
  // The master axis: the largest travel by weight.
  int master = 0;
  // Below any weighted travel, so the first axis is master even when all weights are zero; on a
  // tie the earlier axis stays.
  double best = -1.0;
  for (int i = 0; i < axisCount_ && i < path.Axes(); ++i) {
    const double weight = std::isfinite(weights_[static_cast<std::size_t>(i)]) ? std::fabs(weights_[static_cast<std::size_t>(i)]) : 0.0;
    const double weighted = path.AxisTravel(i) * weight;
    if (weighted > best) {
      best = weighted;
      master = i;
    }
  }
  const double masterTravel = path.AxisTravel(master);
  const double factor =
      pattern_.kind != kSpeedKindVector && masterTravel > 0.0 && path.Length() > 0.0 ? path.Length() / masterTravel : 1.0;

  PathPattern result;
  double acceleration = std::fabs(pattern_.acceleration);
  double deceleration = std::fabs(pattern_.deceleration);
  result.startSpeed = pattern_.startSpeed;
  result.endSpeed = pattern_.endSpeed;
  result.workSpeed = pattern_.workSpeed;
  if (pattern_.kind == kSpeedKindMasterRatio) {
    const AxisMotion* axis = master < axisCount_ ? axes.MotionOf(axes_[static_cast<std::size_t>(master)]) : nullptr;
    if (axis == nullptr) return std::nullopt;
    // The master's own pattern in its user units, times the ratio.
    const CountPattern own = CountPatternOf(axis->Settings().pattern, axis->Settings(), 1.0);
    // For this kind the work speed setting is read as the ratio: 0.5 runs the path at half the
    // master's own speeds and accelerations.
    const double ratio = std::fabs(pattern_.workSpeed);
    result.startSpeed = own.startSpeed * ratio;
    result.endSpeed = own.endSpeed * ratio;
    result.workSpeed = own.workSpeed * ratio;
    acceleration = own.shape.acceleration * ratio;
    deceleration = own.shape.deceleration * ratio;
  }
  // Overrides come before the factor, so they are scaled like the set speeds. Zero leaves the
  // setting in force, and the one acceleration serves both ramps.
  if (speed.workSpeed > 0.0) result.workSpeed = speed.workSpeed;
  if (speed.acceleration > 0.0) acceleration = deceleration = speed.acceleration;
  result.startSpeed *= factor;
  result.endSpeed *= factor;
  result.workSpeed *= factor;
  result.shape.acceleration = acceleration * factor;
  result.shape.deceleration = deceleration * factor;
  result.shape.jerkShare = JerkShareOf(pattern_.mode, jerkRatio_);
  const auto finiteSpeed = [](double value) { return std::isfinite(value) && value >= 0.0; };
  // Start and end speed may be zero, the work speed may not. The tests are written so that NaN
  // fails them.
  if (!(result.workSpeed > 0.0) || !finiteSpeed(result.workSpeed) || !finiteSpeed(result.startSpeed) ||
      !finiteSpeed(result.endSpeed) || !std::isfinite(result.shape.acceleration) ||
      !std::isfinite(result.shape.deceleration)) {
    return std::nullopt;
  }
  return result;
}

// All refusals come before the first BeginPath, so a refused start leaves the axes and a kept cut
// path untouched.
Refusal MapMotion::Start(AxisSource& axes, PathGeometry path, const PathSpeedOverride& speed) {
  if (running_) return Refusal::Busy;
  if (axisCount_ < kMinAxes || path.Axes() != axisCount_) return Refusal::BadValue;
  for (int i = 0; i < axisCount_; ++i) {
    const AxisMotion* axis = axes.MotionOf(axes_[static_cast<std::size_t>(i)]);
    if (axis == nullptr) return Refusal::BadValue;
    if (const Refusal refusal = axis->CanFollowPath(); refusal != Refusal::None) return refusal;
  }
  const auto pattern = PatternAlong(axes, path, speed);
  if (!pattern) return Refusal::BadValue;
  auto profile = MotionProfile::ToDistance(path.Length(), pattern->startSpeed, pattern->workSpeed,
                                           pattern->endSpeed, pattern->shape);
  // Start and end speeds that do not fit a short path are dropped.
  if (!profile) profile = MotionProfile::ToDistance(path.Length(), 0.0, pattern->workSpeed, 0.0, pattern->shape);
  if (!profile) return Refusal::BadValue;

  for (int i = 0; i < axisCount_; ++i) axes.MotionOf(axes_[static_cast<std::size_t>(i)])->BeginPath();
  // Read before the path is moved from.
  point_ = path.Start();
  path_ = std::move(path);
  // Has to be copied before cut_ is reset: ResumePath passes a reference to the speed held inside
  // cut_.
  speed_ = speed;
  cut_.reset();
  profile_ = *profile;
  pathPattern_ = *pattern;
  profileStart_ = 0.0;
  elapsed_ = 0.0;
  distance_ = 0.0;
  cyclesRun_ = 0;
  running_ = true;
  stopping_ = false;
  via_.reset();
  trigger_.reset();
  return Refusal::None;
}

// Belongs after a successful Start, which clears the trigger. A second call replaces a trigger
// that has not fired yet.
void MapMotion::SetTrigger(double distance, std::uint8_t outputs) {
  if (running_ && outputs != 0 && std::isfinite(distance)) trigger_ = Trigger{distance, outputs};
}

Refusal MapMotion::StartVia(AxisSource& axes, double viaX, double viaY, double endX, double endY, bool smooth,
                            const PathSpeedOverride& speed) {
  if (running_) return Refusal::Busy;
  const auto start = CurrentPoint(axes);
  if (!start || axisCount_ < kMinAxes) return Refusal::BadValue;
  if (!std::isfinite(viaX) || !std::isfinite(viaY) || !std::isfinite(endX) || !std::isfinite(endY)) {
    return Refusal::BadValue;
  }
  // Via and end point differ from the start in the first two coordinates only, so further axes of
  // the group keep their place.
  PathPoint via = *start;
  via[0] = viaX;
  via[1] = viaY;
  PathPoint end = *start;
  end[0] = endX;
  end[1] = endY;
  PathGeometry path(axisCount_, *start);
  if (smooth) {
    const std::array<PathPoint, 2> points{via, end};
    path.SplineThrough(points);
  } else {
    path.LineTo(via);
    path.LineTo(end);
  }
  // The via point lies at the end of the first piece. One that equals the start gets distance 0,
  // which makes OverrideVia refuse from the outset.
  const double viaDistance = PathDistance(*start, via, axisCount_) > 0.0 ? path.PieceEnd(0) : 0.0;
  const Refusal refusal = Start(axes, std::move(path), speed);
  // Set after Start, because Start clears it.
  if (refusal == Refusal::None) via_ = Via{viaX, viaY, endX, endY, smooth, viaDistance, speed};
  return refusal;
}

// Zero once the profile has run out, even if it had an end speed.
double MapMotion::PathSpeedNow() const {
  return elapsed_ < profile_.Duration() ? profile_.At(elapsed_).speed : 0.0;
}

// Keeps the path and lays a new profile over the rest of it, beginning at the present speed so
// that the speed does not jump. The new profile counts from 0, so profileStart_ holds what is
// already covered: at 30 of 100 it spans 70 and Advance adds the 30. On failure the old profile
// goes on.
bool MapMotion::Replan(const PathPattern& pattern, double remaining) {
  const auto profile = MotionProfile::ToDistance(std::max(0.0, remaining), PathSpeedNow(), pattern.workSpeed,
                                                 pattern.endSpeed, pattern.shape, true);
  if (!profile) return false;
  profile_ = *profile;
  profileStart_ = distance_;
  elapsed_ = 0.0;
  pathPattern_ = pattern;
  return true;
}

// Replaces the via point while it still lies ahead, keeping the end point. The new path begins at
// the point reached, so the distance, the profile start and the clock all go back to 0, while the
// speed carries over from the old profile. Nothing is stored until the new path and profile are
// known to work, so a refusal leaves the motion as it was.
bool MapMotion::OverrideVia(AxisSource& axes, double viaX, double viaY, double workSpeed) {
  if (!running_ || stopping_ || !via_ || distance_ >= via_->distance || !std::isfinite(viaX) || !std::isfinite(viaY)) {
    return false;
  }
  PathPoint via = point_;
  via[0] = viaX;
  via[1] = viaY;
  PathPoint end = point_;
  end[0] = via_->endX;
  end[1] = via_->endY;
  PathGeometry path(axisCount_, point_);
  if (via_->smooth) {
    const std::array<PathPoint, 2> points{via, end};
    path.SplineThrough(points);
  } else {
    path.LineTo(via);
    path.LineTo(end);
  }
  PathSpeedOverride speed = via_->speed;
  if (std::isfinite(workSpeed) && workSpeed > 0.0) speed.workSpeed = workSpeed;
  const auto pattern = PatternAlong(axes, path, speed);
  if (!pattern) return false;
  const auto profile = MotionProfile::ToDistance(path.Length(), PathSpeedNow(), pattern->workSpeed,
                                                 pattern->endSpeed, pattern->shape, true);
  if (!profile) return false;
  // Taken while the new path is still here; it is moved away on the next line.
  const double viaDistance = PathDistance(point_, via, axisCount_) > 0.0 ? path.PieceEnd(0) : 0.0;
  path_ = std::move(path);
  profile_ = *profile;
  pathPattern_ = *pattern;
  profileStart_ = 0.0;
  distance_ = 0.0;
  elapsed_ = 0.0;
  via_->x = viaX;
  via_->y = viaY;
  via_->distance = viaDistance;
  via_->speed = speed;
  speed_ = speed;
  return true;
}

// Lays the pattern as it is set now over the rest of the path. A via path keeps its own speed
// override; other paths run by the set pattern alone. RestoreSpeed uses this to return from a
// slow-down.
void MapMotion::OverrideSpeed(AxisSource& axes) {
  if (!running_ || stopping_) return;
  const auto pattern = PatternAlong(axes, path_, via_ ? via_->speed : PathSpeedOverride{});
  if (pattern) Replan(*pattern, path_.Length() - distance_);  // a pattern that cannot end on the path is not taken
}

// What the slow-down offset is measured on: the reference axis's position in its user units, or
// the path distance when no such axis is named or served.
double MapMotion::SlowDownMeasure(AxisSource& axes) const {
  if (slowDown_.refAxis != MapSlowDown::kNoRefAxis) {
    if (const AxisMotion* axis = axes.MotionOf(slowDown_.refAxis)) {
      const double unit = axis->UnitDistance();
      return std::isfinite(unit) && unit != 0.0 ? axis->CommandPosition() / unit : axis->CommandPosition();
    }
  }
  return distance_;
}

void MapMotion::SlowDownNow(AxisSource& axes) {
  slowDownFrom_.reset();
  auto pattern = PatternAlong(axes, path_, via_ ? via_->speed : PathSpeedOverride{});
  if (pattern) {
    // The slow-down can only lower the speeds, and the end speed must not exceed the work speed:
    // 100 with an end speed of 50 and a slow-down speed of 20 becomes 20 and 20. This speed
    // applies along the path, without the master's factor.
    pattern->workSpeed = std::min(pattern->workSpeed, slowDown_.speed);
    pattern->endSpeed = std::min(pattern->endSpeed, pattern->workSpeed);
    // When the rest of the path has no room for the new profile this stays false, and
    // SenseSlowDown tries again while the sensor is active.
    slowedDown_ = Replan(*pattern, path_.Length() - distance_);
  }
}

void MapMotion::SenseSlowDown(AxisSource& axes, bool pointSet) {
  // Sampled in each call, also while no path runs.
  const bool sensorActive = sensor_.Sample(pointSet, slowDown_);
  if (running_ && !stopping_ && slowDown_.enabled) {
    if (sensorActive && !slowedDown_ && !slowDownFrom_ && slowDown_.speed > 0.0) {
      if (slowDown_.offsetMode == 0) {
        SlowDownNow(axes);
      } else {
        slowDownFrom_ = SlowDownMeasure(axes);
      }
    } else if (!sensorActive && slowDown_.FollowsSensor()) {
      RestoreSpeed(axes);  // also drops a slow-down still waiting for its offset
    }
    // Counts in either direction, as a reference axis may run backwards: marked at 12 with an
    // offset of 5, the slow-down comes at 17 or at 7. An offset of 0 acts in the cycle that set
    // the mark.
    if (slowDownFrom_ && std::fabs(SlowDownMeasure(axes) - *slowDownFrom_) >= std::fabs(slowDown_.offset)) {
      SlowDownNow(axes);
    }
  } else {
    slowDownFrom_.reset();
  }
  // The group's first axis shows the slow-down for the whole map.
  if (axisCount_ > 0) {
    if (AxisMotion* first = axes.MotionOf(axes_[0])) first->ShowSensorSlowDown(running_ && slowedDown_);
  }
}

void MapMotion::RestoreSpeed(AxisSource& axes) {
  slowDownFrom_.reset();
  if (!slowedDown_) return;
  slowedDown_ = false;
  OverrideSpeed(axes);
  if (AxisMotion* first = axisCount_ > 0 ? axes.MotionOf(axes_[0]) : nullptr) first->ShowSensorSlowDown(false);
}

Refusal MapMotion::Stop(AxisSource& axes, std::uint8_t mode) {
  if (mode != kStopSlowDown && mode != kStopAtOnce) return Refusal::BadValue;
  if (!running_) return Refusal::None;
  const double speed = PathSpeedNow();
  // A path that has not moved yet or stands still has nothing to ramp down, so it ends here in
  // either mode.
  if (mode == kStopAtOnce || cyclesRun_ == 0 || speed == 0.0) {
    EndAll(axes);
    return Refusal::None;
  }
  // A repeated slow-down does not restart the ramp, while a stop at once still cuts it short
  // above.
  if (!stopping_) {
    profile_ = MotionProfile::Stop(speed, pathPattern_.shape);
    profileStart_ = distance_;
    elapsed_ = 0.0;
    stopping_ = true;
  }
  return Refusal::None;
}

// Tells where the axis would come to stand, in user units, if the path were stopped one cycle from
// now; nothing is changed. Returns nothing for an axis that is not on this map's running path.
std::optional<double> MapMotion::StopReach(int axis, std::uint8_t mode, double period) const {
  if (!running_) return std::nullopt;
  const auto end = axes_.begin() + axisCount_;
  const auto found = std::find(axes_.begin(), end, axis);
  if (found == end) return std::nullopt;
  // One more cycle along the profile: a path speeding up stops from the
  // speed it has then, not from today's.
  const ProfilePoint next = profile_.At(elapsed_ + period);
  double reach = profileStart_ + next.distance;
  // If the next cycle reaches 41 and the ramp from its speed takes 9, the path stops at 50; a stop
  // at once gives 41. A path already stopping ends where its stop profile does.
  if (mode == kStopSlowDown) {
    reach = stopping_ ? profileStart_ + profile_.Distance()
                      : reach + MotionProfile::RampDistance(next.speed, 0.0, pathPattern_.shape);
  }
  PathPoint point{};
  path_.At(std::clamp(reach, 0.0, path_.Length()), point);
  return point[static_cast<std::size_t>(found - axes_.begin())];
}

// Leads the axes in a straight line from where they stand to the point of the cut, then along the
// rest of the old path, so axes moved in the meantime return to it first. Returns nothing when
// there is no path to take up; a refusal comes from Start and leaves the cut path for another try.
std::optional<Refusal> MapMotion::ResumePath(AxisSource& axes) {
  if (!cut_ || running_) return std::nullopt;
  const auto start = CurrentPoint(axes);
  if (!start || cut_->path.Axes() != axisCount_) return std::nullopt;
  PathPoint cutPoint{};
  cut_->path.At(cut_->reached, cutPoint);
  PathGeometry path(axisCount_, *start);
  path.LineTo(cutPoint);
  path.AppendRest(cut_->path, cut_->reached);
  return Start(axes, std::move(path), cut_->speed);
}

void MapMotion::EndAll(AxisSource& axes) {
  // Must run before the running flag falls. A path that reached its end has a distance equal to
  // its length and is not kept.
  if (running_ && distance_ < path_.Length()) cut_ = CutPath{path_, distance_, speed_};
  slowedDown_ = false;
  slowDownFrom_.reset();
  for (int i = 0; i < axisCount_; ++i) {
    if (AxisMotion* axis = axes.MotionOf(axes_[static_cast<std::size_t>(i)])) {
      axis->ShowSensorSlowDown(false);
      axis->EndPath();
    }
  }
  running_ = false;
  stopping_ = false;
  via_.reset();
  trigger_.reset();
}

void MapMotion::Advance(AxisSource& axes, double period) {
  if (!running_) return;
  bool lost = false;
  std::optional<std::uint8_t> stop;
  for (int i = 0; i < axisCount_; ++i) {
    AxisMotion* axis = axes.MotionOf(axes_[static_cast<std::size_t>(i)]);
    if (axis == nullptr || !axis->OnPath()) {
      lost = true;
    } else if (const auto mode = axis->TakePathStop()) {
      // Each axis is asked before anything is done; when several want a stop, the mode of the last
      // one in the group counts.
      stop = mode;
    }
  }
  // One axis off the path ends it for the whole group, ahead of any stop asked for.
  if (lost) {
    EndAll(axes);  // the others hold where they are
    return;
  }
  if (stop) Stop(axes, *stop);
  // The stop may have ended the path just now.
  if (!running_) return;

  elapsed_ += period;
  ++cyclesRun_;
  const ProfilePoint at = profile_.At(elapsed_);
  const bool ended = elapsed_ + kTimeSlack >= profile_.Duration();
  if (ended) {
    // A regular end takes the length itself, which makes the last point exact and tells EndAll
    // that the path is complete. A stop ends where its ramp does, at most at the path's end.
    distance_ = stopping_ ? std::min(path_.Length(), profileStart_ + profile_.Distance()) : path_.Length();
  } else {
    distance_ = std::min(path_.Length(), profileStart_ + at.distance);
  }
  path_.At(distance_, point_);
  // The slack grows with the path, 2e-7 on a length of 200, so a trigger set on the very end still
  // fires.
  if (trigger_ && distance_ + kDistanceSlack * std::max(1.0, path_.Length()) >= trigger_->distance) {
    triggered_ |= trigger_->outputs;
    trigger_.reset();
  }
  const int phase = ended || at.phase == 0 ? kStateConstantSpeed : at.phase;
  for (int i = 0; i < axisCount_; ++i) {
    AxisMotion* axis = axes.MotionOf(axes_[static_cast<std::size_t>(i)]);
    double counts = point_[static_cast<std::size_t>(i)] * UnitOf(*axis);
    // The last position is a whole count, matching how CurrentPoint reads the axes for the next
    // path.
    if (ended) counts = std::round(counts);
    // The speed is this cycle's step over the period: from 1000 to 1005 counts in 1 ms is 5000
    // counts per second.
    axis->FollowPath(counts, (counts - axis->CommandPosition()) / period, phase);
  }
  if (ended && cyclesRun_ >= 2) EndAll(axes);  // a path shows as moving at least once
}

void MapMotion::Reset(AxisSource& axes) {
  // The axes have to be let go first, as the group is lost when the members are overwritten.
  if (running_) EndAll(axes);
  *this = MapMotion();
}

void InterpolationMaps::Advance(AxisSource& axes, double period) {
  for (MapMotion& map : maps_) map.Advance(axes, period);
}

// The first map whose running path holds the axis answers.
std::optional<double> InterpolationMaps::StopReach(int axis, std::uint8_t mode, double period) const {
  for (const MapMotion& map : maps_) {
    if (const auto reach = map.StopReach(axis, mode, period)) return reach;
  }
  return std::nullopt;
}

void InterpolationMaps::Reset(AxisSource& axes) {
  for (MapMotion& map : maps_) map.Reset(axes);
}

// The maps' bits are merged, so an output triggered by two maps shows once.
std::uint8_t InterpolationMaps::TakeTriggeredOutputs() {
  std::uint8_t outputs = 0;
  for (MapMotion& map : maps_) outputs |= map.TakeTriggeredOutputs();
  return outputs;
}

}  // namespace sim::motion
