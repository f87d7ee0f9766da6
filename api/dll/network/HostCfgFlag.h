#pragma once
// The board's copy of the "host tables built" flag (NetFlags 0x10): set after
// a host-table build, read back to find out whether the board restarted.

#include <cstdint>

namespace vexo {

// Command 25 with the value widened to 32 bits; true when it succeeded.
bool _ecNet_SetHostCfgFlag(int net, std::uint8_t value, int* err);
// Command 26; the flag byte the board answers, 0 when the command failed.
std::uint8_t _ecNet_GetHostCfgFlag(int net, int* err);

}  // namespace vexo
