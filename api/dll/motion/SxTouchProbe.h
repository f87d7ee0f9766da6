#pragma once
// The touch-probe function of an axis's probe 0 or 1 (any other number is
// taken as probe 1): board commands 106 and 107, or, when the board does
// not serve them for the axis's drive (-21150), the probe's byte of the
// drive's object 0x60B8 (probe 0 the low byte), the other probe's byte
// kept. The error of the last step goes through err.

#include <cstdint>

namespace vexo {

// The command index of 106, or the result of the last object access.
std::int32_t _ecmSxCfg_SetTouchProbeFunc(int net, int axis, std::uint8_t probe, std::uint8_t func, int* err);
// The function byte; 0 when the object cannot be read.
std::uint8_t _ecmSxCfg_GetTouchProbeFunc(int net, int axis, std::uint8_t probe, int* err);

}  // namespace vexo
