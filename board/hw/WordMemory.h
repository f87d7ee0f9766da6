#pragma once
// Board memory that the driver, the firmware and the DMA engine share across
// threads without a lock. It is held as aligned 32-bit atomic words, so an
// aligned 32-bit access is one indivisible access, and narrower writes merge
// into their word atomically (bytes next to them are never lost). Accesses
// that cross a word boundary are split per word, as a bus would split them.
// Writes publish (release) and reads observe (acquire), so data written
// before a flag word is visible to whoever sees the flag.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace sim {

class WordMemory {
 public:
  explicit WordMemory(std::size_t size);

  std::size_t Size() const { return size_; }

  // True when [offset, offset + length) lies inside the memory.
  bool Contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  // Value of `width` (1-4) bytes at `offset`, little-endian. The caller
  // keeps the access inside the memory.
  std::uint32_t Load(std::uint32_t offset, unsigned width) const {
    if (width == 4 && (offset & 3) == 0) return words_[offset >> 2].load(std::memory_order_acquire);
    return LoadSplit(offset, width);
  }
  void Store(std::uint32_t offset, unsigned width, std::uint32_t value) {
    if (width == 4 && (offset & 3) == 0) {
      words_[offset >> 2].store(value, std::memory_order_release);
      return;
    }
    StoreSplit(offset, width, value);
  }
  // Atomically clears then sets bits of the aligned word holding `offset`;
  // returns the previous value.
  std::uint32_t Modify32(std::uint32_t offset, std::uint32_t clearMask, std::uint32_t setMask);

  // Block copies; the caller keeps the range inside the memory.
  void ReadBytes(std::uint32_t offset, std::span<std::uint8_t> destination) const;
  void WriteBytes(std::uint32_t offset, std::span<const std::uint8_t> source);

 private:
  std::uint32_t LoadSplit(std::uint32_t offset, unsigned width) const;
  void StoreSplit(std::uint32_t offset, unsigned width, std::uint32_t value);
  // The bytes from `offset` to the next word boundary, at most `length`.
  static std::size_t BytesToWordBoundary(std::uint32_t offset, std::size_t length);
  // Block copies word piece by word piece.
  void ReadChunks(std::uint32_t offset, std::span<std::uint8_t> destination) const;
  void WriteChunks(std::uint32_t offset, std::span<const std::uint8_t> source);
  // Replaces the bits of `mask` in word `index` by those of `bits`.
  void MergeIntoWord(std::size_t index, std::uint32_t mask, std::uint32_t bits);

  std::size_t size_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> words_;
};

}  // namespace sim
