#pragma once
// Writes into one memory area gathered into runs: a write that continues
// where the last one ended joins its run, any other ends the run first, and
// each run reaches the area in one block copy. Board memory merges the
// partial words at a copy's ends into the words around them (one atomic
// read-modify-write each); the slaves' process data and the axes' status
// records of a cycle lie back to back, so gathered they cost those merges
// once per run instead of once per piece. The area ends up exactly as with
// the pieces written one by one, in order. A piece outside the area is
// dropped, as MemoryArea drops it. The gathered bytes reach the area at
// Flush and when the writer ends. Not thread-safe: one writer per thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "hw/MemoryArea.h"

namespace sim {

class GatheredWrites {
 public:
  // Longest run gathered; a longer one is written in pieces of this size.
  static constexpr std::size_t kCapacity = 2048;

  explicit GatheredWrites(MemoryArea& area) : area_(area) {}
  GatheredWrites(const GatheredWrites&) = delete;
  GatheredWrites& operator=(const GatheredWrites&) = delete;
  ~GatheredWrites() { Flush(); }

  // False (nothing written) for a piece outside the area.
  bool Write(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    // The usual piece continues the run inside the area and fits: appended
    // here (the run ends inside the area, so the piece starts there).
    if (length_ != 0 && std::uint64_t{start_} + length_ == offset && bytes.size() <= kCapacity - length_ &&
        bytes.size() <= area_.Size() - offset) {
      std::memcpy(run_.data() + length_, bytes.data(), bytes.size());
      length_ += bytes.size();
      return true;
    }
    return WriteApart(offset, bytes);
  }
  // The run gathered so far into the area.
  void Flush();

 private:
  // Any other piece: a new run, or the run in blocks of kCapacity.
  bool WriteApart(std::uint32_t offset, std::span<const std::uint8_t> bytes);

  MemoryArea& area_;
  std::uint32_t start_ = 0;
  std::size_t length_ = 0;
  std::array<std::uint8_t, kCapacity> run_;
};

}  // namespace sim
