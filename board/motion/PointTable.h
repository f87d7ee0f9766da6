#pragma once
// The firmware's point-table engine for one channel: a group of up to
// eight axes that plays back a table of timed points. Each point gives a
// position per axis (in the channel's axes' ascending order; axes beyond
// the point's count keep theirs) and the time the axes take to get there
// from the point before, in units of 10 microseconds. Between two points
// every axis moves at constant speed, so that it stands on the point's
// position in the first cycle at or after the point's time. With option
// bit 0 the positions are distances from the point before.
//
// Playback starts by itself with the first point, unless the table is
// held; a hold freezes the table's clock and the axes stand where they
// are, and playback goes on from there when the hold ends. When the table
// runs dry the axes stand on its last point and go idle; points that come
// later start from there. The table takes the axes over (as a path does)
// while it plays: their status shows constant speed. An axis that is
// stopped, falls into an alarm or loses its drive ends the playback: the
// others hold where they are, the points left are dropped and the table
// reads failed until it is begun or ended again.
//
// Not thread-safe: the network's engine guards it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "motion/AxisMotion.h"
#include "motion/MapMotion.h"

namespace sim::motion {

// Times of the table are counted in these units per second.
inline constexpr double kTableUnitsPerSecond = 100000.0;

struct TablePoint {
  static constexpr int kMaxPositions = 8;
  std::uint32_t time = 0;  // 10 µs units from the point before
  bool relative = false;
  int count = 0;           // positions given, 0-8
  std::array<double, kMaxPositions> positions{};
};

// What the table is doing, as its status reports it.
enum class TableState : std::int32_t {
  Inactive = 0,  // not begun
  Ready = 1,     // begun, nothing played yet
  Held = 2,      // held
  Running = 3,   // playing its points
  Drained = 4,   // played every point it had
  Failed = -1,   // an axis ended the playback
};

class PointTable {
 public:
  // Points one table holds; more are refused until played.
  static constexpr std::size_t kCapacity = 1000;
  static constexpr int kMaxAxes = TablePoint::kMaxPositions;

  // Takes the axes of the masks (1-8 axes the board serves, none of them
  // in `othersAxes`); a table that was begun before is ended first.
  // Refusals: BadValue for no axis or too many, Busy for a shared axis.
  Refusal Begin(AxisSource& axes, std::uint64_t mask, std::uint64_t othersAxes);
  // Stops playback (the axes stand where they are) and lets go of the axes.
  void End(AxisSource& axes);
  void SetHold(bool hold) { held_ = hold; }

  bool Active() const { return active_; }
  std::uint64_t AxisMask() const { return active_ ? mask_ : 0; }
  int AxisCount() const { return axisCount_; }
  std::size_t Room() const { return kCapacity - points_.size(); }
  // Appends the points (all of them: the caller checks Room first).
  void Append(std::span<const TablePoint> points);

  // Before the axes' cycle: the clock advances by `units` and the axes get
  // their positions.
  void Advance(AxisSource& axes, std::uint32_t units);

  TableState State() const;
  // Points played since Begin; points waiting, the one under way included.
  std::uint32_t PointsDone() const { return done_; }
  std::uint32_t PointsWaiting() const { return static_cast<std::uint32_t>(points_.size()); }
  // The number of the point under way (counted from 1), 0 while none; the
  // time spent on it, in table units.
  std::uint32_t CurrentPoint() const { return playing_ && !points_.empty() ? done_ + 1 : 0; }
  std::uint32_t CurrentElapsed() const { return playing_ ? elapsed_ : 0; }

 private:
  // Takes the axes over for playback; false (and Failed) when one cannot.
  bool TakeAxes(AxisSource& axes);
  void ReleaseAxes(AxisSource& axes);
  // Where point `point` puts axis k, from `from`.
  double TargetOf(const TablePoint& point, int k) const;
  void Fail(AxisSource& axes);

  bool active_ = false;
  std::uint64_t mask_ = 0;
  std::array<int, kMaxAxes> axes_{};
  int axisCount_ = 0;
  bool held_ = false;
  bool failed_ = false;
  bool playing_ = false;     // the axes are taken over
  bool everPlayed_ = false;
  std::deque<TablePoint> points_;
  std::array<double, kMaxAxes> from_{};  // where the point under way starts, user units
  std::uint32_t elapsed_ = 0;            // table units into the point under way
  std::uint32_t done_ = 0;
  std::uint32_t cyclesPlayed_ = 0;
};

// The eight point tables of a network.
class PointTables {
 public:
  static constexpr int kTables = 8;
  PointTable* Table(int index) {
    return index >= 0 && index < kTables ? &tables_[static_cast<std::size_t>(index)] : nullptr;
  }
  const PointTable* Table(int index) const {
    return index >= 0 && index < kTables ? &tables_[static_cast<std::size_t>(index)] : nullptr;
  }
  // The axes of every table but `index`.
  std::uint64_t AxesOfOthers(int index) const;
  void Advance(AxisSource& axes, double period);
  void Reset(AxisSource& axes);

 private:
  std::array<PointTable, kTables> tables_;
};

}  // namespace sim::motion
