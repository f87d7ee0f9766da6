#pragma once
// What the host needs to create one simulated board.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "BoardLayout.h"

namespace sim {

struct BoardDescription {
  // Raw position of the 4-bit board-ID switch as the board reports it (the
  // driver reverses the bit order to get the board number).
  std::uint8_t idSwitch = 0;
  // EtherCAT networks (ports) of the board: 1 or 2.
  int networkCount = 2;
  // Sizes of memory windows 0-3 in bytes; 0 leaves a window out.
  std::array<std::size_t, 4> windowSizes{
      layout::kDefaultWindowSizes[0], layout::kDefaultWindowSizes[1],
      layout::kDefaultWindowSizes[2], layout::kDefaultWindowSizes[3]};
};

// What is wrong with a description, or nothing when a board can be built.
std::optional<std::string> CheckBoardDescription(const BoardDescription& description);

}  // namespace sim
