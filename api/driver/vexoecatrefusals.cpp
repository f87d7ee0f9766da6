// Fast starts and how they end. A fast start (flag 0x10) is answered to its
// caller as soon as it is posted; the board's answer comes later as a
// deferred answer nobody waits for. Until it comes, the start's marks hold
// (neither the 20 ms of a mark nor a stop ends them), so that a wait never
// takes a start the board has not judged yet for a move made.
//
// When the board refused the start, or no answer came within the start's
// time (its axes then read ecErr_DrvNoAnswer), it ended without a move:
// - the posting handle's record keeps that, per axis, until the axis moves
//   on (HandleFastStarts.h): the process that posted the start learns it
//   even when another start's move runs on the axis;
// - each of its axes that no other start holds shows the result as its
//   motion state in every image, in place of the idle state the board
//   reports, until the axis moves on: every process reads in the image how
//   the start ended, and the waits end with it.
// An axis moves on with a start of any process, a servo-on, an alarm reset
// or an operation-mode change, and with a motion the board shows after it
// stood: its AxisMoveOn in the shared context counts on.

#include <algorithm>
#include <limits>
#include <mutex>

#include "AppFileCtxt.h"
#include "AxisRecordWords.h"
#include "Clock.h"
#include "DspCmdHdr.h"
#include "EcErrCode.h"
#include "EcmAxisInfo.h"
#include "FastStartOutcomes.h"
#include "RequestBuffer.h"
#include "SharedWord.h"
#include "vexoecatdevice.h"

