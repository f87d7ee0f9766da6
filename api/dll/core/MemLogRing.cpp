/*
 * Keeps a byte ring behind a small header in a view of shared memory. The total is reduced modulo
 * the capacity only when a position is needed, so one number tells both where to write next and
 * whether the ring has wrapped. Append and ReadOldestFirst both start from Capacity and do nothing
 * when it is 0.
 */
#include "MemLogRing.h"

#include <algorithm>
#include <cstring>

#include "SharedWord.h"

namespace vexo {

void TMemLogRing::Initialise() {
  if (viewSize_ <= kMemLogHeaderBytes) return;
  TMemLogHeader& header = Header();
  StoreShared(header.total, std::uint64_t{0});
  StoreShared(header.reserved, std::uint64_t{0});
  StoreShared(header.flags, std::uint32_t{0});
  StoreShared(header.capacity, std::uint64_t{viewSize_ - kMemLogHeaderBytes});
}

std::uint64_t TMemLogRing::Capacity() const {
  if (viewSize_ <= kMemLogHeaderBytes) return 0;
  const std::uint64_t capacity = LoadShared(Header().capacity);
  return capacity <= viewSize_ - kMemLogHeaderBytes ? capacity : 0;
}

std::uint64_t TMemLogRing::Total() const {
  return viewSize_ > kMemLogHeaderBytes ? LoadShared(Header().total) : 0;
}

bool TMemLogRing::IsDumping() const { return (LoadShared(Header().flags) & kMemLogDumping) != 0; }

void TMemLogRing::SetDumping(bool dumping) {
  if (dumping) {
    SetBits(Header().flags, kMemLogDumping);
  } else {
    ClearBits(Header().flags, kMemLogDumping);
  }
}

void TMemLogRing::ClearTotal() { StoreShared(Header().total, std::uint64_t{0}); }

bool TMemLogRing::Append(std::string_view text) {
  const std::uint64_t capacity = Capacity();
  // Capacity is tested first, because IsDumping reads the header without looking at the view size.
  if (capacity == 0 || text.empty() || IsDumping()) return false;
  const std::uint64_t total = LoadShared(Header().total);
  // Only the last `capacity` bytes of an overlong text can survive; the
  // bytes before them advance the position as if written.
  const std::uint64_t skipped = text.size() > capacity ? text.size() - capacity : 0;
  const std::string_view kept = text.substr(skipped);
  // With capacity 100, total 250 and 130 bytes of text, skipped is 30 and position is 280 % 100 =
  // 80. The first copy takes 20 bytes, the second puts the other 80 at the start.
  const std::uint64_t position = (total + skipped) % capacity;
  const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(kept.size(), capacity - position));
  std::memcpy(Ring() + position, kept.data(), first);
  std::memcpy(Ring(), kept.data() + first, kept.size() - first);
  StoreShared(Header().total, total + text.size());
  return true;
}

void TMemLogRing::ReadOldestFirst(
    const std::function<void(const std::byte*, std::size_t)>& write) const {
  const std::uint64_t capacity = Capacity();
  if (capacity == 0) return;
  const std::uint64_t total = Total();
  // Past one full turn, the oldest byte lies where the next write would go. A total equal to the
  // capacity still reads from the start.
  if (total > capacity) {
    const std::size_t position = static_cast<std::size_t>(total % capacity);
    write(Ring() + position, static_cast<std::size_t>(capacity) - position);
    if (position > 0) write(Ring(), position);
  } else if (total > 0) {
    write(Ring(), static_cast<std::size_t>(total));
  }
}

}  // namespace vexo
