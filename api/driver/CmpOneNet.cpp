/*
 * Decides once per input cycle, for each compare object of a network, whether its axis count has
 * met the reference position, and sets the object's event if so. OnInPDO walks the list and Check
 * does the work: it confirms that the axis's slave is in OP, copies one count out of the image,
 * shifts it into a two-sample history and hands both samples to CmpOneFires. Objects enter through
 * FindOrLink and leave through TakeOf or TakeAll, which pass the nodes back to the caller.
 */
#include "CmpOneNet.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "EcmAxisInfo.h"
#include "EcmAxisStatus.h"
#include "SharedWord.h"
#include "TakeMatching.h"
#include "Trace.h"

namespace vexo {

namespace {

constexpr std::size_t kCommandCountOffset = offsetof(TEcmAxisStatus, CmdCnt);
constexpr std::size_t kFeedbackCountOffset = offsetof(TEcmAxisStatus, FbkCnt);
constexpr std::uint32_t kStateOp = 8;  // the state byte of a slave in OP without error indication

bool SlaveInOp(const TEcSlvEntry& slave) {
  return SlvInfo::State.get(LoadShared(slave.Info)) == kStateOp;
}

}  // namespace

// Methods 0 to 2 need a crossing: with reference 100, method 0 holds for 101 to 100 but not for
// 100 to 99, because the previous count must lie strictly above. Methods 3 to 6 look at the
// current count alone, so they hold again in every cycle spent on that side.
bool CmpOneFires(std::uint8_t method, std::int32_t previous, std::int32_t current, std::int32_t reference) {
  const bool down = previous > reference && current <= reference;
  const bool up = previous < reference && current >= reference;
  switch (method) {
    case 0: return down;
    case 1: return up;
    case 2: return down || up;
    case 3: return current < reference;
    case 4: return current > reference;
    case 5: return current <= reference;
    case 6: return current >= reference;
    default: return false;
  }
}

bool CmpOneAxisReady(const WdmNetCtxt& ctx, unsigned axis) {
  if (axis >= kMaxAxes) return false;
  const unsigned slaves = std::min<unsigned>(LoadShared(ctx.NumSlvs), kMaxSlaves);
  // The host tables name the slave of every axis, also the second axis of a
  // drive with two; the station address identifies only a drive's first axis.
  const std::int16_t tabled = LoadShared(ctx.AxisTbl[axis].SlvIdx);
  // A negative or too large table entry falls through to the station address search, where low
  // byte 3 stands for axis 2.
  if (tabled >= 0 && static_cast<unsigned>(tabled) < slaves) return SlaveInOp(ctx.SlvTbl[tabled]);
  for (unsigned index = 0; index < slaves; ++index) {
    const std::uint32_t info = LoadShared(ctx.SlvTbl[index].Info);
    if (SlvInfo::AxisType.get(info) != 0 && (SlvInfo::StaAddr.get(info) & 0xFFu) == axis + 1) {
      return SlaveInOp(ctx.SlvTbl[index]);
    }
  }
  return false;
}

bool CmpOne::Check(const WdmNetCtxt& ctx, const std::uint8_t* image, std::uint32_t imageSize) {
  if (Axis >= kMaxAxes || Enable == 0 || !NotiEvent || !CmpOneAxisReady(ctx, Axis)) return false;
  const std::uint32_t offset = LoadShared(ctx.AxisTbl[Axis].StsOfs);
  if (offset + AxisSts::RecordSize(0) > imageSize) return false;
  std::int32_t position = 0;
  std::memcpy(&position, image + offset + (CmpCntrType == 0 ? kCommandCountOffset : kFeedbackCountOffset),
              sizeof position);
  // The returns above leave the history and the sample count untouched, so the next test pairs a
  // new count with the last one taken.
  PrvActPos = CurActPos;
  CurActPos = position;
  if (SampleCount < 3) ++SampleCount;  // held at 3: only "more than two" matters
  if (SampleCount <= 2 || !CmpOneFires(CmpMethod, PrvActPos, CurActPos, CmpRefPos)) return false;
  if (wdm::Trace::Wanted(4)) {
    wdm::TraceLine(4, "CmpOneNoti Event Fired!, pAppFileCtxt=0x%x, Axis=%d, iCmpRefPos=%d, PrvActPos=%d, CurActPos=%d\n",
                   static_cast<unsigned>(Owner), Axis, CmpRefPos, PrvActPos, CurActPos);
  }
  NotiEvent->Set();
  return true;
}

std::optional<CmpOneNet::Objects> CmpOneNet::Prepare() {
  try {
    Objects node;
    node.emplace_back();
    return node;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

CmpOne* CmpOneNet::FindOrLink(std::int32_t owner, std::uint16_t axis, std::optional<Objects>& node) {
  for (CmpOne& object : objects_) {
    if (object.Owner == owner && object.Axis == axis) return &object;
  }
  if (!node || node->empty() || objects_.size() >= kMaxObjects) return nullptr;
  // Filled before the splice, which empties `node`; when an object is found instead, `node` stays
  // with the caller.
  node->front().Owner = owner;
  node->front().Axis = axis;
  objects_.splice(objects_.end(), *node);
  return &objects_.back();
}

CmpOneNet::Objects CmpOneNet::TakeOf(std::int32_t owner) {
  return TakeMatching(objects_, [owner](const CmpOne& object) { return object.Owner == owner; });
}

CmpOneNet::Objects CmpOneNet::TakeAll() {
  Objects taken;
  taken.splice(taken.end(), objects_);
  return taken;
}

std::size_t CmpOneNet::OnInPDO(const WdmNetCtxt& ctx, const std::uint8_t* image, std::uint32_t imageSize) {
  std::size_t fired = 0;
  for (CmpOne& object : objects_) fired += object.Check(ctx, image, imageSize) ? 1 : 0;
  return fired;
}

}  // namespace vexo
