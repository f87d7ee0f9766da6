// Configuration mirror of board commands and answers: keeps the shared
// context in step with what each command does on the board, so that every
// process sees the effect without asking the board.
//
// Every index a command names is checked against its table before anything
// is written; a command or answer too short for the fields an action reads
// skips that action.

#include <cstring>
#include <mutex>

#include "EcChanMapBits.h"
#include "EcSlvEntry.h"
#include "MirroredCodes.h"
#include "PayloadFields.h"
#include "SharedWord.h"
#include "vexoecatdevice.h"

namespace vexo {

namespace {

// Copies sizeof target bytes without looking at the span's length, so the caller must have checked
// it. Both users take the span from PayloadFields::Bytes with the record's size and return on an
// empty one first.
template <class Record>
void CopyRecord(Record& target, std::span<const std::uint8_t> bytes) {
  static_assert(std::is_trivially_copyable_v<Record>);
  std::memcpy(&target, bytes.data(), sizeof target);
}

}  // namespace

// A command on its way to the mailbox, whatever the board later answers
// (a refused map command is put back on its answer, see IxMapMirror; a
// refused start takes back the marks it placed, see Axis_UndoMarks and,
// for a fast start, FastStart_Answered).
MarkedAxes VexoECATDevice::DspCmd_MirrorToNetCtxt(unsigned net, const wdm::FileObject* file, const DspCmdHdr& command,
                                                std::span<const std::uint8_t> payload) {
  using namespace MirrorCode;
  if (net >= GetNetCount()) return {};
  WdmNetCtxt& ctx = NetCtxt(net);
  const PayloadFields fields(payload);
  const std::uint16_t code = command.Code;
  // Filled only by the cases that start motion; it goes back to the caller so that a refused start
  // can be undone. Stops and configuration commands return it empty.
  MarkedAxes marked;
  switch (code) {
    // The slave count comes from the shared context, where an earlier kSetNetCfg or kSetSlvCount
    // command left it, so those must be mirrored first.
    case kEndOfCfg: OutPDOUnit_BuildTable(net, LoadShared(ctx.NumSlvs)); break;
    case kSetNetCfg: MirrorNetCfg(ctx, payload); break;
    case kSetOutSect: MirrorPdoSect(ctx.OutPDOSect, command.Target(), payload); break;
    case kSetInSect: MirrorPdoSect(ctx.InPDOSect, command.Target(), payload); break;
    case kSetSlvCfg: SlvEntry_SetCfgBits(net, command.Target(), payload); break;
    case kSetChanMap: MirrorChanMap(ctx, payload); break;
    case kNetAlState: MirrorNetAlState(net, payload); break;
    case kSetSlvCount:
      if (const auto count = fields.Get<std::uint16_t>(0)) {
        StoreShared(ctx.NumSlvs, *count);
        // The table is rebuilt only to grow. If OutPDOUnit_Count gives 4, a count of 3 or 4 leaves
        // the table as it is and 5 rebuilds it. The count is clamped for the comparison only;
        // NumSlvs holds it as sent.
        if (BoundedCount(*count, kMaxSlaves) > OutPDOUnit_Count(net)) OutPDOUnit_BuildTable(net, *count);
      }
      break;
    case kHostTablesBuilt:
      // A payload too short for the word counts as 0, which means no rebuild.
      if (fields.Get<std::uint32_t>(0).value_or(0) != 0) OutPDOUnit_BuildTable(net, LoadShared(ctx.NumSlvs));
      break;
    case kSxMove:
    case kSxMoveTo:
    case kSxMoveVel:
    case kSxMoveRelInTime:
    case kSxMoveAbsInTime:
    case kSxHome:
    case kSxTorqSeqStart:
      if (const auto axis = fields.Get<std::uint8_t>(MirrorField::kAxis)) marked = Axis_MarkCmdBusy(net, *axis, true);
      break;
    case kSxHomeList: marked = Axis_MarkByList(net, payload); break;
    case kSxOpMode: {
      const auto axis = fields.Get<std::uint8_t>(MirrorField::kAxis);
      const auto subOp = fields.Get<std::uint8_t>(MirrorField::kSubOp);
      const auto mode = fields.Get<std::uint8_t>(MirrorField::kAxisValue);
      // Comparing an absent subOp with a value gives false, so a short payload fails here without
      // a check of its own.
      if (axis && subOp == MirrorField::kSubOpSet && mode) {
        // Setting any mode but kOpModeNoMove is treated as a start and marks the axis busy;
        // kOpModeNoMove only drops the remembered refusal.
        if (*mode != MirrorField::kOpModeNoMove) {
          marked = Axis_MarkCmdBusy(net, *axis, true);
        } else {
          Axis_ForgetRefusal(net, *axis);
        }
      }
      break;
    }
    case kSxSetSvon:
      // A payload that ends before the on byte is read as servo off, and the refusal is then kept.
      if (const auto axis = fields.Get<std::uint8_t>(MirrorField::kAxis);
          axis && fields.Get<std::uint8_t>(MirrorField::kSvonOn).value_or(0) != 0)
        Axis_ForgetRefusal(net, *axis);
      break;
    case kSxResetAlm:
      if (const auto axis = fields.Get<std::uint8_t>(MirrorField::kAxis)) Axis_ForgetRefusal(net, *axis);
      break;
    case kSxStop:
    case kSxTorqSeqStop:
      if (const auto axis = fields.Get<std::uint8_t>(MirrorField::kAxis)) Axis_ClearCmdBusy(net, *axis);
      break;
    // Same helper as the group starts, with false to clear instead of mark. Its result is dropped
    // because a stop leaves no marks to take back.
    case kMxStop: Axis_MarkByMask(net, payload, false); break;
    // The sequence number is kept with the map, since IxMap_OnAnswer has only that to match the
    // board's answer to this command.
    case kIxMapAxes: IxMap_Set(net, command.Seq, payload); break;
    case kIxStop: Axis_MarkByMap(net, payload, false); break;
    case kIxPathMove:
    case kIxPathMoveVia:
    case kIxHelical:  // no blocking form: start-then-wait must see it busy at once
      marked = Axis_MarkByMap(net, payload, true);
      break;
    case kCmpEnable: {
      const auto axis = fields.Get<std::uint8_t>(MirrorField::kAxis);
      const auto subOp = fields.Get<std::uint8_t>(MirrorField::kSubOp);
      const auto enable = fields.Get<std::uint8_t>(MirrorField::kAxisValue);
      if (axis && subOp == MirrorField::kSubOpSet && enable && *axis < kMaxAxes)
        CmpOne_SetEnable(net, file, *axis, *enable != 0);
      break;
    }
    default:
      // Reached only by codes without a case of their own, so a stop or map command whose code
      // lies inside a range is not taken for a start. Both ends of each range are included.
      if (code >= kMxFirstStart && code <= kMxLastStart) {
        marked = Axis_MarkByMask(net, payload, true);
      } else if (code >= kIxFirstMove && code <= kIxLastMove) {
        marked = Axis_MarkByMap(net, payload, true);
      }
      break;
  }
  return marked;
}

// An answer whose effect is complete on the board (done).
void VexoECATDevice::DspAnswer_MirrorToNetCtxt(unsigned net, const DspCmdHdr& answer,
                                               std::span<const std::uint8_t> data) {
  using namespace MirrorCode;
  if (net >= GetNetCount()) return;
  WdmNetCtxt& ctx = NetCtxt(net);
  // Only read commands are mirrored from their answers; the matching set commands were mirrored
  // when they were sent.
  switch (answer.Code) {
    case kGetNetCfg: MirrorNetCfg(ctx, data); break;
    case kGetOutSect: MirrorPdoSect(ctx.OutPDOSect, answer.Target(), data); break;
    case kGetInSect: MirrorPdoSect(ctx.InPDOSect, answer.Target(), data); break;
    case kGetSlvCfg: SlvEntry_SetCfgBits(net, answer.Target(), data); break;
    case kGetChanMap: MirrorChanMap(ctx, data); break;
    case kGetSlvCount:
      // Unlike kSetSlvCount, this stores the count and leaves the output unit table alone.
      if (const auto count = PayloadFields(data).Get<std::uint16_t>(0)) StoreShared(ctx.NumSlvs, *count);
      break;
    default: break;
  }
}

void VexoECATDevice::MirrorNetCfg(WdmNetCtxt& ctx, std::span<const std::uint8_t> header) {
  using namespace MirrorField;
  const PayloadFields fields(header);
  // This one length check covers every dereference below. A field added beyond kNetCfgBytesRead
  // would dereference an empty optional, so that constant must grow with it.
  if (!fields.Holds(0, kNetCfgBytesRead)) return;
  StoreShared(ctx.CycTime, *fields.Get<std::uint32_t>(kCycTime));
  StoreShared(ctx.NumSlvs, *fields.Get<std::uint16_t>(kNumSlvs));
  StoreShared(ctx.NumISects, *fields.Get<std::uint8_t>(kNumISects));
  StoreShared(ctx.NumOSects, *fields.Get<std::uint8_t>(kNumOSects));
  StoreShared(ctx.NumDiChMap, *fields.Get<std::uint16_t>(kNumDiChMap));
  StoreShared(ctx.NumDoChMap, *fields.Get<std::uint16_t>(kNumDoChMap));
  StoreShared(ctx.NumAiChMap, *fields.Get<std::uint16_t>(kNumAiChMap));
  StoreShared(ctx.NumAoChMap, *fields.Get<std::uint16_t>(kNumAoChMap));
}

// Taking the array by reference fixes its length at kMaxPdoSects in the type, so the bound checked
// below always fits the table passed in.
void VexoECATDevice::MirrorPdoSect(TEcPdoLogicSect (&sections)[kMaxPdoSects], std::uint16_t target,
                                   std::span<const std::uint8_t> bytes) {
  const auto record = PayloadFields(bytes).Bytes(0, sizeof(TEcPdoLogicSect));
  if (target >= kMaxPdoSects || record.empty()) return;
  CopyRecord(sections[target], record);
}

void VexoECATDevice::MirrorChanMap(WdmNetCtxt& ctx, std::span<const std::uint8_t> bytes) {
  using namespace MirrorField;
  const PayloadFields fields(bytes);
  const auto type = fields.Get<std::uint8_t>(kChanMapType);
  const auto index = fields.Get<std::uint16_t>(kChanMapIndex);
  if (!type || !index || *index >= kMaxChanMaps) return;
  // There is no default: an unknown type byte matches no case and nothing is written.
  switch (static_cast<ChanMapType>(*type)) {
    case ChanMapType::Di:
    case ChanMapType::Do: {
      const auto record = fields.Bytes(kChanMapRecord, sizeof(TEcDioChanMap));
      if (record.empty()) return;
      // Inputs and outputs share one record layout, so one length check serves both and the type
      // only picks the table.
      CopyRecord(static_cast<ChanMapType>(*type) == ChanMapType::Di ? ctx.DiChMap[*index] : ctx.DoChMap[*index],
                 record);
      return;
    }
    case ChanMapType::Ai:
    case ChanMapType::Ao: {
      const auto record = fields.Bytes(kChanMapRecord, sizeof(TEcAioChanMap));
      if (record.empty()) return;
      CopyRecord(static_cast<ChanMapType>(*type) == ChanMapType::Ai ? ctx.AiChMap[*index] : ctx.AoChMap[*index],
                 record);
      return;
    }
  }
}

// The network commanded into OP: its slaves' output units get their initial
// values, and the outputs go to the board from now on. A network already
// brought to OP keeps its outputs, even while one of its slaves is below OP.
void VexoECATDevice::MirrorNetAlState(unsigned net, std::span<const std::uint8_t> payload) {
  const auto requested = PayloadFields(payload).Get<std::uint8_t>(0);
  // An absent state byte also compares unequal to kAlOp, so a short payload returns here.
  if (requested != SlvInfo::kAlOp || windows_.GetNetRunState(net) == SlvInfo::kAlOp) return;
  // NumSlvs is stored unclamped, so it is bounded before it indexes slaves. It is read once, which
  // keeps the loop's limit fixed if the shared value changes meanwhile.
  const unsigned slaves = BoundedCount(LoadShared(NetCtxt(net).NumSlvs), kMaxSlaves);
  for (unsigned slave = 0; slave < slaves; ++slave) OutPDOUnit_InitSlave(net, slave);
  // Comes after the loop so that the outputs start with the initial values already in place.
  OutPDO_StartFromRequest(net);
}

void VexoECATDevice::SlvEntry_SetCfgBits(unsigned net, std::uint16_t target, std::span<const std::uint8_t> payload) {
  using namespace MirrorField;
  const PayloadFields fields(payload);
  const auto staAddr = fields.Get<std::uint16_t>(kStaAddr);
  const auto axisWord = fields.Get<std::uint32_t>(kAxisWord);
  if (target >= kMaxSlaves || !staAddr || !axisWord) return;
  const std::uint32_t axisType = (*axisWord >> kAxisTypeShift) & kAxisTypeMask;
  std::atomic_ref<std::uint32_t> info(NetCtxt(net).SlvTbl[target].Info);
  std::uint32_t old = info.load(std::memory_order_relaxed);
  // A failed exchange reloads old with the current word, and both fields are then put into that
  // fresh value. A change made to other bits of Info in between is therefore kept, which a plain
  // read and write could lose.
  while (!info.compare_exchange_weak(old, SlvInfo::StaAddr.with(SlvInfo::AxisType.with(old, axisType), *staAddr),
                                     std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
}

void VexoECATDevice::IxMap_Set(unsigned net, std::uint16_t seq, std::span<const std::uint8_t> payload) {
  using namespace MirrorField;
  const PayloadFields fields(payload);
  const auto map = fields.Get<std::int32_t>(kMapIndex);
  const auto count = fields.Get<std::uint32_t>(kMapAxisCount);
  // The index is signed, so negatives are rejected before the cast to unsigned below.
  if (!map || !count || *map < 0 || *map >= static_cast<std::int32_t>(kMaxIxMaps) || *count > kMaxIxMapAxes) return;
  const auto axes = fields.Bytes(kMapAxes, *count);
  // Compares sizes instead of testing for empty, because a count of 0 is valid and posts a map
  // without axes. A count of 4 with only 3 axis bytes is dropped.
  if (axes.size() != *count) return;
  dspLists_[net]->maps.Posted(seq, static_cast<unsigned>(*map), axes);
}

void VexoECATDevice::IxMap_OnAnswer(unsigned net, std::uint16_t seq, std::uint16_t code, const DspCmdHdr& answer) {
  if (code != MirrorCode::kIxMapAxes || net >= GetNetCount()) return;
  // A negative result puts the map back whether or not Done is set. A result of 0 or more confirms
  // it only with Done; without Done nothing changes and the posted map keeps waiting.
  if (answer.Result < 0) {
    dspLists_[net]->maps.Answered(seq, true);
  } else if ((answer.Flags() & DspAnsFlag::Done) != 0) {
    dspLists_[net]->maps.Answered(seq, false);
  }
}

}  // namespace vexo
