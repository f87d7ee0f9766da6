#pragma once
// `LogBitAddr`: one digital point of a network packed into 32 bits.
//
//   bits 0-13   byte in the 2048-byte image (input image for inputs, output
//               image for outputs); 0 for an on-board point
//   bits 14-15  kind: 0 global channel, 1 slave-local channel, 2 on-board
//   bits 16-31  bit 0-7 of that byte (kinds 0 and 1), or the on-board
//               channel number (kind 2)
//
// A slave-local address formed from a negative channel carries 0xFFFF in
// bits 16-31 (it names the byte where the slave's section starts, no bit);
// an on-board one formed from a negative channel is 0xFFFF8000.

#include <cstdint>

namespace vexo {

inline constexpr std::uint32_t kLogBitByteMask = 0x3FFF;
inline constexpr unsigned kLogBitKindShift = 14;
inline constexpr unsigned kLogBitBitShift = 16;

inline constexpr std::uint32_t kLogBitKindGlobal = 0;
inline constexpr std::uint32_t kLogBitKindLocal = 1;
inline constexpr std::uint32_t kLogBitKindOnboard = 2;

inline constexpr std::uint32_t kLogBitKindMask = 3u << kLogBitKindShift;
inline constexpr std::uint32_t kLogBitNoBit = 0xFFFF0000u;

constexpr std::uint32_t LogBitByte(std::uint32_t address) { return address & kLogBitByteMask; }
constexpr std::uint32_t LogBitKind(std::uint32_t address) { return (address >> kLogBitKindShift) & 3u; }
// Bits 16-31: the bit of the byte, or the on-board channel number.
constexpr std::uint32_t LogBitUpper(std::uint32_t address) { return address >> kLogBitBitShift; }
// The bit a reader or writer of the image uses: bits 16-31 modulo 32, so
// that no shift of a byte goes out of range.
constexpr unsigned LogBitShift(std::uint32_t address) { return (address >> kLogBitBitShift) & 31u; }

constexpr std::uint32_t MakeLogBitAddr(std::uint32_t byte, std::uint32_t kind, std::uint32_t upper) {
    return (byte & kLogBitByteMask) | (kind << kLogBitKindShift) | (upper << kLogBitBitShift);
}

static_assert(MakeLogBitAddr(5, kLogBitKindGlobal, 1) == 0x00010005);
static_assert(MakeLogBitAddr(0, kLogBitKindOnboard, 3) == 0x00038000);

}  // namespace vexo
