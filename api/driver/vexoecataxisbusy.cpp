// Move-pending marks: an axis is busy from the moment its move is posted.
// The mark forces the motion state 14 into the axis's status record in
// `InPDOImage` until the board reports a state of its own or about 20 ms
// of cycles have passed.

#include <cstring>
#include <mutex>

#include "DspTrackList.h"
#include "EcmAxisInfo.h"
#include "MirroredCodes.h"
#include "PayloadFields.h"
#include "SharedWord.h"
#include "vexoecatdevice.h"

namespace vexo {

namespace {

constexpr std::int16_t kMstMovePosted = 14;
constexpr std::size_t kMstOffset = offsetof(TEcmAxisStatus, Mst);
constexpr std::uint32_t kMarkLastsUs = 20000;

// The motion state of the axis's status record in `image`; null when the
// record's offset would put it outside the image.
std::uint8_t* MstOf(std::uint8_t* image, const TEcmAxisInfo& axis) {
  const std::uint16_t offset = LoadShared(axis.StsOfs);
  return offset <= kMaxAxisStsOfs ? image + offset + kMstOffset : nullptr;
}

std::int16_t LoadMst(const std::uint8_t* mst) {
  std::int16_t value;
  std::memcpy(&value, mst, sizeof value);
  return value;
}

void StoreMst(std::uint8_t* mst, std::int16_t value) { std::memcpy(mst, &value, sizeof value); }

bool IsConfigured(std::uint32_t flags) { return (flags & AxisFlags::kConfigured) != 0; }

}  // namespace

void VexoECATDevice::Axis_MarkCmdBusy(unsigned net, unsigned axis, bool takeImageLock) {
  if (axis >= kMaxAxes) return;
  WdmNetCtxt& ctx = NetCtxt(net);
  std::unique_lock lock(*imageLock_[net], std::defer_lock);
  if (takeImageLock) lock.lock();
  const std::uint16_t stamp = LoadShared(ctx.LastPDOIdx);
  std::atomic_ref<std::uint32_t> flags(ctx.AxisTbl[axis].Flags);
  std::uint32_t old = flags.load(std::memory_order_relaxed);
  while (!flags.compare_exchange_weak(old, AxisFlags::PendPdoIdx.with(old, stamp) | AxisFlags::kMovePending,
                                      std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
  if (std::uint8_t* mst = MstOf(InPDOImage(net), ctx.AxisTbl[axis]); mst != nullptr && LoadMst(mst) == 0)
    StoreMst(mst, kMstMovePosted);
}

void VexoECATDevice::Axis_ClearCmdBusy(unsigned net, unsigned axis) {
  if (axis < kMaxAxes) ClearBits(NetCtxt(net).AxisTbl[axis].Flags, AxisFlags::kMovePending);
}

// Multi-axis commands: the axes of two 32-bit masks that are configured.
void VexoECATDevice::Axis_MarkByMask(unsigned net, std::span<const std::uint8_t> payload, bool mark) {
  const PayloadFields fields(payload);
  const auto low = fields.Get<std::uint32_t>(MirrorField::kMaskLow);
  const auto high = fields.Get<std::uint32_t>(MirrorField::kMaskHigh);
  if (!low || !high) return;
  const std::uint64_t mask = (std::uint64_t{*high} << 32) | *low;
  if (mask == 0) return;
  WdmNetCtxt& ctx = NetCtxt(net);
  std::unique_lock lock(*imageLock_[net], std::defer_lock);
  if (mark) lock.lock();
  for (unsigned axis = 0; axis < kMaxAxes; ++axis) {
    if (((mask >> axis) & 1u) == 0 || !IsConfigured(LoadShared(ctx.AxisTbl[axis].Flags))) continue;
    if (mark) {
      Axis_MarkCmdBusy(net, axis, false);
    } else {
      Axis_ClearCmdBusy(net, axis);
    }
  }
}

// Interpolation commands: the configured axes of the map the command names.
void VexoECATDevice::Axis_MarkByMap(unsigned net, std::span<const std::uint8_t> payload, bool mark) {
  const auto map = PayloadFields(payload).Get<std::int32_t>(MirrorField::kMapIndex);
  if (!map || *map < 0 || *map >= static_cast<std::int32_t>(kMaxIxMaps)) return;
  WdmNetCtxt& ctx = NetCtxt(net);
  const TEcmIxMap& entry = ctx.IxMapTbl[*map];
  std::unique_lock lock(*imageLock_[net], std::defer_lock);
  if (mark) lock.lock();
  const unsigned count = BoundedCount(LoadShared(entry.AxisCount), kMaxIxMapAxes);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned axis = LoadShared(entry.Axes[i]);
    if (axis >= kMaxAxes || !IsConfigured(LoadShared(ctx.AxisTbl[axis].Flags))) continue;
    if (mark) {
      Axis_MarkCmdBusy(net, axis, false);
    } else {
      Axis_ClearCmdBusy(net, axis);
    }
  }
}

void VexoECATDevice::Axis_UpdateCmdBusy(unsigned net, std::uint8_t* image) {
  WdmNetCtxt& ctx = NetCtxt(net);
  const std::uint32_t cycTime = LoadShared(ctx.CycTime);
  if (cycTime == 0) return;
  const std::uint32_t limit = kMarkLastsUs / cycTime;
  const std::uint16_t lastPdoIdx = LoadShared(ctx.LastPDOIdx);
  constexpr std::uint32_t kMarked = AxisFlags::kConfigured | AxisFlags::kMovePending;
  for (TEcmAxisInfo& axis : ctx.AxisTbl) {
    const std::uint32_t flags = LoadShared(axis.Flags);
    if ((flags & kMarked) != kMarked) continue;
    std::uint8_t* mst = MstOf(image, axis);
    if (mst != nullptr && LoadMst(mst) != 0) {
      ClearBits(axis.Flags, AxisFlags::kMovePending);  // the board reports the move
      continue;
    }
    const auto stamp = static_cast<std::uint16_t>(AxisFlags::PendPdoIdx.get(flags));
    if (DspTrackList::CyclesSince(stamp, lastPdoIdx) > limit) {
      ClearBits(axis.Flags, AxisFlags::kMovePending);
    } else if (mst != nullptr) {
      StoreMst(mst, kMstMovePosted);
    }
  }
}

}  // namespace vexo
