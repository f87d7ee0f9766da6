#include "motion/SensorSlowDown.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim::motion {

void SensorSlowDown::SetInput(std::uint32_t logBitAddr, std::uint8_t invert, std::int32_t filterCount) {
  settings_.logBitAddr = logBitAddr;
  settings_.invert = invert;
  settings_.filterCount = filterCount;
  hasInput_ = true;
  activeCycles_ = 0;
  active_ = false;
}

SensorSlowDown::Action SensorSlowDown::Run(bool level, double position, bool moving, double offsetCounts) {
  if (!hasInput_) return Action::None;
  const bool atActiveLevel = settings_.invert != 0 ? !level : level;
  if (!atActiveLevel) {
    activeCycles_ = 0;
  } else if (activeCycles_ < std::numeric_limits<std::uint32_t>::max()) {
    ++activeCycles_;
  }
  const auto needed = static_cast<std::uint32_t>(std::max(settings_.filterCount, 0)) + 1u;
  const bool wasActive = active_;
  active_ = activeCycles_ >= needed;

  if (!settings_.enabled || !moving) {
    pendingFrom_.reset();
    return Action::None;
  }
  if (active_ && !wasActive) {
    if (settings_.offsetMode == 0) return Action::SlowDown;
    pendingFrom_ = position;
  }
  if (pendingFrom_ && std::fabs(position - *pendingFrom_) >= offsetCounts) {
    pendingFrom_.reset();
    return Action::SlowDown;
  }
  if (!active_ && wasActive && settings_.latchMode == 0) {
    pendingFrom_.reset();
    return Action::Restore;
  }
  return Action::None;
}

}  // namespace sim::motion
