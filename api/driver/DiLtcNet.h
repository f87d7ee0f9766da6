#pragma once
// The digital-input latch channels of one network: every application's
// channels in creation order, each named by its owner (the application
// number of the handle that made it) and the input's LogBitAddr, with the
// lock that guards them.
//
// In every input cycle each channel looks at its input bit in the new
// input image and counts the input's activations: an activation counts once,
// in its (filter + 1)-th consecutive active cycle. A channel whose byte lies
// at or beyond the input image's size never counts.
//
// Every call but PrepareChannel runs under `Lock`. Nodes are made before the
// lock is taken and linked by splicing; removed nodes are handed back to
// the caller, which frees them after the lock is released, so nothing under
// the lock allocates or frees.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>

#include "DriverPool.h"
#include "SpinLock.h"

namespace vexo {

struct DiLtcChannel {
  std::uint32_t LogBitAddr = 0;     // bits 0-13 the image byte, bits 16-20 the bit
  std::uint16_t Filter = 0;         // active cycles an activation must exceed
  std::uint8_t Invert = 0;          // non-zero: a 0 bit is the active level
  std::uint8_t Latched = 0;         // the current activation has been counted
  std::uint16_t OnCount = 0;        // counted activations, wrapping from 65535 to 0
  std::uint32_t ActiveCycles = 0;   // consecutive active cycles, held at 65535
  std::int32_t Owner = 0;           // application number of the creating handle

  // The input's active state in `image` of `imageSize` bytes; an input
  // beyond the image is never active.
  bool ActiveIn(const std::uint8_t* image, std::uint32_t imageSize) const;
  // One input cycle.
  void OnInPDO(const std::uint8_t* image, std::uint32_t imageSize);
};

class DiLtcNet {
 public:
  using Channels = std::list<DiLtcChannel, DriverPoolAllocator<DiLtcChannel>>;

  // Channels per network, so that the per-cycle walk stays bounded.
  static constexpr std::size_t kMaxChannels = 1024;
  static constexpr std::uint32_t kMaxActiveCycles = 0xFFFF;

  // A one-entry node; nothing when memory is short. No lock held.
  static std::optional<Channels> PrepareChannel();

  wdm::SpinLock Lock{wdm::LockRank::ServiceTable, "latch channels"};

  // Links the prepared node; false (node left in place) when the network is full.
  bool Link(Channels& node);
  // Null when `owner` has no channel for the address.
  DiLtcChannel* Find(std::int32_t owner, std::uint32_t logBitAddr);
  Channels Take(std::int32_t owner, std::uint32_t logBitAddr);
  Channels TakeOf(std::int32_t owner);
  Channels TakeAll();

  void OnInPDO(const std::uint8_t* image, std::uint32_t imageSize) {
    for (DiLtcChannel& channel : channels_) channel.OnInPDO(image, imageSize);
  }
  std::size_t Count() const { return channels_.size(); }

 private:
  Channels channels_;
};

}  // namespace vexo
