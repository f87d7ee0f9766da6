#include "BoardDescription.h"

namespace sim {

std::optional<std::string> CheckBoardDescription(const BoardDescription& description) {
  if (description.idSwitch > 0x0F) {
    return "board ID switch " + std::to_string(description.idSwitch) + " is not a 4-bit value";
  }
  if (description.networkCount < 1 || description.networkCount > layout::kMaxNetworks) {
    return "network count " + std::to_string(description.networkCount) + " is not 1 or 2";
  }
  for (std::size_t window = 0; window < description.windowSizes.size(); ++window) {
    if (description.windowSizes[window] > layout::kMaxWindowSize) {
      return "window " + std::to_string(window) + " size " +
             std::to_string(description.windowSizes[window]) + " exceeds " +
             std::to_string(layout::kMaxWindowSize);
    }
  }
  return std::nullopt;
}

}  // namespace sim
