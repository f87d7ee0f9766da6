/*
 * Stores homing options within a fixed limit, derives the count that home takes, and maps board
 * mode numbers to a signal and a search direction.
 */
#include "motion/AxisHoming.h"

#include <limits>

namespace sim::motion {

bool HomingSettings::SetOption(std::int32_t id, std::int32_t value) {
  // The limit applies to new ids only: an option already kept can be changed when the map is full.
  if (!options.contains(id) && options.size() >= kMaxOptions) return false;
  options[id] = value;
  return true;
}

std::int32_t HomingSettings::Option(std::int32_t id) const {
  const auto found = options.find(id);
  // An option never set reads the same as one set to 0.
  return found == options.end() ? 0 : found->second;
}

std::int32_t HomingSettings::HomeCount() const {
  if (offsetDirection == 0) return offset;
  // Negating the smallest 32-bit value would overflow, so it becomes the largest instead.
  return offset == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -offset;
}

bool IsDriveHomeMode(std::int32_t mode) { return mode >= kFirstDriveHomeMode && mode <= kLastDriveHomeMode; }

std::optional<HomeMethod> BoardHomeMethod(std::int32_t mode) {
  switch (mode) {
    case 101:
      return HomeMethod{HomeSignal::Switch, 1};
    case 102:
      return HomeMethod{HomeSignal::Switch, -1};
    case 103:
      return HomeMethod{HomeSignal::SwitchThenIndex, 1};
    case 104:
      return HomeMethod{HomeSignal::SwitchThenIndex, -1};
    case 105:
      return HomeMethod{HomeSignal::Index, 1};
    case 106:
      return HomeMethod{HomeSignal::Index, -1};
    case 107:
      return HomeMethod{HomeSignal::Here, 1};
    default:
      return std::nullopt;
  }
}

}  // namespace sim::motion
