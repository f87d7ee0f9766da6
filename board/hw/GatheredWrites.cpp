/*
 * Takes the pieces that the inline Write cannot append, starting a new run or cutting a long one
 * at the buffer's capacity, and copies finished runs into the area.
 */
#include "hw/GatheredWrites.h"

#include <algorithm>
#include <cstring>

namespace sim {

bool GatheredWrites::WriteApart(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (offset > area_.Size() || bytes.size() > area_.Size() - offset) return false;
  if (length_ != 0 && std::uint64_t{start_} + length_ != offset) Flush();
  while (!bytes.empty()) {
    if (length_ == kCapacity) Flush();
    if (length_ == 0) start_ = offset;
    // With nothing gathered, a 5000-byte piece flushes two blocks of 2048 and leaves 904 waiting.
    const std::size_t taken = std::min(bytes.size(), kCapacity - length_);
    std::memcpy(run_.data() + length_, bytes.data(), taken);
    length_ += taken;
    offset += static_cast<std::uint32_t>(taken);
    bytes = bytes.subspan(taken);
  }
  return true;
}

void GatheredWrites::Flush() {
  if (length_ == 0) return;
  area_.Write(start_, std::span<const std::uint8_t>(run_.data(), length_));
  length_ = 0;
}

}  // namespace sim
