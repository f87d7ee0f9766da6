#pragma once
// Logical bit addresses of a slave's local digital channels. A `LogBitAddr`
// of kind 1 (slave-local) holds the image byte in bits 0-13, the kind in bit
// 14 and the bit of the byte in bits 16-31; channel n of a slave lies n bits
// after the start of its first section of that direction.

#include <cstdint>

namespace vexo {

inline constexpr std::uint32_t kLogBitByteMask = 0x3FFF;
inline constexpr std::uint32_t kLogBitKindLocal = 0x4000;
inline constexpr unsigned kLogBitBitShift = 16;

// The `LogBitAddr` of a digital input of the slave with that station address;
// 0 on failure with -25 (no such slave), -60 (no input section) or -70 (no
// context). A negative channel gives the section's byte with bit 14 and bits
// 16-31 set.
std::uint32_t _ecdi_LocalChanToLogBitAddr(int net, std::uint16_t staAddr, int chan, int* err);
// The same for a digital output, in the output image.
std::uint32_t _ecdo_LocalChanToLogBitAddr(int net, std::uint16_t staAddr, int chan, int* err);

}  // namespace vexo
