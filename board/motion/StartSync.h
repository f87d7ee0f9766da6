#pragma once
// The condition a move waiting for its start synchronisation waits for
// (the sync types and position methods of AxisSupervision.h), tested on
// the synchronising axis before each cycle.

#include <optional>

#include "motion/AxisMotion.h"

namespace sim::motion {

// Whether `sync`'s condition holds for `master`, whose unit distance turns
// the sync position into counts. `side` keeps, for the "passes" method, the
// side the master was on when the test began (set by the first test).
bool StartSyncMet(const StartSync& sync, const AxisMotion& master, double masterUnitDistance, std::optional<int>& side);

}  // namespace sim::motion
