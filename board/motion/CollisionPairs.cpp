#include "motion/CollisionPairs.h"

#include <cmath>

namespace sim::motion {

namespace {

// A rounding count and a cycle's speed change beyond plain travel: the look
// ahead runs this far past what the profile promises.
constexpr double kSlackCounts = 2.0;

double UnitOf(const AxisMotion& axis) {
  const double unit = axis.UnitDistance();
  return std::isfinite(unit) && unit != 0.0 ? unit : 1.0;
}

// Where the axis stands now and where it would stand after one more cycle
// and a stop by `mode`, in user units.
struct Reach {
  double now = 0.0;
  double after = 0.0;
};

Reach ReachOf(const AxisMotion& axis, int index, std::uint8_t mode, const InterpolationMaps& maps, double period) {
  const double unit = UnitOf(axis);
  const double speed = axis.SignedSpeed();
  const double direction = speed < 0.0 ? -1.0 : 1.0;
  const double now = axis.CommandPosition();
  if (axis.OnPath() && !axis.Following()) {
    // A path stops along itself: where it would stand, plus the slack in
    // the direction it takes the axis.
    if (const auto reach = maps.StopReach(index, mode, period)) {
      const double after = *reach * unit;
      const double way = after < now ? -1.0 : after > now ? 1.0 : direction;
      const double slack = speed != 0.0 || after != now ? kSlackCounts : 0.0;
      return {now / unit, (after + way * slack) / unit};
    }
  }
  double travel = 0.0;
  if (speed != 0.0) travel = std::fabs(speed) * period * 2.0 + axis.StoppingDistance(mode, period) + kSlackCounts;
  return {now / unit, (now + direction * travel) / unit};
}

}  // namespace

void CollisionPairs::Check(AxisSource& axes, const InterpolationMaps& maps, double period) {
  for (const CollisionPair& pair : pairs_) {
    if (!pair.enabled || pair.masterAxis == pair.slaveAxis) continue;
    AxisMotion* master = axes.MotionOf(pair.masterAxis);
    AxisMotion* slave = axes.MotionOf(pair.slaveAxis);
    if (master == nullptr || slave == nullptr || (!master->Moving() && !slave->Moving())) continue;
    const std::uint8_t masterMode = pair.decelerateMaster ? kStopSlowDown : kStopAtOnce;
    const std::uint8_t slaveMode = pair.decelerateSlave ? kStopSlowDown : kStopAtOnce;
    const Reach m = ReachOf(*master, pair.masterAxis, masterMode, maps, period);
    const Reach s = ReachOf(*slave, pair.slaveAxis, slaveMode, maps, period);
    const double sign = pair.subOrAdd == 0 ? -1.0 : 1.0;
    const double now = m.now + sign * s.now;
    const double after = m.after + sign * s.after;
    // Which way is toward the limit: down for "not below", up for "not above".
    const bool passes = pair.lessOrGreater == 0 ? after < pair.limit && after < now
                                                : after > pair.limit && after > now;
    if (!passes) continue;
    // The stopped moves end in an error state, which their waits report.
    if (master->Moving()) master->Stop(masterMode, kStateCollisionStop);
    if (slave->Moving()) slave->Stop(slaveMode, kStateCollisionStop);
  }
}

}  // namespace sim::motion
