#pragma once
// The board's flash for its firmware image: the stored image with its
// information block, and per network the image being written.
//
// Writing: a download starts a new image (the first chunk), appends further
// chunks, and commits with the information block, which must carry the
// magic and the byte count of the image written. Only the commit replaces
// the stored image, in one step: a download that stops early (cancelled, a
// lost board command, a firmware restart) leaves the stored image as it
// was. An information block of byte count 0 stores an empty image.
//
// Reading: the information block as stored, and the image chunk by chunk.
// An erased flash reads 0xFF everywhere, so its information block carries
// no magic.
//
// The flash keeps its contents across a firmware restart. A new board holds
// a factory image (FactoryImage()).
//
// Test script: damage the stored image (a flipped byte, the magic gone), or
// make the next commit store a byte wrongly (a flash write fault), so that
// reading back shows what a bad flash shows.
//
// Safe from any thread; one mutex guards the flash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "hw/BoardLayout.h"
#include "VexoEcatRecords.h"

namespace sim {

struct FlashImage {
  std::vector<std::uint8_t> bytes;
  TEcFwFileInfo info{};
};

class FirmwareFlash {
 public:
  // Largest image the flash takes.
  static constexpr std::size_t kCapacity = 1u << 20;

  // A deterministic image of a few kilobytes with a valid information block.
  static FlashImage FactoryImage();

  FirmwareFlash() : stored_(FactoryImage()) {}
  FirmwareFlash(const FirmwareFlash&) = delete;
  FirmwareFlash& operator=(const FirmwareFlash&) = delete;

  // --- Writing (the firmware's download command). Each returns 0 or the
  // board result that refuses the step; a refused step ends the network's
  // image being written.
  std::int32_t StartImage(int network, std::span<const std::uint8_t> chunk);
  std::int32_t AppendChunk(int network, std::span<const std::uint8_t> chunk);
  std::int32_t Commit(int network, const TEcFwFileInfo& info);
  // The images being written are lost (the firmware restarted).
  void DropPendingImages();

  // --- Reading (the firmware's upload command).
  TEcFwFileInfo StoredInfo() const;
  // Up to `maxBytes` of the stored image from `offset`; nothing when the
  // offset lies beyond the image's end. `last`: the chunk reaches the end.
  std::optional<std::vector<std::uint8_t>> ReadChunk(std::size_t offset, std::size_t maxBytes,
                                                     bool& last) const;

  // --- Script interface.
  FlashImage Stored() const;
  void Store(FlashImage image);
  void Erase();
  // Flips the bits of `mask` in the stored image's byte; false past its end.
  bool CorruptByte(std::size_t offset, std::uint8_t mask = 0xFF);
  // The stored information block loses its magic (the image stays).
  void DropMagic();
  // The next commit stores its byte `offset` with the bits of `mask` flipped
  // (when the image is that long); the fault then clears.
  void FailNextWrite(std::size_t offset, std::uint8_t mask = 0xFF);
  // Whether a download is being written on the network.
  bool Writing(int network) const;

 private:
  using Pending = std::optional<std::vector<std::uint8_t>>;
  struct WriteFault {
    std::size_t offset;
    std::uint8_t mask;
  };

  Pending* PendingOf(int network);

  mutable std::mutex mutex_;
  FlashImage stored_;
  std::array<Pending, layout::kMaxNetworks> pending_;
  std::optional<WriteFault> writeFault_;
};

}  // namespace sim
