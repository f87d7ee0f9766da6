/*
 * Keeps bytes in an array of atomic 32-bit words and turns accesses of any alignment into loads,
 * stores and merges of those words. Split accesses are cut up by ForEachWordChunk; a full word is
 * stored directly, a partial one goes through the compare-exchange loop in MergeIntoWord. Block
 * copies run as a head up to the first word boundary, a loop over whole words and a tail.
 * Atomicity holds per word: while an access spans several words, another thread can see some of
 * them changed and others not yet.
 */
#include "hw/WordMemory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "hw/WordChunks.h"

namespace sim {

namespace {
// Whole words of a block copy move as one value where a word's bytes lie in
// memory in the order they are numbered.
constexpr bool kWholeWordCopies = std::endian::native == std::endian::little;
}  // namespace

// The size rounds up to whole words, so 5 bytes take 2 words, while size_ keeps the exact byte
// count for Contains. make_unique value-initialises the array, so the memory starts as zeros.
WordMemory::WordMemory(std::size_t size)
    : size_(size), words_(std::make_unique<std::atomic<std::uint32_t>[]>((size + 3) / 4)) {}

std::uint32_t WordMemory::LoadSplit(std::uint32_t offset, unsigned width) const {
  std::uint32_t value = 0;
  ForEachWordChunk(offset, width, [&](const WordChunk& chunk) {
    const std::uint32_t word = words_[chunk.wordOffset >> 2].load(std::memory_order_acquire);
    // Four bytes at offset 3: byte 3 of word 0 lands in bits 0-7, then bytes 0-2 of word 1 land in
    // bits 8-31.
    value |= ((word & chunk.WordMask()) >> (8 * chunk.firstByte)) << (8 * chunk.done);
  });
  return value;
}

void WordMemory::StoreSplit(std::uint32_t offset, unsigned width, std::uint32_t value) {
  ForEachWordChunk(offset, width, [&](const WordChunk& chunk) {
    // Bytes of the value that lie past this chunk may remain in `bits`; the merge masks them off.
    const std::uint32_t bits = (value >> (8 * chunk.done)) << (8 * chunk.firstByte);
    MergeIntoWord(chunk.wordOffset >> 2, chunk.WordMask(), bits);
  });
}

void WordMemory::MergeIntoWord(std::size_t index, std::uint32_t mask, std::uint32_t bits) {
  std::atomic<std::uint32_t>& word = words_[index];
  if (mask == 0xFFFFFFFFu) {
    word.store(bits, std::memory_order_release);
    return;
  }
  std::uint32_t expected = word.load(std::memory_order_relaxed);
  // A failed exchange reloads `expected`, so each retry merges into the newest word and keeps what
  // another thread wrote beside it.
  while (!word.compare_exchange_weak(expected, (expected & ~mask) | (bits & mask),
                                     std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
}

std::uint32_t WordMemory::Modify32(std::uint32_t offset, std::uint32_t clearMask,
                                   std::uint32_t setMask) {
  std::atomic<std::uint32_t>& word = words_[offset >> 2];
  std::uint32_t expected = word.load(std::memory_order_relaxed);
  // Bits in both masks end up set, because setting comes after clearing.
  while (!word.compare_exchange_weak(expected, (expected & ~clearMask) | setMask,
                                     std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
  return expected;
}

void WordMemory::ReadBytes(std::uint32_t offset, std::span<std::uint8_t> destination) const {
  // The whole words between the ends are loaded as they are, in a loop of their own.
  const std::size_t head = BytesToWordBoundary(offset, destination.size());
  // Ten bytes at offset 3 give a head of 1, two whole words and a tail of 1. On a big-endian host
  // this is 0 and ReadChunks copies the rest.
  const std::size_t words = kWholeWordCopies ? (destination.size() - head) / 4 : 0;
  ReadChunks(offset, destination.first(head));
  for (std::size_t k = 0; k < words; ++k) {
    const std::uint32_t word = words_[((offset + head) >> 2) + k].load(std::memory_order_acquire);
    std::memcpy(destination.data() + head + 4 * k, &word, sizeof word);
  }
  const std::size_t done = head + 4 * words;
  ReadChunks(offset + static_cast<std::uint32_t>(done), destination.subspan(done));
}

void WordMemory::WriteBytes(std::uint32_t offset, std::span<const std::uint8_t> source) {
  // The whole words between the ends are stored as they are, in a loop of their own.
  const std::size_t head = BytesToWordBoundary(offset, source.size());
  const std::size_t words = kWholeWordCopies ? (source.size() - head) / 4 : 0;
  WriteChunks(offset, source.first(head));
  for (std::size_t k = 0; k < words; ++k) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, source.data() + head + 4 * k, sizeof bits);
    words_[((offset + head) >> 2) + k].store(bits, std::memory_order_release);
  }
  const std::size_t done = head + 4 * words;
  WriteChunks(offset + static_cast<std::uint32_t>(done), source.subspan(done));
}

std::size_t WordMemory::BytesToWordBoundary(std::uint32_t offset, std::size_t length) {
  // The outer mask turns the distance 4 of an aligned offset into 0; offset 5 gives 3.
  return std::min<std::size_t>((4 - (offset & 3)) & 3, length);
}

void WordMemory::ReadChunks(std::uint32_t offset, std::span<std::uint8_t> destination) const {
  ForEachWordChunk(offset, destination.size(), [&](const WordChunk& chunk) {
    const std::uint32_t word = words_[chunk.wordOffset >> 2].load(std::memory_order_acquire);
    if (kWholeWordCopies && chunk.byteCount == 4) {
      std::memcpy(destination.data() + chunk.done, &word, sizeof word);
      return;
    }
    for (unsigned i = 0; i < chunk.byteCount; ++i) {
      destination[chunk.done + i] = static_cast<std::uint8_t>(word >> (8 * (chunk.firstByte + i)));
    }
  });
}

void WordMemory::WriteChunks(std::uint32_t offset, std::span<const std::uint8_t> source) {
  ForEachWordChunk(offset, source.size(), [&](const WordChunk& chunk) {
    std::uint32_t bits = 0;
    if (kWholeWordCopies && chunk.byteCount == 4) {
      std::memcpy(&bits, source.data() + chunk.done, sizeof bits);
      words_[chunk.wordOffset >> 2].store(bits, std::memory_order_release);
      return;
    }
    for (unsigned i = 0; i < chunk.byteCount; ++i) {
      bits |= std::uint32_t{source[chunk.done + i]} << (8 * (chunk.firstByte + i));
    }
    MergeIntoWord(chunk.wordOffset >> 2, chunk.WordMask(), bits);
  });
}

}  // namespace sim
