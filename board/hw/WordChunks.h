#pragma once
// Splits a byte range into pieces that each lie inside one aligned 32-bit
// word, the unit in which board memory and registers are stored. Bytes are
// numbered little-endian inside a word: byte k is bits 8k..8k+7.

#include <algorithm>
#include <cstdint>

namespace sim {

struct WordChunk {
  std::uint32_t wordOffset;  // byte offset of the aligned word
  unsigned firstByte;        // first byte of the chunk inside the word (0-3)
  unsigned byteCount;        // bytes of the chunk (1-4)
  std::uint64_t done;        // bytes of the range before this chunk

  // Mask of the chunk's bytes inside the word.
  constexpr std::uint32_t WordMask() const {
    const std::uint32_t low = byteCount >= 4 ? 0xFFFFFFFFu : (1u << (8 * byteCount)) - 1;
    return low << (8 * firstByte);
  }
};

// Calls visit(chunk) for each word piece of [offset, offset + length).
template <typename Visit>
constexpr void ForEachWordChunk(std::uint64_t offset, std::uint64_t length, Visit&& visit) {
  std::uint64_t done = 0;
  while (done < length) {
    const std::uint64_t at = offset + done;
    const auto first = static_cast<unsigned>(at & 3);
    const auto count = static_cast<unsigned>(std::min<std::uint64_t>(4 - first, length - done));
    visit(WordChunk{static_cast<std::uint32_t>(at & ~std::uint64_t{3}), first, count, done});
    done += count;
  }
}

}  // namespace sim

namespace sim {

// Reads `width` bytes at `offset` from a space stored as words:
// readWord(wordOffset, byteMask) returns the word, of which only the bytes
// in byteMask are used (registers may have read side effects per byte).
template <typename ReadWord>
std::uint32_t ReadThroughWords(std::uint32_t offset, unsigned width, ReadWord&& readWord) {
  std::uint32_t value = 0;
  ForEachWordChunk(offset, width, [&](const WordChunk& chunk) {
    const std::uint32_t word = readWord(chunk.wordOffset, chunk.WordMask());
    value |= ((word & chunk.WordMask()) >> (8 * chunk.firstByte)) << (8 * chunk.done);
  });
  return value;
}

// Writes `width` bytes of `value` at `offset`: writeWord(wordOffset, bits,
// byteMask) receives the bytes placed at their position in the word.
template <typename WriteWord>
void WriteThroughWords(std::uint32_t offset, unsigned width, std::uint32_t value,
                       WriteWord&& writeWord) {
  ForEachWordChunk(offset, width, [&](const WordChunk& chunk) {
    writeWord(chunk.wordOffset, (value >> (8 * chunk.done)) << (8 * chunk.firstByte),
              chunk.WordMask());
  });
}

}  // namespace sim
