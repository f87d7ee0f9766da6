/*
 * Gives host buffers page-aligned bus addresses and serves transfers by finding the buffer that
 * holds the whole range, with one mutex guarding the map.
 */
#include "BusAddressMap.h"

#include <cstring>

namespace wdm {
namespace {
constexpr std::uint64_t kPage = 4096;
constexpr std::uint64_t kBusSpaceEnd = 0x100000000ull;
}  // namespace

std::uint32_t BusAddressMap::Register(void* hostMemory, std::size_t length) {
  std::lock_guard lock(mutex_);
  // Rounded up to whole pages, at least one: 0 and 4096 bytes take 4096, 4097 takes 8192.
  const std::uint64_t span = (std::max<std::uint64_t>(length, 1) + kPage - 1) / kPage * kPage;
  // Addresses are never reused, so a stale bus address held by a board
  // cannot reach a later buffer.
  if (hostMemory == nullptr || nextAddress_ + span > kBusSpaceEnd) return 0;
  const auto address = static_cast<std::uint32_t>(nextAddress_);
  nextAddress_ += span + kPage;  // a guard page between buffers
  // Keeps the unrounded length, so the rest of the last page is refused too.
  ranges_.emplace(address, Range{static_cast<std::uint8_t*>(hostMemory), length});
  return address;
}

void BusAddressMap::Unregister(std::uint32_t busAddress) {
  // Waits for a copy in progress, so once this returns no transfer still touches the buffer.
  std::lock_guard lock(mutex_);
  ranges_.erase(busAddress);
}

std::size_t BusAddressMap::RegisteredCount() const {
  std::lock_guard lock(mutex_);
  return ranges_.size();
}

std::uint8_t* BusAddressMap::Resolve(std::uint32_t busAddress, std::size_t length) {
  // The first range starting above the address; the one before it is the only candidate.
  auto it = ranges_.upper_bound(busAddress);
  if (it == ranges_.begin()) return nullptr;
  --it;
  const std::uint64_t offset = busAddress - it->first;
  // For a 100-byte buffer, offset 96 with length 4 passes and length 5 fails.
  if (offset + length > it->second.length) return nullptr;
  return it->second.host + offset;
}

bool BusAddressMap::Read(std::uint32_t busAddress, void* destination, std::size_t length) {
  std::lock_guard lock(mutex_);
  std::uint8_t* host = Resolve(busAddress, length);
  if (host == nullptr) return false;
  if (length != 0) std::memcpy(destination, host, length);
  return true;
}

bool BusAddressMap::Write(std::uint32_t busAddress, const void* source, std::size_t length) {
  std::lock_guard lock(mutex_);
  std::uint8_t* host = Resolve(busAddress, length);
  if (host == nullptr) return false;
  if (length != 0) std::memcpy(host, source, length);
  return true;
}

}  // namespace wdm
