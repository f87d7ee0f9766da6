#pragma once
// The address range a handle reserves for the blocks the driver shares with
// it. The host places each block in it and tells where; the block is mapped
// there before the open completes, so the driver never waits for this
// process to answer. When the handle closes, the range is not returned to
// the system: it is covered with read-only zero pages, so a thread that
// still reads through an old pointer reads zeros instead of faulting, and
// later regions of the same size reuse it, so repeated opening and closing
// does not grow the address space.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "DeviceView.h"
#include "HeldFd.h"

namespace win {

class ViewRegion {
 public:
  // Reserves `size` bytes (whole pages) of address space; nullopt when the
  // system refuses.
  static std::optional<ViewRegion> Reserve(std::size_t size);

  ViewRegion(ViewRegion&& other) noexcept;
  ViewRegion& operator=(ViewRegion&& other) noexcept;
  ViewRegion(const ViewRegion&) = delete;
  ViewRegion& operator=(const ViewRegion&) = delete;
  ~ViewRegion();

  std::uint64_t Base() const { return reinterpret_cast<std::uintptr_t>(base_); }
  std::size_t Size() const { return size_; }

  // Maps `size` bytes of the memory file `block`, shared and writable, at
  // `address`; nullopt when the range is not a page-aligned part of the
  // region, the file is smaller, its number no longer names it or the
  // mapping fails.
  std::optional<DeviceView> Map(const HeldFd& block, std::uint64_t address, std::size_t size);

  // Retires the region in a process forked from the one that reserved it:
  // covered with zero pages like any retired region, without the lock the
  // parent's threads share (the child has no other thread to hand it back).
  void RetireInForkedChild();

 private:
  ViewRegion(std::uint8_t* base, std::size_t size) : base_(base), size_(size) {}
  void Retire();

  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace win
