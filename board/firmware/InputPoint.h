#pragma once
// Input points the board watches for its safety functions (emergency
// inputs, a map's slow-down sensor), named by a LogBitAddr: a bit of the
// input image (kinds 0 and 1: byte in bits 0-13, bit number in bits 16-31)
// or one of the board's eight own inputs (kind 2: its number in bits 16-31).

#include <cstdint>
#include <span>

#include "hw/BoardLayout.h"
#include "hw/MemoryArea.h"

namespace sim {

// Whether the board can read the point.
inline bool IsReadablePoint(std::uint32_t logBitAddr) {
  const std::uint32_t kind = (logBitAddr >> 14) & 0x3u;
  const std::uint32_t high = logBitAddr >> 16;
  if (kind == 2) return high < 8;
  return kind != 3 && (logBitAddr & 0x3FFFu) + high / 8u < layout::kImageSize;
}

// Whether the point reads 1: from the input image in `processData` or the
// board's own inputs `onboardInputs`; a point the board cannot read reads 0.
inline bool PointReadsSet(std::uint32_t logBitAddr, const MemoryArea& processData, std::uint8_t onboardInputs) {
  if (!IsReadablePoint(logBitAddr)) return false;
  const std::uint32_t high = logBitAddr >> 16;
  if (((logBitAddr >> 14) & 0x3u) == 2) return ((onboardInputs >> high) & 1u) != 0;
  std::uint8_t value = 0;
  if (!processData.Read(layout::kInputImage + (logBitAddr & 0x3FFFu) + high / 8u, std::span(&value, 1))) return false;
  return ((value >> (high % 8u)) & 1u) != 0;
}

}  // namespace sim
