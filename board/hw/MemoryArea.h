#pragma once
// The firmware's view of one region of board memory (a network's dual-port
// area or process-data area). Offsets are relative to the region. Accesses
// outside the region change nothing: reads give zeros, writes and updates
// report false. Safe to use from any thread, concurrently with the driver.

#include <cstdint>
#include <optional>
#include <span>

#include "hw/WordMemory.h"

namespace sim {

class MemoryArea {
 public:
  // The region [base, base + size) of `memory`, clipped to the memory.
  // `base` is a multiple of 4.
  MemoryArea(WordMemory& memory, std::uint32_t base, std::uint32_t size);

  std::uint32_t Size() const { return size_; }

  bool Read(std::uint32_t offset, std::span<std::uint8_t> destination) const;
  bool Write(std::uint32_t offset, std::span<const std::uint8_t> source);

  std::uint8_t Load8(std::uint32_t offset) const { return static_cast<std::uint8_t>(Load(offset, 1)); }
  std::uint32_t Load32(std::uint32_t offset) const { return Load(offset, 4); }
  bool Store8(std::uint32_t offset, std::uint8_t value) { return Store(offset, 1, value); }
  bool Store32(std::uint32_t offset, std::uint32_t value) { return Store(offset, 4, value); }

  // Atomically clears then sets bits of the aligned 32-bit word at `offset`
  // (for flag words the driver also writes); returns the previous value, or
  // nothing when `offset` is unaligned or outside the region.
  std::optional<std::uint32_t> Modify32(std::uint32_t offset, std::uint32_t clearMask,
                                        std::uint32_t setMask);

 private:
  bool Contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  std::uint32_t Load(std::uint32_t offset, unsigned width) const;
  bool Store(std::uint32_t offset, unsigned width, std::uint32_t value);

  WordMemory* memory_;
  std::uint32_t base_;
  std::uint32_t size_;
};

}  // namespace sim
