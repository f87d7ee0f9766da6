#pragma once
// The record queue of a capture channel: a ring of whole records of one
// size, oldest first. A record that comes while the ring is full is dropped
// and the queued ones stay. The ring's memory is allocated once, when the
// channel is made; putting, copying and dropping records never allocate.
// Not locked by itself: its network's capture lock guards it.

#include <cstddef>
#include <cstdint>

#include "PoolBytes.h"

namespace vexo {

class InQueFifo {
 public:
  // Storage of one ring at most, so that a caller cannot exhaust the pool.
  static constexpr std::uint64_t kMaxStorageBytes = std::uint64_t{16} << 20;

  enum class Setup { Ready, NoStorage, TooLarge, NoMemory };
  // Storage for `capacity` records of `recordSize` bytes. A record size or
  // capacity of 0 gives a queue without storage (NoStorage, still usable).
  Setup Allocate(std::uint32_t recordSize, std::uint32_t capacity);

  bool HasStorage() const { return capacity_ != 0; }
  std::uint32_t RecordSize() const { return recordSize_; }
  std::uint32_t Capacity() const { return capacity_; }
  std::uint32_t Queued() const { return queued_; }

  // Where the next record is built; null when the ring is full or has no storage.
  std::uint8_t* WriteSlot() const {
    if (queued_ >= capacity_) return nullptr;
    std::uint32_t index = read_ + queued_;
    if (index >= capacity_) index -= capacity_;
    return storage_.data() + std::size_t{index} * recordSize_;
  }
  // The record built in WriteSlot() joins the queue.
  void CommitWrite() { ++queued_; }

  // Copies the `count` records from position `first` (0 the oldest) to
  // `destination`, one after the other; they must be queued.
  void Copy(std::uint32_t first, std::uint32_t count, std::uint8_t* destination) const;
  // Removes the `count` oldest records (at most the queued ones).
  void Drop(std::uint32_t count);

 private:
  PoolBytes storage_;
  std::uint32_t recordSize_ = 0;
  std::uint32_t capacity_ = 0;
  std::uint32_t read_ = 0;  // index of the oldest record
  std::uint32_t queued_ = 0;
};

}  // namespace vexo