namespace vexo {

using namespace AxisRecordWords;

namespace {

// A board result as a motion state: a result below the state's range reads
// as its lowest value, still an error.
std::int16_t RefusalState(std::int32_t result) {
  return static_cast<std::int16_t>(std::max<std::int32_t>(result, std::numeric_limits<std::int16_t>::min()));
}

HandleFastStarts* RecordOf(const wdm::FileObject* file, unsigned net) {
  auto* context = file != nullptr ? dynamic_cast<AppFileCtxt*>(file->fsContext.get()) : nullptr;
  return context != nullptr ? &context->FastStarts[net] : nullptr;
}

}  // namespace

void VexoECATDevice::Axis_MoveOn(unsigned net, unsigned axis) {
  AxisMarkNet& marks = axisMarks_[net];
  // Only a refusal the axis shows, or one a handle keeps, has anything to end.
  if (((marks.refusalShown | marks.ownRefusalHeld) & AxisBit(axis)) == 0) return;
  std::uint32_t& count = NetCtxt(net).AxisMoveOn[axis];
  StoreShared(count, LoadShared(count) + 1);
  marks.refusalShown &= ~AxisBit(axis);
  marks.ownRefusalHeld &= ~AxisBit(axis);
  marks.stoodSinceRefusal &= ~AxisBit(axis);
}

bool VexoECATDevice::Axis_StartPosted(unsigned net, std::uint16_t seq, AxisMask started, const wdm::FileObject* file,
                                      bool fast, std::uint16_t timeoutMs) {
  AxisMarkNet& marks = axisMarks_[net];
  HandleFastStarts* poster = RecordOf(file, net);
  std::lock_guard lock(*imageLock_[net]);
  if (fast && !marks.fastStarts.HasRoom(seq)) return false;
  // A stop of an earlier start is history.
  marks.stopAsked &= ~started;
  if (!fast) {
    if (poster != nullptr) poster->Started(started);
    return true;
  }
  // A fast start moves the axes on as it is posted: its answer comes
  // later, and how it ends is its own. A start that is not fast does once
  // the board did not refuse it at once (Axis_StartTaken).
  ForEachAxis(started, [&](unsigned axis) { Axis_MoveOn(net, axis); });
  marks.fastStarts.Add({seq, timeoutMs, wdm::Clock::Milliseconds(), started, poster});
  marks.awaiting.store(marks.fastStarts.Axes(), std::memory_order_release);
  if (poster != nullptr) poster->Posted(seq, started);
  // The mark shows over an error state the board still reports as well:
  // until the answer, that state is not how this start ended.
  WdmNetCtxt& ctx = NetCtxt(net);
  ForEachAxis(started, [&](unsigned axis) {
    std::uint8_t* mst = MstOf(InPDOImage(net), ctx.AxisTbl[axis]);
    if (mst == nullptr || LoadMst(mst) >= 0) return;
    marks.beforeMark[axis] = LoadMst(mst);
    StoreMst(mst, AxisSts::kMstMovePosted);
  });
  return true;
}

void VexoECATDevice::Axis_StartTaken(unsigned net, AxisMask started) {
  std::lock_guard lock(*imageLock_[net]);
  ForEachAxis(started, [&](unsigned axis) {
    // The board may take a start late (while the host was busy): its move
    // shows some cycles after it took it, not after it was posted.
    Axis_MarkCmdBusy(net, axis, false);
    Axis_MoveOn(net, axis);
  });
}

void VexoECATDevice::FastStart_Answered(unsigned net, const DspCmdHdr& answer) {
  AxisMarkNet& marks = axisMarks_[net];
  if (marks.awaiting.load(std::memory_order_acquire) == 0) return;
  std::lock_guard lock(*imageLock_[net]);
  const std::optional<FastStartTable::Start> start = marks.fastStarts.Take(answer.Seq);
  if (!start) return;
  if (answer.Result < 0) {
    FastStart_EndUnmoved(net, *start, answer.Result);
  } else {
    if (start->poster != nullptr) start->poster->Ended(start->seq, start->axes, answer.Result, NetCtxt(net).AxisMoveOn);
    // Its marks hold until its move shows, whatever start the axes wait with
    // now; before `awaiting` lets a stop end them without the lock. The
    // board shows the move some cycles after it took the start, however
    // late that was: their 20 ms count from the answer.
    AxisMask held = 0;
    ForEachAxis(start->axes, [&](unsigned axis) {
      if (!TestBits(NetCtxt(net).AxisTbl[axis].Flags, AxisFlags::kMovePending)) return;
      Axis_RestampMark(net, axis);
      held |= AxisBit(axis);
    });
    marks.markTaken.fetch_or(held, std::memory_order_acq_rel);
  }
  const AxisMask stillAwaiting = marks.fastStarts.Axes();
  marks.awaiting.store(stillAwaiting, std::memory_order_release);
  if (answer.Result >= 0) FastStart_EndStopped(net, start->axes & ~stillAwaiting);
}

void VexoECATDevice::FastStart_EndUnmoved(unsigned net, const FastStartTable::Start& start, std::int32_t result) {
  AxisMarkNet& marks = axisMarks_[net];
  WdmNetCtxt& ctx = NetCtxt(net);
  if (start.poster != nullptr) {
    start.poster->Ended(start.seq, start.axes, result, ctx.AxisMoveOn);
    marks.ownRefusalHeld |= start.axes;
    marks.stoodSinceRefusal &= ~start.axes;
  }
  const std::int16_t refusal = RefusalState(result);
  const AxisMask taken = marks.markTaken.load(std::memory_order_acquire);
  ForEachAxis(start.axes, [&](unsigned axis) {
    // An axis another start waits with, or whose mark a start the board
    // took still holds, is that start's.
    if (marks.fastStarts.WaitingWith(axis) != 0 || (taken & AxisBit(axis)) != 0) return;
    marks.stopAsked &= ~AxisBit(axis);
    TEcmAxisInfo& info = ctx.AxisTbl[axis];
    Axis_EndMark(net, axis);
    std::uint8_t* mst = MstOf(InPDOImage(net), info);
    if (mst == nullptr) return;
    // A motion the board shows is no start of this one's.
    if (const std::int16_t shown = LoadMst(mst); shown > 0 && shown != AxisSts::kMstMovePosted) return;
    StoreMst(mst, refusal);
    marks.refusal[axis] = refusal;
    marks.refusalShown |= AxisBit(axis);
  });
}

void VexoECATDevice::FastStart_EndStopped(unsigned net, AxisMask axes) {
  AxisMarkNet& marks = axisMarks_[net];
  const AxisMask stopped = marks.stopAsked & axes;
  if (stopped == 0) return;
  marks.stopAsked &= ~stopped;
  ForEachAxis(stopped, [&](unsigned axis) { Axis_EndMark(net, axis); });
}

void VexoECATDevice::FastStart_Age(unsigned net) {
  AxisMarkNet& marks = axisMarks_[net];
  if (marks.awaiting.load(std::memory_order_acquire) == 0) return;
  std::lock_guard lock(*imageLock_[net]);
  // No answer came: the start moved nothing the driver knows of.
  marks.fastStarts.TakeAged(wdm::Clock::Milliseconds(), [&](const FastStartTable::Start& start) {
    FastStart_EndUnmoved(net, start, ecErr_DrvNoAnswer);
  });
  marks.awaiting.store(marks.fastStarts.Axes(), std::memory_order_release);
}

void VexoECATDevice::FastStart_ForgetAll() {
  for (unsigned net = 0; net < kNetsPerBoard; ++net) {
    AxisMarkNet& marks = axisMarks_[net];
    std::lock_guard lock(*imageLock_[net]);
    marks.fastStarts.TakeAll([&](const FastStartTable::Start& start) {
      FastStart_EndUnmoved(net, start, ecErr_DrvNoAnswer);
    });
    marks.awaiting.store(0, std::memory_order_release);
    marks.stopAsked = 0;
  }
}

void VexoECATDevice::FastStart_EndPoster(AppFileCtxt& context) {
  for (unsigned net = 0; net < kNetsPerBoard; ++net) {
    std::lock_guard lock(*imageLock_[net]);
    axisMarks_[net].fastStarts.ForgetPoster(&context.FastStarts[net]);
  }
}

void VexoECATDevice::Axis_ShowRefusals(unsigned net, std::uint8_t* image) {
  AxisMarkNet& marks = axisMarks_[net];
  const AxisMask watched = marks.refusalShown | marks.ownRefusalHeld;
  if (watched == 0) return;  // the usual cycle: nothing to show or watch
  WdmNetCtxt& ctx = NetCtxt(net);
  ForEachAxis(watched, [&](unsigned axis) {
    std::uint8_t* mst = MstOf(image, ctx.AxisTbl[axis]);
    if (mst == nullptr) return;
    const std::int16_t shown = LoadMst(mst);
    // A start's mark: how that start ends decides.
    if (shown == AxisSts::kMstMovePosted) return;
    if (shown > 0) {
      // The axis moves: its last motion is this one. A motion begun after
      // the axis stood is no longer the one a handle's refusal met.
      marks.refusalShown &= ~AxisBit(axis);
      if ((marks.stoodSinceRefusal & AxisBit(axis)) != 0) Axis_MoveOn(net, axis);
      return;
    }
    if ((marks.ownRefusalHeld & AxisBit(axis)) != 0) marks.stoodSinceRefusal |= AxisBit(axis);
    if ((marks.refusalShown & AxisBit(axis)) != 0) StoreMst(mst, marks.refusal[axis]);
  });
}

void VexoECATDevice::Axis_ForgetRefusal(unsigned net, unsigned axis) {
  if (axis >= kMaxAxes) return;
  AxisMarkNet& marks = axisMarks_[net];
  std::lock_guard lock(*imageLock_[net]);
  if ((marks.refusalShown & AxisBit(axis)) != 0) {
    std::uint8_t* mst = MstOf(InPDOImage(net), NetCtxt(net).AxisTbl[axis]);
    if (mst != nullptr && LoadMst(mst) == marks.refusal[axis]) StoreMst(mst, AxisSts::kMstIdle);
  }
  Axis_MoveOn(net, axis);
}

void VexoECATDevice::API_FastStart_Outcomes(RequestBuffer& request) {
  const std::uint32_t net = request.Value(FastStartRequest::kSlotNet);
  if (!CheckNet(request, net)) return;
  auto* context = dynamic_cast<AppFileCtxt*>(request.Irp().File()->fsContext.get());
  if (context == nullptr) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return;
  }
  TFastStartOutcomes outcomes;
  {
    std::lock_guard lock(*imageLock_[net]);
    outcomes = context->FastStarts[net].Report(NetCtxt(net).AxisMoveOn);
  }
  request.SetIrpOutBuf_WithData(0, &outcomes, sizeof outcomes);
}

}  // namespace vexo
