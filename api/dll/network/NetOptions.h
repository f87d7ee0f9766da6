#pragma once
// Network options carried out by the board, also used by the
// distributed-clock measurement: closing two slave ports and the
// redundancy support setting.

#include <cstdint>

namespace vexo {

// Board command 28 with the four values; true when its error is 0.
bool _ecNet_CloseTwoPorts(int net, std::int32_t posA, std::int32_t portA, std::int32_t posB, std::int32_t portB,
                          int* err);
// The board's setting (byte 1 of command 29's answer), 0 on error.
std::uint8_t _ecNet_GetEnableRedundSupport(int net, int* err);
// Command 29 with the setting, then (only when that succeeded) a broadcast
// write of every slave's loop control: 0x55 (all ports auto-close) when
// `enable` is not 0, else 0x00. The error is that of the last command sent.
bool _ecNet_SetEnableRedundSupport(int net, std::uint8_t enable, int* err);

}  // namespace vexo
