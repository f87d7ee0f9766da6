/*
 * Decides whether a waiting move may start, from the master's start, motion phase or position, as
 * the sync type selects.
 */
#include "motion/StartSync.h"

#include <cmath>

namespace sim::motion {

namespace {

bool PositionMet(std::uint16_t method, double position, double goal, std::optional<int>& side) {
  const int now = position > goal ? 1 : position < goal ? -1 : 0;
  switch (method) {
    case 0:
      return position >= goal;
    case 1:
      return position <= goal;
    case 2:
      return position > goal;
    case 3:
      return position < goal;
    case 4:
      // The goal is a whole count, so half a count tolerates fractions.
      return std::fabs(position - goal) < 0.5;
    default:
      // The first test records the side and holds only on the goal itself: from 90 with goal 100,
      // side is -1 and a later 100 or 101 meets it.
      if (!side) {
        side = now;
        return now == 0;
      }
      return now == 0 || now != *side;
  }
}

}  // namespace

bool StartSyncMet(const StartSync& sync, const AxisMotion& master, double masterUnitDistance, std::optional<int>& side) {
  switch (sync.type) {
    case 0:
      return master.StartsThisCycle();
    case 1:
      return master.Phase() == kStateSlowingDown;
    case 2:
      return !master.Moving();
    case 3:
    case 4: {
      const double goal = std::round(sync.position * masterUnitDistance);
      const double position = sync.type == 3 ? master.CommandCount() : master.FeedbackCount();
      return PositionMet(sync.positionMethod, position, goal, side);
    }
    default:
      return master.Phase() == kStateConstantSpeed;
  }
}

}  // namespace sim::motion
