/*
 * Makes a slave axis follow a master so that its position is the ratio times the master's travel
 * plus an offset, each axis in its own user units. Starting picks the offset that matches where
 * the slave stands, and the follow step then recomputes position and speed every cycle.
 * Synchronising only sets a new goal for the offset, which the follow step approaches gradually. A
 * slave leaves its coupling when stopped, or when its master is gone.
 */
#include "motion/Coupling.h"

#include <algorithm>
#include <cmath>

#include "motion/AxisSettings.h"

namespace sim::motion {

namespace {

// A unit of 0 or one that is not finite becomes 1, since the callers divide by it. A negative unit
// keeps its sign.
double UnitOf(const AxisMotion& axis) {
  const double unit = axis.UnitDistance();
  return std::isfinite(unit) && unit != 0.0 ? unit : 1.0;
}

// The master's position as it shows it (whole counts), in its user units.
double MasterPosition(const AxisMotion& master) { return master.CommandCount() / UnitOf(master); }

}  // namespace

// Tells whether coupling the slave to this master would close a ring. If axis 2 follows 1 and 1
// follows 0, coupling 0 to 2 walks 2, 1, 0 and finds the slave. An axis that is not following ends
// the walk, as its stored master has no effect.
bool Couplings::LeadsBackTo(AxisSource& axes, int master, int slave) {
  // Each following axis has one master, so the chain from the master is a
  // path; it is at most as long as there are axes.
  for (int axis = master, steps = 0; steps < kAxes; ++steps) {
    if (axis == slave) return true;
    const Coupling* coupling = Of(axis);
    if (coupling == nullptr || !Follows(axes.MotionOf(axis))) return false;
    axis = coupling->master;
  }
  return false;
}

// All refusals come before BeginFollowing, so a refused start leaves the slave and its coupling as
// they were.
Refusal Couplings::Start(AxisSource& axes, int slave) {
  Coupling* coupling = Of(slave);
  AxisMotion* follower = axes.MotionOf(slave);
  if (coupling == nullptr || follower == nullptr) return Refusal::BadValue;
  const AxisMotion* master = coupling->master == slave ? nullptr : axes.MotionOf(coupling->master);
  if (master == nullptr) return Refusal::BadValue;
  if (LeadsBackTo(axes, coupling->master, slave)) return Refusal::CouplingRing;
  if (const Refusal refusal = follower->CanFollowPath(); refusal != Refusal::None) return refusal;
  follower->BeginFollowing();
  coupling->masterShown = MasterPosition(*master);
  coupling->masterTravelled = coupling->masterShown;
  // With the slave at 50, the master at 10 and a ratio of 2 the offset is 30, so the first follow
  // step gives 50 again and the slave does not jump.
  coupling->offset = follower->CommandPosition() / UnitOf(*follower) - coupling->ratio * coupling->masterTravelled;
  coupling->offsetGoal = coupling->offset;
  return Refusal::None;
}

// The check leaves an axis that is not following untouched, so a move of another kind is not ended
// here.
void Couplings::Stop(AxisSource& axes, int slave) {
  AxisMotion* follower = axes.MotionOf(slave);
  if (Follows(follower)) follower->EndPath();
}

// The offset is the new total, not an amount to add to the present one.
bool Couplings::Synchronise(AxisSource& axes, int slave, double offset) {
  Coupling* coupling = Of(slave);
  if (coupling == nullptr || !Follows(axes.MotionOf(slave)) || !std::isfinite(offset)) return false;
  coupling->offsetGoal = offset;
  return true;
}

void Couplings::Follow(AxisSource& axes, int slave, double period) {
  AxisMotion* follower = axes.MotionOf(slave);
  Coupling* coupling = Of(slave);
  if (coupling == nullptr || !Follows(follower)) return;
  const AxisMotion* master = coupling->master == slave ? nullptr : axes.MotionOf(coupling->master);
  if (follower->TakePathStop() || master == nullptr) {
    follower->EndPath();
    return;
  }
  const double unit = UnitOf(*follower);
  // A synchronisation moves the offset at the slave's working speed.
  double offsetSpeed = 0.0;
  if (coupling->offset != coupling->offsetGoal) {
    const double workSpeed =
        std::fabs(CountPatternOf(follower->Settings().pattern, follower->Settings(), follower->UnitSpeed()).workSpeed) /
        std::fabs(unit);
    const double step = std::isfinite(workSpeed) && workSpeed > 0.0 ? workSpeed * period : 0.0;
    const double gap = coupling->offsetGoal - coupling->offset;
    // With a gap of 5, a speed of 100 and a 10 ms period the step is 1, so the offset arrives
    // after five cycles.
    const double moved = std::clamp(gap, -step, step);
    // The last step takes the goal itself, so no rounding remainder keeps the synchronisation
    // running.
    coupling->offset = std::fabs(gap) <= step ? coupling->offsetGoal : coupling->offset + moved;
    offsetSpeed = period > 0.0 ? moved / period : 0.0;
  }
  const double shown = MasterPosition(*master);
  const double ring = master->RingCounts() / UnitOf(*master);
  if (ring != 0.0) {
    // A ring position starts over after each turn, so the travel is summed from steps; otherwise
    // the slave would jump back with it. The step needs the previous shown position, which is why
    // that is updated only afterwards.
    coupling->masterTravelled += ring::Step(coupling->masterShown, shown, std::fabs(ring));
  } else {
    coupling->masterTravelled = shown;
  }
  coupling->masterShown = shown;
  const double position = coupling->ratio * coupling->masterTravelled + coupling->offset;
  // This is the rate of change of the position above: the master's speed times the ratio, plus the
  // offset's own movement.
  const double speed = coupling->ratio * master->SignedSpeed() / UnitOf(*master) + offsetSpeed;
  follower->FollowPath(position * unit, speed * unit, kStateConstantSpeed);
}

// Following axes are released before the couplings are blanked, so none is left following with
// default settings.
void Couplings::Reset(AxisSource& axes) {
  for (int axis = 0; axis < kAxes; ++axis) Stop(axes, axis);
  couplings_.fill(Coupling{});
}

}  // namespace sim::motion
