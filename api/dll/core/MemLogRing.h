#pragma once
// The ring of the memory log: appending with wrap-around and reading it back
// oldest byte first. The header lives in memory shared with other processes,
// so its values are bounded by the view before they are used; the caller
// holds the memory-log mutex.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "MemLogHeader.h"

namespace vexo {

class TMemLogRing {
 public:
  // `view` covers the whole mapping (header and ring), `viewSize` bytes.
  TMemLogRing(std::byte* view, std::size_t viewSize) : view_(view), viewSize_(viewSize) {}

  // Writes a fresh header for a ring filling the view.
  void Initialise();

  // The header's capacity when it fits the view, else 0 (nothing usable).
  std::uint64_t Capacity() const;
  std::uint64_t Total() const;
  bool IsDumping() const;
  void SetDumping(bool dumping);
  void ClearTotal();

  // Appends the text at total modulo capacity, wrapping at the end, and
  // advances total. A text longer than the ring keeps its last `capacity`
  // bytes. False (nothing written) while dumping or without a usable ring.
  bool Append(std::string_view text);

  // Hands the ring's contents to `write` oldest byte first, in at most two
  // pieces.
  void ReadOldestFirst(const std::function<void(const std::byte*, std::size_t)>& write) const;

 private:
  TMemLogHeader& Header() const { return *reinterpret_cast<TMemLogHeader*>(view_); }
  std::byte* Ring() const { return view_ + kMemLogHeaderBytes; }

  std::byte* view_;
  std::size_t viewSize_;
};

}  // namespace vexo
