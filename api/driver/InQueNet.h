#pragma once
// The input capture of one network: the channels of every application and
// the network's common triggers, with the lock that guards them.
//
// Handles are opaque numbers drawn from one driver-wide sequence that never
// repeats: a handle is only ever compared with those in the lists, never
// used as an address, and a stale handle names nothing rather than a newer
// object. Any application may use a handle it knows; only the creator
// removes a channel.
//
// Every call but the Prepare functions runs under `Lock`. Nodes are made
// before the lock is taken and linked by splicing; removed nodes are
// handed back to the caller, which frees them after the lock is released,
// so nothing under the lock allocates or frees.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>

#include "DriverPool.h"
#include "InQueChannel.h"
#include "SpinLock.h"

namespace vexo {

class InQueNet {
 public:
  using Channels = std::list<InQueChannel, DriverPoolAllocator<InQueChannel>>;
  using CommonTrgs = std::list<InQueCommonTrg, DriverPoolAllocator<InQueCommonTrg>>;

  // Objects per network, so that the per-cycle walk stays bounded.
  static constexpr std::size_t kMaxChannels = 256;
  static constexpr std::size_t kMaxCommonTrgs = 256;

  // A one-entry node with a new handle; nothing when memory is short. No lock held.
  static std::optional<Channels> PrepareChannel();
  static std::optional<CommonTrgs> PrepareCommonTrg();

  wdm::SpinLock Lock{wdm::LockRank::ServiceTable, "input capture"};

  // Links the prepared node; false (node left in place) when the network is full.
  bool Link(Channels& node);
  bool Link(CommonTrgs& node);

  // Null when no list of the network holds the handle.
  InQueChannel* FindChannel(std::uint64_t handle);
  InQueCommonTrg* FindCommonTrg(std::uint64_t handle);

  // Unlinks the channel when it belongs to `owner`.
  Channels TakeChannel(std::uint64_t handle, std::int32_t owner);
  Channels TakeChannelsOf(std::int32_t owner);
  // Unlinks the common trigger; every channel trigger that names it falls
  // back to mode 0.
  CommonTrgs TakeCommonTrg(std::uint64_t handle);
  CommonTrgs TakeCommonTrgsOf(std::int32_t owner);
  // Everything, for the destruction of the device.
  void TakeAll(Channels& channels, CommonTrgs& commonTrgs);

  // Per input image: every channel, then (separately) every common trigger.
  void ChannelsOnInPDO(const std::uint8_t* image) {
    for (InQueChannel& channel : channels_) channel.OnInPDO(image);
  }
  void CommonTrgsOnInPDO(const std::uint8_t* image) {
    for (InQueCommonTrg& trigger : commonTrgs_) trigger.OnInPDO(image);
  }

  std::size_t ChannelCount() const { return channels_.size(); }
  std::size_t CommonTrgCount() const { return commonTrgs_.size(); }

 private:
  void DetachFromChannels(const InQueCommonTrg& trigger);

  Channels channels_;
  CommonTrgs commonTrgs_;
};

}  // namespace vexo
