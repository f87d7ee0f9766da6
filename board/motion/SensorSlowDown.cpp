/*
 * Turns a digital input's edges into slow-down and restore requests. Run filters the input even
 * while disabled or standing still, so enabling with the sensor already active slows nothing until
 * its next edge.
 */
#include "motion/SensorSlowDown.h"

#include <algorithm>
#include <cmath>

namespace sim::motion {

bool SlowDownSensor::Sample(bool pointSet, const SlowDownSettings& settings) {
  const bool active = pointSet != (settings.invert != 0);
  if (active == active_) {
    // A filter count of 3 flips the state on the third differing cycle in a row.
    cycles_ = 0;
  } else if (++cycles_ >= std::max<std::int32_t>(settings.filterCount, 1)) {
    active_ = active;
    cycles_ = 0;
  }
  return active_;
}

void SensorSlowDown::InputSet() {
  hasInput_ = true;
  sensor_ = SlowDownSensor();
}

SensorSlowDown::Action SensorSlowDown::Run(bool pointSet, double position, bool moving, double offsetCounts) {
  if (!hasInput_) return Action::None;
  const bool wasActive = sensor_.Active();
  const bool active = sensor_.Sample(pointSet, settings_);

  if (!settings_.enabled || !moving) {
    pendingFrom_.reset();
    return Action::None;
  }
  if (active && !wasActive) {
    if (settings_.offsetMode == 0) return Action::SlowDown;
    pendingFrom_ = position;
  }
  // Tested in the edge's own cycle too, so a zero offset slows at once.
  if (pendingFrom_ && std::fabs(position - *pendingFrom_) >= offsetCounts) {
    pendingFrom_.reset();
    return Action::SlowDown;
  }
  if (!active && wasActive && settings_.FollowsSensor()) {
    pendingFrom_.reset();
    return Action::Restore;
  }
  return Action::None;
}

}  // namespace sim::motion
