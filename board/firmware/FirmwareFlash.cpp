/*
 * Builds up a downloaded image per network in memory and swaps a finished one into the stored
 * image, which uploads read back in chunks. StartImage opens a network's slot, AppendChunk extends
 * it, and Commit checks it against the information block before moving it over. The stored image
 * is shared by the networks, so the later of two commits wins.
 */
#include "firmware/FirmwareFlash.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "firmware/BoardResults.h"

namespace sim {

namespace {

constexpr std::size_t kFactoryImageBytes = 12'345;

TEcFwDate Date(std::uint16_t year, std::uint16_t month, std::uint16_t dayOfWeek, std::uint16_t day,
               std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
  return TEcFwDate{year, month, dayOfWeek, day, hour, minute, second, 0};
}

}  // namespace

FlashImage FirmwareFlash::FactoryImage() {
  FlashImage image;
  image.bytes.resize(kFactoryImageBytes);
  // A small linear congruential sequence: every byte value occurs, nothing repeats per chunk.
  std::uint32_t state = 0x2545F491u;
  for (auto& byte : image.bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a sequence modulo 2^32 repeat after short
    // periods.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  image.info.Magic = ecFwFileInfo_Magic;
  image.info.ByteCount = kFactoryImageBytes;
  image.info.FileDate = Date(2023, 11, 3, 15, 9, 30, 0);   // Wednesday, 15 November 2023
  image.info.DnldDate = Date(2023, 11, 4, 16, 14, 5, 12);  // Thursday, 16 November 2023
  return image;
}

// Takes no lock itself: callers hold mutex_ and use the pointer only under it, since it points
// into the guarded array.
FirmwareFlash::Pending* FirmwareFlash::PendingOf(int network) {
  if (network < 0 || network >= layout::kMaxNetworks) return nullptr;
  return &pending_[static_cast<std::size_t>(network)];
}

std::int32_t FirmwareFlash::StartImage(int network, std::span<const std::uint8_t> chunk) {
  std::lock_guard lock(mutex_);
  Pending* pending = PendingOf(network);
  if (pending == nullptr) return result::kBadIndex;
  // Replaces whatever an unfinished download left. Even an empty chunk leaves the slot engaged, so
  // the download counts as started.
  pending->emplace(chunk.begin(), chunk.end());
  return 0;
}

std::int32_t FirmwareFlash::AppendChunk(int network, std::span<const std::uint8_t> chunk) {
  std::lock_guard lock(mutex_);
  Pending* pending = PendingOf(network);
  if (pending == nullptr) return result::kBadIndex;
  if (!*pending) return result::kNoImageStarted;
  // An image may fill kCapacity exactly: 1,048,000 bytes held plus 576 fit, while 577 more drop
  // the whole download.
  if ((*pending)->size() + chunk.size() > kCapacity) {
    pending->reset();
    return result::kStorageFull;
  }
  (*pending)->insert((*pending)->end(), chunk.begin(), chunk.end());
  return 0;
}

std::int32_t FirmwareFlash::Commit(int network, const TEcFwFileInfo& info) {
  std::lock_guard lock(mutex_);
  Pending* pending = PendingOf(network);
  if (pending == nullptr) return result::kBadIndex;
  // A block of byte count 0 stores an empty image, whatever an earlier
  // download left unfinished (an empty image is written without chunks).
  std::vector<std::uint8_t> bytes;
  if (*pending && info.ByteCount != 0) bytes = std::move(**pending);
  // Moving the vector out leaves the optional engaged, so a started download still shows here;
  // this must be read before the reset.
  const bool started = pending->has_value() || info.ByteCount == 0;
  pending->reset();
  if (!started) return result::kNoImageStarted;
  if (info.Magic != ecFwFileInfo_Magic || info.ByteCount != bytes.size()) return result::kBadImageInfo;
  // Comes after the length check, as the flip changes no length. A fault at offset 5000 stays
  // armed through a 4000-byte image.
  if (writeFault_ && writeFault_->offset < bytes.size()) {
    bytes[writeFault_->offset] ^= writeFault_->mask;
    writeFault_.reset();
  }
  stored_.bytes = std::move(bytes);
  stored_.info = info;
  return 0;
}

void FirmwareFlash::DropPendingImages() {
  std::lock_guard lock(mutex_);
  for (auto& pending : pending_) pending.reset();
}

TEcFwFileInfo FirmwareFlash::StoredInfo() const {
  std::lock_guard lock(mutex_);
  return stored_.info;
}

std::optional<std::vector<std::uint8_t>> FirmwareFlash::ReadChunk(std::size_t offset, std::size_t maxBytes,
                                                                  bool& last) const {
  std::lock_guard lock(mutex_);
  const std::size_t size = stored_.bytes.size();
  // An offset equal to the size gives an empty last chunk, so an empty image can be read too. Of
  // 12,345 bytes, offset 12,000 with maxBytes 1,000 gives 345 and sets `last`. The check also
  // keeps the subtraction below from wrapping.
  if (offset > size) return std::nullopt;
  const std::size_t count = std::min(maxBytes, size - offset);
  last = offset + count >= size;
  const auto from = stored_.bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  return std::vector<std::uint8_t>(from, from + static_cast<std::ptrdiff_t>(count));
}

FlashImage FirmwareFlash::Stored() const {
  std::lock_guard lock(mutex_);
  return stored_;
}

void FirmwareFlash::Store(FlashImage image) {
  std::lock_guard lock(mutex_);
  stored_ = std::move(image);
}

void FirmwareFlash::Erase() {
  std::lock_guard lock(mutex_);
  stored_.bytes.clear();
  std::memset(&stored_.info, 0xFF, sizeof stored_.info);
}

bool FirmwareFlash::CorruptByte(std::size_t offset, std::uint8_t mask) {
  std::lock_guard lock(mutex_);
  if (offset >= stored_.bytes.size()) return false;
  // Flipping with the same mask again restores the byte.
  stored_.bytes[offset] ^= mask;
  return true;
}

void FirmwareFlash::DropMagic() {
  std::lock_guard lock(mutex_);
  stored_.info.Magic = 0;
}

void FirmwareFlash::FailNextWrite(std::size_t offset, std::uint8_t mask) {
  std::lock_guard lock(mutex_);
  writeFault_ = WriteFault{offset, mask};
}

bool FirmwareFlash::Writing(int network) const {
  std::lock_guard lock(mutex_);
  if (network < 0 || network >= layout::kMaxNetworks) return false;
  return pending_[static_cast<std::size_t>(network)].has_value();
}

}  // namespace sim
