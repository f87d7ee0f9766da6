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

Reach ReachOf(const AxisMotion& axis, std::uint8_t mode, double period) {
  const double unit = UnitOf(axis);
  const double speed = axis.SignedSpeed();
  const double direction = speed < 0.0 ? -1.0 : 1.0;
  double travel = 0.0;
  if (speed != 0.0) travel = std::fabs(speed) * period * 2.0 + axis.StoppingDistance(mode) + kSlackCounts;
  const double now = axis.CommandPosition();
  return {now / unit, (now + direction * travel) / unit};
}

}  // namespace

void CollisionPairs::Check(AxisSource& axes, double period) {
  for (const CollisionPair& pair : pairs_) {
    if (!pair.enabled || pair.masterAxis == pair.slaveAxis) continue;
    AxisMotion* master = axes.MotionOf(pair.masterAxis);
    AxisMotion* slave = axes.MotionOf(pair.slaveAxis);
    if (master == nullptr || slave == nullptr || (!master->Moving() && !slave->Moving())) continue;
    const std::uint8_t masterMode = pair.decelerateMaster ? kStopSlowDown : kStopAtOnce;
    const std::uint8_t slaveMode = pair.decelerateSlave ? kStopSlowDown : kStopAtOnce;
    const Reach m = ReachOf(*master, masterMode, period);
    const Reach s = ReachOf(*slave, slaveMode, period);
    const double sign = pair.subOrAdd == 0 ? -1.0 : 1.0;
    const double now = m.now + sign * s.now;
    const double after = m.after + sign * s.after;
    // Which way is toward the limit: down for "not below", up for "not above".
    const bool passes = pair.lessOrGreater == 0 ? after < pair.limit && after < now
                                                : after > pair.limit && after > now;
    if (!passes) continue;
    if (master->Moving()) master->Stop(masterMode);
    if (slave->Moving()) slave->Stop(slaveMode);
  }
}

}  // namespace sim::motion
