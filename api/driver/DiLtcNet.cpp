/*
 * Counts filtered activations of single input bits. A channel's OnInPDO asks ActiveIn for the
 * level, lengthens or clears its run of active cycles and raises OnCount once the run outlasts the
 * filter. The list methods move whole nodes between lists, so a pointer from Find stays good until
 * its channel is taken out and freed.
 */
#include "DiLtcNet.h"

#include <atomic>
#include <new>

#include "TakeMatching.h"

namespace vexo {

namespace {

constexpr std::uint32_t kByteMask = 0x3FFF;
constexpr unsigned kBitShift = 16;
constexpr std::uint32_t kBitMask = 0x1F;

}  // namespace

bool DiLtcChannel::ActiveIn(const std::uint8_t* image, std::uint32_t imageSize) const {
  const std::uint32_t byte = LogBitAddr & kByteMask;
  if (byte >= imageSize) return false;
  // LogBitAddr 0x00030012 selects byte 18, bit 3; bit numbers 8 to 31 read as level 0, which
  // Invert turns into active.
  const unsigned bit = (LogBitAddr >> kBitShift) & kBitMask;
  // The mapped image is open to every process: one byte, read once.
  const std::uint8_t value =
      std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(image[byte])).load(std::memory_order_relaxed);
  const bool level = bit < 8 && ((value >> bit) & 1u) != 0;
  return Invert != 0 ? !level : level;
}

void DiLtcChannel::OnInPDO(const std::uint8_t* image, std::uint32_t imageSize) {
  // Tested apart from ActiveIn, whose false would clear the run; an input outside the image keeps
  // its state instead.
  if ((LogBitAddr & kByteMask) >= imageSize) return;
  if (!ActiveIn(image, imageSize)) {
    ActiveCycles = 0;
    Latched = 0;
    return;
  }
  if (ActiveCycles < DiLtcNet::kMaxActiveCycles) ++ActiveCycles;
  // With Filter 2 the third active cycle counts, and Latched then blocks further counts until an
  // inactive cycle.
  if (ActiveCycles > Filter && Latched == 0) {
    Latched = 1;
    ++OnCount;
  }
}

std::optional<DiLtcNet::Channels> DiLtcNet::PrepareChannel() {
  try {
    Channels node;
    node.emplace_back();
    return node;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

bool DiLtcNet::Link(Channels& node) {
  if (channels_.size() >= kMaxChannels) return false;
  channels_.splice(channels_.end(), node);
  return true;
}

DiLtcChannel* DiLtcNet::Find(std::int32_t owner, std::uint32_t logBitAddr) {
  for (DiLtcChannel& channel : channels_)
    if (channel.Owner == owner && channel.LogBitAddr == logBitAddr) return &channel;
  return nullptr;
}

DiLtcNet::Channels DiLtcNet::Take(std::int32_t owner, std::uint32_t logBitAddr) {
  return TakeMatching(channels_, [&](const DiLtcChannel& c) { return c.Owner == owner && c.LogBitAddr == logBitAddr; });
}

DiLtcNet::Channels DiLtcNet::TakeOf(std::int32_t owner) {
  return TakeMatching(channels_, [&](const DiLtcChannel& c) { return c.Owner == owner; });
}

DiLtcNet::Channels DiLtcNet::TakeAll() {
  Channels taken;
  taken.splice(taken.end(), channels_);
  return taken;
}

}  // namespace vexo
