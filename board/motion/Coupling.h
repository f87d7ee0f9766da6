#pragma once
// Master-slave coupling: a slave axis that follows its master axis with a
// position ratio. Started, the slave keeps
//
//   slave position = ratio * master position + offset   (user units)
//
// in every cycle, the offset being whatever made the two agree when the
// following began, so the slave does not jump. A synchronisation names a
// new offset; the slave moves to it at its own pattern's work speed on top
// of the following. A master on a ring (RingCounter.h) is followed through
// its wraps: the slave keeps turning with it. The slave's engine is driven like an axis on a path
// and shows motion state 13 while it follows; a stop of the slave, an
// alarm or the drive leaving operation ends the following, as does a
// master that is no longer served. The torque-follow mode and value are
// kept for the application to read back.
// Not thread-safe: the network's engine guards it.

#include <array>
#include <cstdint>

#include "motion/MapMotion.h"

namespace sim::motion {

struct Coupling {
  std::int32_t master = -1;  // none set
  float ratio = 1.0f;
  std::uint8_t torqueMode = 0;
  std::int32_t torqueValue = 0;
  // While following: the offset in force and the one a synchronisation asked for.
  double offset = 0.0;
  double offsetGoal = 0.0;
  // The master's position as it showed last cycle, and the same counted
  // on through its ring's wraps (user units).
  double masterShown = 0.0;
  double masterTravelled = 0.0;
};

class Couplings {
 public:
  static constexpr int kAxes = 64;

  Coupling* Of(int axis) { return axis >= 0 && axis < kAxes ? &couplings_[static_cast<std::size_t>(axis)] : nullptr; }
  // Starts the slave following its master; the refusal of the slave's
  // engine, Refusal::BadValue without a master to follow,
  // Refusal::CouplingRing when the master follows the slave, directly or
  // through other following axes.
  Refusal Start(AxisSource& axes, int slave);
  // Ends the following of the slave (nothing when it does not follow).
  void Stop(AxisSource& axes, int slave);
  // A new offset for a following slave; false when the slave does not follow.
  bool Synchronise(AxisSource& axes, int slave, double offset);
  // Whether an axis runs as a following slave now.
  static bool Follows(const AxisMotion* axis) { return axis != nullptr && axis->Following(); }

  // After the masters have advanced in a cycle and before the slave's own
  // engine runs: the slave takes its position. Slaves of slaves follow in
  // order; `period` in seconds.
  void Follow(AxisSource& axes, int slave, double period);
  void Reset(AxisSource& axes);

 private:
  // Whether the chain of masters from `master` reaches `slave`.
  bool LeadsBackTo(AxisSource& axes, int master, int slave);

  std::array<Coupling, kAxes> couplings_{};
};

}  // namespace sim::motion
