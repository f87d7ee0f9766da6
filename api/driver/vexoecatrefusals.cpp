// Fast starts and the refusals their axes show. A fast start (flag 0x10)
// is answered to its caller as soon as it is posted; the board's answer
// comes later as a deferred answer nobody waits for. Until it comes, the
// start's marks hold (neither the 20 ms of a mark nor a stop ends them), so
// that a wait never takes a start the board has not judged yet for a move
// made. When the board refused the start, its marks end and each of its
// axes shows the board's result as its motion state in every image, in
// place of the idle state the board reports, until the axis's next start,
// servo-on, alarm reset or operation-mode change, or until the board shows
// a motion of the axis: every process reads in the image how the start
// ended, and the waits end with it.

#include <algorithm>
#include <limits>
#include <mutex>

#include "AxisRecordWords.h"
#include "Clock.h"
#include "DspCmdHdr.h"
#include "EcmAxisInfo.h"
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

}  // namespace

void VexoECATDevice::FastStart_Posted(unsigned net, std::uint16_t seq, AxisMask axes, std::uint16_t timeoutMs) {
  AxisMarkNet& marks = axisMarks_[net];
  WdmNetCtxt& ctx = NetCtxt(net);
  std::lock_guard lock(*imageLock_[net]);
  FastStart_EndStopped(net, marks.fastStarts.Add(seq, axes, timeoutMs, wdm::Clock::Milliseconds()));
  marks.awaiting.store(marks.fastStarts.Axes(), std::memory_order_release);
  // The mark shows over an error state the board still reports as well:
  // until the answer, that state is not how this start ended.
  for (unsigned axis = 0; axis < kMaxAxes; ++axis) {
    if ((axes & AxisBit(axis)) == 0) continue;
    if (std::uint8_t* mst = MstOf(InPDOImage(net), ctx.AxisTbl[axis]); mst != nullptr && LoadMst(mst) < 0)
      StoreMst(mst, AxisSts::kMstMovePosted);
  }
}

void VexoECATDevice::FastStart_Answered(unsigned net, const DspCmdHdr& answer) {
  AxisMarkNet& marks = axisMarks_[net];
  if (marks.awaiting.load(std::memory_order_acquire) == 0) return;
  WdmNetCtxt& ctx = NetCtxt(net);
  std::lock_guard lock(*imageLock_[net]);
  const std::optional<AxisMask> started = marks.fastStarts.Take(answer.Seq);
  if (!started) return;
  const AxisMask stillAwaiting = marks.fastStarts.Axes();
  marks.awaiting.store(stillAwaiting, std::memory_order_release);
  // An axis a later start waits with is that start's now.
  const AxisMask axes = *started & ~stillAwaiting;
  if (answer.Result >= 0) {
    FastStart_EndStopped(net, axes);
    return;
  }
  marks.stopAsked &= ~axes;
  const std::int16_t refusal = RefusalState(answer.Result);
  for (unsigned axis = 0; axis < kMaxAxes; ++axis) {
    if ((axes & AxisBit(axis)) == 0) continue;
    TEcmAxisInfo& info = ctx.AxisTbl[axis];
    ClearBits(info.Flags, AxisFlags::kMovePending);
    std::uint8_t* mst = MstOf(InPDOImage(net), info);
    if (mst == nullptr) continue;
    // A motion the board shows is no start of this one's.
    if (const std::int16_t shown = LoadMst(mst); shown > 0 && shown != AxisSts::kMstMovePosted) continue;
    StoreMst(mst, refusal);
    marks.refusal[axis] = refusal;
    marks.refusalShown |= AxisBit(axis);
  }
}

void VexoECATDevice::FastStart_EndStopped(unsigned net, AxisMask axes) {
  AxisMarkNet& marks = axisMarks_[net];
  const AxisMask stopped = marks.stopAsked & axes;
  if (stopped == 0) return;
  marks.stopAsked &= ~stopped;
  for (unsigned axis = 0; axis < kMaxAxes; ++axis)
    if ((stopped & AxisBit(axis)) != 0) ClearBits(NetCtxt(net).AxisTbl[axis].Flags, AxisFlags::kMovePending);
}

void VexoECATDevice::FastStart_Age(unsigned net) {
  AxisMarkNet& marks = axisMarks_[net];
  if (marks.awaiting.load(std::memory_order_acquire) == 0) return;
  std::lock_guard lock(*imageLock_[net]);
  const AxisMask aged = marks.fastStarts.TakeAged(wdm::Clock::Milliseconds());
  if (aged == 0) return;
  const AxisMask stillAwaiting = marks.fastStarts.Axes();
  marks.awaiting.store(stillAwaiting, std::memory_order_release);
  // No answer came: the marks end as those of any start do.
  FastStart_EndStopped(net, aged & ~stillAwaiting);
}

void VexoECATDevice::FastStart_ForgetAll() {
  for (unsigned net = 0; net < kNetsPerBoard; ++net) {
    AxisMarkNet& marks = axisMarks_[net];
    std::lock_guard lock(*imageLock_[net]);
    marks.fastStarts.Clear();
    marks.awaiting.store(0, std::memory_order_release);
    marks.stopAsked = 0;
  }
}

void VexoECATDevice::Axis_ShowRefusals(unsigned net, std::uint8_t* image) {
  AxisMarkNet& marks = axisMarks_[net];
  if (marks.refusalShown == 0) return;  // the usual cycle: nothing to show
  WdmNetCtxt& ctx = NetCtxt(net);
  for (unsigned axis = 0; axis < kMaxAxes; ++axis) {
    if ((marks.refusalShown & AxisBit(axis)) == 0) continue;
    std::uint8_t* mst = MstOf(image, ctx.AxisTbl[axis]);
    if (mst == nullptr) continue;
    if (LoadMst(mst) > 0) {
      marks.refusalShown &= ~AxisBit(axis);  // the axis moves: its last motion is this one
      continue;
    }
    StoreMst(mst, marks.refusal[axis]);
  }
}

void VexoECATDevice::Axis_ForgetRefusal(unsigned net, unsigned axis) {
  if (axis >= kMaxAxes) return;
  AxisMarkNet& marks = axisMarks_[net];
  std::lock_guard lock(*imageLock_[net]);
  if ((marks.refusalShown & AxisBit(axis)) == 0) return;
  marks.refusalShown &= ~AxisBit(axis);
  std::uint8_t* mst = MstOf(InPDOImage(net), NetCtxt(net).AxisTbl[axis]);
  if (mst != nullptr && LoadMst(mst) == marks.refusal[axis]) StoreMst(mst, AxisSts::kMstIdle);
}

}  // namespace vexo
