#pragma once
// The slave counts the board keeps for a network: the slaves a scan finds
// on the wire (board command 21) and the slaves the configuration holds
// (board command 22).

#include <cstdint>

namespace vexo {

// The board's 32-bit answer when the command succeeded, else 0 with the
// sender's error.
std::uint32_t _ecNet_ScanSlaves(int net, int* err);
std::uint32_t _ecNet_GetCfgSlaveCount(int net, int* err);

}  // namespace vexo
