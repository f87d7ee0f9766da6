/*
 * Plays queued points on a group of axes by moving each axis linearly from one point to the next,
 * once per cycle. Begin fixes the axes, Append queues points, and the first Advance that finds a
 * point takes the axes over. Each later Advance drops the points whose time has passed, works out
 * where every axis belongs and hands that to FollowPath in counts. The arrays axes_ and from_ and
 * the positions of a point share the index k, so their order must stay aligned.
 */
#include "motion/PointTable.h"

#include <bit>
#include <cmath>

namespace sim::motion {

namespace {

// A unit distance of zero, infinity or NaN becomes 1, so TakeAxes can divide by the result.
double UnitOf(const AxisMotion& axis) {
  const double unit = axis.UnitDistance();
  return std::isfinite(unit) && unit != 0.0 ? unit : 1.0;
}

}  // namespace

Refusal PointTable::Begin(AxisSource& axes, std::uint64_t mask, std::uint64_t othersAxes) {
  const int count = std::popcount(mask);
  if (count < 1 || count > kMaxAxes) return Refusal::BadValue;
  if ((mask & othersAxes) != 0) return Refusal::Busy;
  // The checks above come first, so a refused call leaves a running table as it was. End also
  // clears the fields, which lets axisCount_ count up from 0 below.
  End(axes);
  active_ = true;
  mask_ = mask;
  for (int axis = 0; axis < 64; ++axis) {
    // Mask 0b1010 gives axes_ = {1, 3}, so position 0 of a point goes to axis 1.
    if ((mask >> axis & 1u) != 0) axes_[static_cast<std::size_t>(axisCount_++)] = axis;
  }
  return Refusal::None;
}

void PointTable::End(AxisSource& axes) {
  // The axes must be released before the reset, which forgets which ones were taken.
  if (playing_) ReleaseAxes(axes);
  *this = PointTable();
}

void PointTable::Append(std::span<const TablePoint> points) { points_.insert(points_.end(), points.begin(), points.end()); }

TableState PointTable::State() const {
  if (!active_) return TableState::Inactive;
  if (failed_) return TableState::Failed;
  if (held_) return TableState::Held;
  if (!points_.empty()) return TableState::Running;
  if (playing_) return TableState::Running;  // on its last point for one more cycle
  return everPlayed_ ? TableState::Drained : TableState::Ready;
}

// One pass checks and a second takes over, so no axis has begun a path when another one refuses.
bool PointTable::TakeAxes(AxisSource& axes) {
  for (int k = 0; k < axisCount_; ++k) {
    const AxisMotion* axis = axes.MotionOf(axes_[static_cast<std::size_t>(k)]);
    if (axis == nullptr || axis->CanFollowPath() != Refusal::None) {
      Fail(axes);
      return false;
    }
  }
  for (int k = 0; k < axisCount_; ++k) {
    AxisMotion& axis = *axes.MotionOf(axes_[static_cast<std::size_t>(k)]);
    axis.BeginPath();
    // The start is rounded to a whole count: 1000.4 counts at 100 counts per unit start from 10.0.
    from_[static_cast<std::size_t>(k)] = std::round(axis.CommandPosition()) / UnitOf(axis);
  }
  playing_ = true;
  everPlayed_ = true;
  elapsed_ = 0;
  cyclesPlayed_ = 0;
  return true;
}

void PointTable::ReleaseAxes(AxisSource& axes) {
  for (int k = 0; k < axisCount_; ++k) {
    if (AxisMotion* axis = axes.MotionOf(axes_[static_cast<std::size_t>(k)])) axis->EndPath();
  }
  playing_ = false;
  elapsed_ = 0;
}

void PointTable::Fail(AxisSource& axes) {
  if (playing_) ReleaseAxes(axes);  // the others hold where they are
  points_.clear();
  failed_ = true;
}

double PointTable::TargetOf(const TablePoint& point, int k) const {
  const double from = from_[static_cast<std::size_t>(k)];
  if (k >= point.count) return from;
  const double value = point.positions[static_cast<std::size_t>(k)];
  return point.relative ? from + value : value;
}

void PointTable::Advance(AxisSource& axes, std::uint32_t units) {
  // The checks on the axes below run before the hold is looked at, so a stop during a hold also
  // ends the playback.
  if (!active_ || failed_) return;
  if (playing_) {
    for (int k = 0; k < axisCount_; ++k) {
      AxisMotion* axis = axes.MotionOf(axes_[static_cast<std::size_t>(k)]);
      // A stop, an alarm or a lost drive of one axis ends the playback.
      if (axis == nullptr || !axis->OnPath() || axis->TakePathStop()) {
        Fail(axes);
        return;
      }
    }
  }
  const double period = units / kTableUnitsPerSecond;
  if (held_) {
    if (!playing_) return;
    for (int k = 0; k < axisCount_; ++k) {
      AxisMotion& axis = *axes.MotionOf(axes_[static_cast<std::size_t>(k)]);
      // elapsed_ and from_ stay as they are, so playback resumes at the same share of the segment.
      axis.FollowPath(axis.CommandPosition(), 0.0, kStateConstantSpeed);
    }
    return;
  }
  if (!playing_ && (points_.empty() || !TakeAxes(axes))) return;

  elapsed_ += units;
  ++cyclesPlayed_;
  // One cycle may pass several points: with 170 units elapsed and times 100 and 50, both are
  // dropped and 20 units count towards the third. from_ is updated before pop_front, because
  // `reached` refers into the queue and a relative point builds on the one before.
  while (!points_.empty() && elapsed_ >= points_.front().time) {
    const TablePoint& reached = points_.front();
    elapsed_ -= reached.time;
    for (int k = 0; k < axisCount_; ++k) from_[static_cast<std::size_t>(k)] = TargetOf(reached, k);
    points_.pop_front();
    ++done_;
  }
  for (int k = 0; k < axisCount_; ++k) {
    double position = from_[static_cast<std::size_t>(k)];
    if (!points_.empty()) {
      // elapsed_ lies below the point's time here, so the time is not 0.
      const TablePoint& next = points_.front();
      // From 10 to 20 with 30 of 120 units elapsed gives 12.5.
      position += (TargetOf(next, k) - position) * (static_cast<double>(elapsed_) / next.time);
    }
    AxisMotion& axis = *axes.MotionOf(axes_[static_cast<std::size_t>(k)]);
    const double counts = position * UnitOf(axis);
    // Speed is the step in counts over the cycle: 50 counts in 0.001 s give 50000 per second.
    axis.FollowPath(counts, period > 0.0 ? (counts - axis.CommandPosition()) / period : 0.0, kStateConstantSpeed);
  }
  // A table that ran dry lets its axes go; the axes show as moving at
  // least once.
  if (points_.empty() && cyclesPlayed_ >= 2) ReleaseAxes(axes);
}

std::uint64_t PointTables::AxesOfOthers(int index) const {
  std::uint64_t mask = 0;
  // A table that is not active reports mask 0, so it blocks no axes.
  for (int table = 0; table < kTables; ++table) {
    if (table != index) mask |= tables_[static_cast<std::size_t>(table)].AxisMask();
  }
  return mask;
}

void PointTables::Advance(AxisSource& axes, double period) {
  // A period of 0.001 s becomes 100 units; rounding absorbs floating-point error that truncation
  // would turn into a lost unit.
  const auto units = static_cast<std::uint32_t>(std::llround(period * kTableUnitsPerSecond));
  for (PointTable& table : tables_) table.Advance(axes, units);
}

void PointTables::Reset(AxisSource& axes) {
  for (PointTable& table : tables_) table.End(axes);
}

}  // namespace sim::motion
