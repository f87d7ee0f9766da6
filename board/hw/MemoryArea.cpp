/*
 * Turns region-relative accesses into accesses to the shared board memory, each behind a bounds
 * check. It holds a pointer and no data, so the memory must outlive it and copies of an area see
 * the same bytes.
 */
#include "hw/MemoryArea.h"

#include <algorithm>

namespace sim {

MemoryArea::MemoryArea(WordMemory& memory, std::uint32_t base, std::uint32_t size)
    : memory_(&memory),
      base_(base),
      size_(base >= memory.Size()
                ? 0
                : static_cast<std::uint32_t>(std::min<std::size_t>(size, memory.Size() - base))) {}

bool MemoryArea::Read(std::uint32_t offset, std::span<std::uint8_t> destination) const {
  if (!Contains(offset, destination.size())) {
    // A range only partly inside is zeroed whole, not read in part.
    std::ranges::fill(destination, std::uint8_t{0});
    return false;
  }
  memory_->ReadBytes(base_ + offset, destination);
  return true;
}

bool MemoryArea::Write(std::uint32_t offset, std::span<const std::uint8_t> source) {
  if (!Contains(offset, source.size())) return false;
  memory_->WriteBytes(base_ + offset, source);
  return true;
}

std::uint32_t MemoryArea::Load(std::uint32_t offset, unsigned width) const {
  return Contains(offset, width) ? memory_->Load(base_ + offset, width) : 0;
}

bool MemoryArea::Store(std::uint32_t offset, unsigned width, std::uint32_t value) {
  if (!Contains(offset, width)) return false;
  memory_->Store(base_ + offset, width, value);
  return true;
}

std::optional<std::uint32_t> MemoryArea::Modify32(std::uint32_t offset, std::uint32_t clearMask,
                                                  std::uint32_t setMask) {
  // Checking the relative offset is enough because base_ is a multiple of 4.
  if ((offset & 3) != 0 || !Contains(offset, 4)) return std::nullopt;
  return memory_->Modify32(base_ + offset, clearMask, setMask);
}

}  // namespace sim
