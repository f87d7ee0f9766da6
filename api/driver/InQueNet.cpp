/*
 * Owns a network's capture channels and common triggers in two lists. Objects are built as
 * one-entry lists, linked by splicing, and handed back to the caller as lists when they leave.
 * Channels point directly at common triggers, so taking a trigger out also detaches it from the
 * channels that use it.
 */
#include "InQueNet.h"

#include <atomic>
#include <new>

#include "TakeMatching.h"

namespace vexo {

namespace {

// Handles of channels and common triggers of every device, so that a handle
// never names an object of another network or one made after it was freed.
std::uint64_t NextHandle() {
  // Shared by all networks and only ever counted up. Relaxed order is enough because just the
  // uniqueness of the number matters, not the order of other memory accesses.
  static std::atomic<std::uint64_t> next{0x10000};
  return next.fetch_add(1, std::memory_order_relaxed);
}

template <class List>
std::optional<List> PrepareNode() {
  try {
    List node;
    // The allocation happens here, so the later Link has nothing left that can fail for lack of
    // memory.
    node.emplace_back();
    node.back().Handle = NextHandle();
    return node;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<InQueNet::Channels> InQueNet::PrepareChannel() { return PrepareNode<Channels>(); }
std::optional<InQueNet::CommonTrgs> InQueNet::PrepareCommonTrg() { return PrepareNode<CommonTrgs>(); }

bool InQueNet::Link(Channels& node) {
  // When the list is full the node stays with the caller, who still owns it.
  if (channels_.size() >= kMaxChannels) return false;
  // Splicing moves the list node itself, so the object keeps its address and pointers to it stay
  // valid.
  channels_.splice(channels_.end(), node);
  return true;
}

bool InQueNet::Link(CommonTrgs& node) {
  if (commonTrgs_.size() >= kMaxCommonTrgs) return false;
  commonTrgs_.splice(commonTrgs_.end(), node);
  return true;
}

InQueChannel* InQueNet::FindChannel(std::uint64_t handle) {
  for (InQueChannel& channel : channels_)
    if (channel.Handle == handle) return &channel;
  return nullptr;
}

InQueCommonTrg* InQueNet::FindCommonTrg(std::uint64_t handle) {
  for (InQueCommonTrg& trigger : commonTrgs_)
    if (trigger.Handle == handle) return &trigger;
  return nullptr;
}

InQueNet::Channels InQueNet::TakeChannel(std::uint64_t handle, std::int32_t owner) {
  // The owner must match too, so a handle given by another application takes nothing.
  return TakeMatching(channels_, [&](const InQueChannel& c) { return c.Handle == handle && c.Owner == owner; });
}

InQueNet::Channels InQueNet::TakeChannelsOf(std::int32_t owner) {
  return TakeMatching(channels_, [&](const InQueChannel& c) { return c.Owner == owner; });
}

void InQueNet::DetachFromChannels(const InQueCommonTrg& trigger) {
  for (InQueChannel& channel : channels_) {
    for (InQueTrigger* used : {&channel.Start, &channel.Stop}) {
      // One channel may use the same trigger for both start and stop, so each is tested
      // separately.
      if (used->Mode() == kInQueModeCommon && used->Common == &trigger) used->DropCommon();
    }
  }
}

InQueNet::CommonTrgs InQueNet::TakeCommonTrg(std::uint64_t handle) {
  CommonTrgs taken = TakeMatching(commonTrgs_, [&](const InQueCommonTrg& t) { return t.Handle == handle; });
  // Must come before the caller can free the taken trigger, or channels would keep evaluating
  // through a dangling pointer.
  for (const InQueCommonTrg& trigger : taken) DetachFromChannels(trigger);
  return taken;
}

InQueNet::CommonTrgs InQueNet::TakeCommonTrgsOf(std::int32_t owner) {
  CommonTrgs taken = TakeMatching(commonTrgs_, [&](const InQueCommonTrg& t) { return t.Owner == owner; });
  for (const InQueCommonTrg& trigger : taken) DetachFromChannels(trigger);
  return taken;
}

void InQueNet::TakeAll(Channels& channels, CommonTrgs& commonTrgs) {
  // No detaching here: channels and triggers leave together, so the channels' pointers hold only
  // as long as the caller keeps the trigger list.
  channels.splice(channels.end(), channels_);
  commonTrgs.splice(commonTrgs.end(), commonTrgs_);
}

}  // namespace vexo
