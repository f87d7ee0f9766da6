/*
 * Sets up the record ring and handles its wrap when records are copied out or dropped.
 */
#include "InQueFifo.h"

#include <algorithm>
#include <cstring>

namespace vexo {

InQueFifo::Setup InQueFifo::Allocate(std::uint32_t recordSize, std::uint32_t capacity) {
  recordSize_ = recordSize;
  // Capacity stays 0 until storage exists, so after any failure WriteSlot returns null.
  capacity_ = 0;
  read_ = queued_ = 0;
  storage_ = PoolBytes{};
  if (recordSize == 0 || capacity == 0) return Setup::NoStorage;
  // Multiplied in 64 bits, as a 32-bit product could wrap and pass the size limit.
  const std::uint64_t bytes = std::uint64_t{recordSize} * capacity;
  if (bytes > kMaxStorageBytes) return Setup::TooLarge;
  storage_ = PoolBytes::Allocate(static_cast<std::size_t>(bytes));
  if (!storage_) return Setup::NoMemory;
  capacity_ = capacity;
  return Setup::Ready;
}

void InQueFifo::Copy(std::uint32_t first, std::uint32_t count, std::uint8_t* destination) const {
  // With capacity 8, read_ 6, first 1 and count 3, one record is copied from index 7, then two
  // from index 0.
  std::uint32_t index = read_ + first;
  if (index >= capacity_) index -= capacity_;
  while (count != 0) {
    // The records up to the end of the ring in one copy, then from its start.
    const std::uint32_t run = std::min(count, capacity_ - index);
    const std::size_t bytes = std::size_t{run} * recordSize_;
    std::memcpy(destination, storage_.data() + std::size_t{index} * recordSize_, bytes);
    destination += bytes;
    count -= run;
    index = 0;
  }
}

void InQueFifo::Drop(std::uint32_t count) {
  count = std::min(count, queued_);
  read_ += count;
  if (read_ >= capacity_) read_ -= capacity_;
  queued_ -= count;
}

}  // namespace vexo
