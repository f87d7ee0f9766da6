// Move-pending marks: an axis is busy from the moment its move is posted.
// The mark forces the motion state 14 into the axis's status record in
// `InPDOImage` until the board reports a state of its own or about 20 ms
// of cycles have passed since the board took the start (its answer: the
// board may take a start late, and shows its move some cycles after). A
// start the board refuses takes its marks back with its answer, and a
// network that exchanges no process data keeps no mark past its next
// cycle: no image would ever end it; either way the axis reads again what
// the mark covered (idle, an error state, a refusal it showed). The marks
// of a fast start hold until its answer comes (vexoecatrefusals.cpp).
//
// When a network's process data stop, its last image stays in place: the
// axes it shows moving read the state the board ends such a motion in.

#include <mutex>

#include "AxisRecordWords.h"
#include "DspTrackList.h"
#include "EcSlvEntry.h"
#include "EcmAxisInfo.h"
#include "MirroredCodes.h"
#include "NetFlags.h"
#include "PayloadFields.h"
#include "SharedWord.h"
#include "vexoecatdevice.h"

namespace vexo {

using namespace AxisRecordWords;

namespace {

constexpr std::uint32_t kMarkLastsUs = 20000;

bool IsConfigured(std::uint32_t flags) { return (flags & AxisFlags::kConfigured) != 0; }

}  // namespace

MarkedAxes VexoECATDevice::Axis_MarkCmdBusy(unsigned net, unsigned axis, bool takeImageLock) {
  if (axis >= kMaxAxes) return {};
  WdmNetCtxt& ctx = NetCtxt(net);
  AxisMarkNet& marks = axisMarks_[net];
  std::unique_lock lock(*imageLock_[net], std::defer_lock);
  if (takeImageLock) lock.lock();
  const std::uint16_t stamp = LoadShared(ctx.LastPDOIdx);
  std::atomic_ref<std::uint32_t> flags(ctx.AxisTbl[axis].Flags);
  std::uint32_t old = flags.load(std::memory_order_relaxed);
  while (!flags.compare_exchange_weak(old, AxisFlags::PendPdoIdx.with(old, stamp) | AxisFlags::kMovePending,
                                      std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
  // Over idle, or over the refusal of an earlier fast start the axis shows:
  // a start refused in turn puts back what the mark covered.
  if (std::uint8_t* mst = MstOf(InPDOImage(net), ctx.AxisTbl[axis]); mst != nullptr) {
    const std::int16_t shown = LoadMst(mst);
    const bool refusalShown = (marks.refusalShown & AxisBit(axis)) != 0 && shown == marks.refusal[axis];
    if (shown == 0 || refusalShown) {
      marks.beforeMark[axis] = shown;
      StoreMst(mst, AxisSts::kMstMovePosted);
    }
  }
  return {AxisBit(axis), (old & AxisFlags::kMovePending) == 0 ? AxisBit(axis) : 0};
}

void VexoECATDevice::Axis_RestampMark(unsigned net, unsigned axis) {
  WdmNetCtxt& ctx = NetCtxt(net);
  const std::uint16_t stamp = LoadShared(ctx.LastPDOIdx);
  std::atomic_ref<std::uint32_t> flags(ctx.AxisTbl[axis].Flags);
  std::uint32_t old = flags.load(std::memory_order_relaxed);
  while ((old & AxisFlags::kMovePending) != 0 &&
         !flags.compare_exchange_weak(old, AxisFlags::PendPdoIdx.with(old, stamp), std::memory_order_acq_rel,
                                      std::memory_order_relaxed)) {
  }
}

void VexoECATDevice::Axis_ClearCmdBusy(unsigned net, unsigned axis) {
  if (axis >= kMaxAxes) return;
  AxisMarkNet& marks = axisMarks_[net];
  if ((marks.awaiting.load(std::memory_order_acquire) & AxisBit(axis)) != 0) {
    std::lock_guard lock(*imageLock_[net]);
    // Until the start's answer tells whether it was taken, the axis's wait
    // must not take the stop for the end of a move.
    if ((marks.awaiting.load(std::memory_order_relaxed) & AxisBit(axis)) != 0) {
      marks.stopAsked |= AxisBit(axis);
      return;
    }
  }
  Axis_EndMark(net, axis);
}

void VexoECATDevice::Axis_EndMark(unsigned net, unsigned axis) {
  ClearBits(NetCtxt(net).AxisTbl[axis].Flags, AxisFlags::kMovePending);
  axisMarks_[net].markTaken.fetch_and(~AxisBit(axis), std::memory_order_acq_rel);
}

// Multi-axis commands: the axes of two 32-bit masks that are configured.
MarkedAxes VexoECATDevice::Axis_MarkByMask(unsigned net, std::span<const std::uint8_t> payload, bool mark) {
  const PayloadFields fields(payload);
  const auto low = fields.Get<std::uint32_t>(MirrorField::kMaskLow);
  const auto high = fields.Get<std::uint32_t>(MirrorField::kMaskHigh);
  if (!low || !high) return {};
  const std::uint64_t mask = (std::uint64_t{*high} << 32) | *low;
  if (mask == 0) return {};
  WdmNetCtxt& ctx = NetCtxt(net);
  std::unique_lock lock(*imageLock_[net], std::defer_lock);
  if (mark) lock.lock();
  MarkedAxes marked;
  for (unsigned axis = 0; axis < kMaxAxes; ++axis) {
    if (((mask >> axis) & 1u) == 0 || !IsConfigured(LoadShared(ctx.AxisTbl[axis].Flags))) continue;
    if (mark) {
      marked |= Axis_MarkCmdBusy(net, axis, false);
    } else {
      Axis_ClearCmdBusy(net, axis);
    }
  }
  return marked;
}

// Interpolation commands: the configured axes of the map the command names.
MarkedAxes VexoECATDevice::Axis_MarkByMap(unsigned net, std::span<const std::uint8_t> payload, bool mark) {
  const auto map = PayloadFields(payload).Get<std::int32_t>(MirrorField::kMapIndex);
  if (!map || *map < 0 || *map >= static_cast<std::int32_t>(kMaxIxMaps)) return {};
  WdmNetCtxt& ctx = NetCtxt(net);
  const TEcmIxMap& entry = ctx.IxMapTbl[*map];
  std::unique_lock lock(*imageLock_[net], std::defer_lock);
  if (mark) lock.lock();
  MarkedAxes marked;
  const unsigned count = BoundedCount(LoadShared(entry.AxisCount), kMaxIxMapAxes);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned axis = LoadShared(entry.Axes[i]);
    if (axis >= kMaxAxes || !IsConfigured(LoadShared(ctx.AxisTbl[axis].Flags))) continue;
    if (mark) {
      marked |= Axis_MarkCmdBusy(net, axis, false);
    } else {
      Axis_ClearCmdBusy(net, axis);
    }
  }
  return marked;
}

MarkedAxes VexoECATDevice::Axis_MarkByList(unsigned net, std::span<const std::uint8_t> payload) {
  using namespace MirrorField;
  const PayloadFields fields(payload);
  const auto count = fields.Get<std::int32_t>(kListCount);
  if (!count || *count <= 0) return {};
  WdmNetCtxt& ctx = NetCtxt(net);
  std::lock_guard lock(*imageLock_[net]);
  MarkedAxes marked;
  const unsigned listed = BoundedCount(static_cast<unsigned>(*count), kMaxAxes);
  for (unsigned i = 0; i < listed; ++i) {
    const auto axis = fields.Get<std::uint16_t>(kListEntries + kListEntryBytes * i);
    if (!axis) break;  // the payload ends before the count says
    if (*axis >= kMaxAxes || !IsConfigured(LoadShared(ctx.AxisTbl[*axis].Flags))) continue;
    marked |= Axis_MarkCmdBusy(net, *axis, false);
  }
  return marked;
}

void VexoECATDevice::Axis_UpdateCmdBusy(unsigned net, std::uint8_t* image) {
  WdmNetCtxt& ctx = NetCtxt(net);
  // A transfer that finished after the process data stopped brings an
  // image from before: the axes read as the stop left them.
  if (!TestBits(ctx.NetFlags, NetFlags::ProcessData)) Axis_ShowCutMotions(net, image);
  const std::uint32_t cycTime = LoadShared(ctx.CycTime);
  if (cycTime != 0) {
    const std::uint32_t limit = kMarkLastsUs / cycTime;
    const std::uint16_t lastPdoIdx = LoadShared(ctx.LastPDOIdx);
    // The marks of a fast start hold until its answer, over an error state
    // the board still shows too; only a motion the board shows ends them.
    const AxisMask awaiting = axisMarks_[net].awaiting.load(std::memory_order_relaxed);
    constexpr std::uint32_t kMarked = AxisFlags::kConfigured | AxisFlags::kMovePending;
    for (unsigned index = 0; index < kMaxAxes; ++index) {
      TEcmAxisInfo& axis = ctx.AxisTbl[index];
      const std::uint32_t flags = LoadShared(axis.Flags);
      if ((flags & kMarked) != kMarked) continue;
      const bool held = (awaiting & AxisBit(index)) != 0;
      std::uint8_t* mst = MstOf(image, axis);
      if (mst != nullptr && (held ? LoadMst(mst) > 0 : LoadMst(mst) != 0)) {
        Axis_EndMark(net, index);  // the board reports the move
        continue;
      }
      const auto stamp = static_cast<std::uint16_t>(AxisFlags::PendPdoIdx.get(flags));
      if (!held && DspTrackList::CyclesSince(stamp, lastPdoIdx) > limit) {
        Axis_EndMark(net, index);
      } else if (mst != nullptr) {
        StoreMst(mst, AxisSts::kMstMovePosted);
      }
    }
  }
  Axis_ShowRefusals(net, image);
}

void VexoECATDevice::Axis_UndoMarks(unsigned net, AxisMask axes) {
  WdmNetCtxt& ctx = NetCtxt(net);
  AxisMask still = 0;
  for (unsigned axis = 0; axis < kMaxAxes; ++axis) {
    if ((axes & AxisBit(axis)) != 0 && TestBits(ctx.AxisTbl[axis].Flags, AxisFlags::kMovePending))
      still |= AxisBit(axis);
  }
  if (still == 0) return;
  // Under the image lock: an input cycle writes the mark's state into the
  // image it prepares while the mark is set.
  std::lock_guard lock(*imageLock_[net]);
  const AxisMarkNet& marks = axisMarks_[net];
  for (unsigned axis = 0; axis < kMaxAxes; ++axis) {
    if ((still & AxisBit(axis)) == 0) continue;
    TEcmAxisInfo& info = ctx.AxisTbl[axis];
    if (!TestBits(info.Flags, AxisFlags::kMovePending)) continue;
    Axis_EndMark(net, axis);
    // The board never reports 14: the axis reads again what the mark
    // covered (idle, an error state, or a refusal it showed).
    if (std::uint8_t* mst = MstOf(InPDOImage(net), info); mst != nullptr && LoadMst(mst) == AxisSts::kMstMovePosted)
      StoreMst(mst, marks.beforeMark[axis]);
  }
}

void VexoECATDevice::NoteProcessData(unsigned net, std::uint8_t runState) {
  WdmNetCtxt& ctx = NetCtxt(net);
  const bool exchanges = runState >= SlvInfo::kAlSafeOp;
  const bool exchanged = TestBits(ctx.NetFlags, NetFlags::ProcessData);
  if (exchanges) {
    if (!exchanged) SetBits(ctx.NetFlags, NetFlags::ProcessData);
    return;
  }
  if (exchanged) {
    // The waits for what the image shows end first (-16), then the image
    // shows what the axes are: a wait that saw a motion end this way would
    // report the motion's end, not that the process data stopped.
    ClearBits(ctx.NetFlags, NetFlags::ProcessData);
    std::lock_guard lock(*imageLock_[net]);
    Axis_ShowCutMotions(net, InPDOImage(net));
  }
  Axis_UndoMarks(net, ~AxisMask{0});
}

// Below SAFE-OP no drive is in operation: the board ends every motion whose
// drive left operation with -2 (a start it took but had not shown yet
// too, which reads 14 here), and an axis under velocity or torque control
// of its drive is no longer under it. No image brings that, so the last one
// is brought in line with it; the next image the board sends (SAFE-OP
// again) shows the board's own states.
void VexoECATDevice::Axis_ShowCutMotions(unsigned net, std::uint8_t* image) {
  WdmNetCtxt& ctx = NetCtxt(net);
  for (const TEcmAxisInfo& axis : ctx.AxisTbl) {
    if (!IsConfigured(LoadShared(axis.Flags))) continue;
    std::uint8_t* mst = MstOf(image, axis);
    if (mst == nullptr) continue;
    const std::int16_t state = LoadMst(mst);
    if (state <= 0) continue;
    const bool underDriveControl = state == AxisSts::kMstVelocityControl || state == AxisSts::kMstTorqueControl;
    StoreMst(mst, underDriveControl ? AxisSts::kMstIdle : AxisSts::kMstDriveLeftOp);
    StopSpeeds(image, axis);
  }
}

}  // namespace vexo
