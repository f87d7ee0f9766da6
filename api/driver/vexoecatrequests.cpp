// The request table of the control code and the requests that need no
// kernel-side object: identity, debug data, version, board memory, input
// data, network state and the addresses of the mapped views.
//
// Every slot is bounded before use: a short block, a network that is not on
// the board, a window or range outside the board's memory, or a caller
// address that cannot be read or written ends the request with an error
// result and no effect on the board.

#include <algorithm>
#include <array>
#include <cstring>

#include "AppFileCtxt.h"
#include "BoardLayout.h"
#include "EcErrCode.h"
#include "NotServedRequests.h"
#include "RequestBuffer.h"
#include "Trace.h"
#include "UserMemory.h"
#include "VexoEcatRecords.h"
#include "WdmRequest.h"
#include "vexoecatdevice.h"

namespace vexo {

using namespace board;

namespace {

constexpr std::size_t kFullBlockSlots = 16;
// Four slots are the code in slot 0 and three arguments. The raw writes use them all; the raw
// reads use only slots 1 and 2 but still ask for the four-slot block.
constexpr std::size_t kShortBlockSlots = 4;

// Slots a request reads (slot 0 included); the block must carry them.
constexpr std::size_t SlotsNeeded(WdmReqCode code) {
  // The count is the highest slot index a handler reads, plus one. API_Outp reads slots 1 to 4, so
  // its codes need 5; API_Inp reads 1 to 3 and needs 4. A handler that starts to read a further
  // slot needs its number raised here, because DispatchRequest makes its slot check with this
  // value.
  switch (code) {
    case WdmReqCode::GetBoardId: return 3;
    case WdmReqCode::OutpB:
    case WdmReqCode::OutpW:
    case WdmReqCode::OutpD: return 5;
    case WdmReqCode::InpB:
    case WdmReqCode::InpW:
    case WdmReqCode::InpD: return 4;
    case WdmReqCode::ReadInPDO: return 5;
    case WdmReqCode::GetAlState: return 2;
    case WdmReqCode::GetNetCtxtAddr:
    case WdmReqCode::GetInPDOAddr:
    case WdmReqCode::GetOutPDOAddr: return 4;
    case WdmReqCode::RawWrite8:
    case WdmReqCode::RawWrite16:
    case WdmReqCode::RawWrite32: return kShortBlockSlots;
    case WdmReqCode::RawRead8:
    case WdmReqCode::RawRead16:
    case WdmReqCode::RawRead32: return kShortBlockSlots;
    case WdmReqCode::OutPDO_SetInitValMode: return 5;
    case WdmReqCode::OutPDO_GetInitValMode: return 4;
    case WdmReqCode::OutPDO_SetInitVal: return 7;
    case WdmReqCode::OutPDO_GetInitVal: return 6;
    case WdmReqCode::SyncOPDO: return kShortBlockSlots;
    case WdmReqCode::NetMark_Take: return 4;
    case WdmReqCode::NetMark_Give: return 3;
    case WdmReqCode::FastStart_Outcomes: return 2;
    case WdmReqCode::InQue_ClearChanList: return 2;
    case WdmReqCode::InQue_AddChannel: return 6;
    case WdmReqCode::InQue_DelChannel:
    case WdmReqCode::InQue_GetNumDataDescItems:
    case WdmReqCode::InQue_GetStaTrgEnv:
    case WdmReqCode::InQue_GetStopTrgEnv:
    case WdmReqCode::InQue_StopChannel:
    case WdmReqCode::InQue_GetQueuedCount:
    case WdmReqCode::InQue_AddCommonTrg:
    case WdmReqCode::InQue_DelCommonTrg: return 3;
    case WdmReqCode::InQue_SetStaTrgEnv:
    case WdmReqCode::InQue_SetStopTrgEnv:
    case WdmReqCode::InQue_StartChannel:
    case WdmReqCode::InQue_EnableCommonTrg:
    case WdmReqCode::InQue_SetCommonTrgState: return 4;
    case WdmReqCode::InQue_GetDataDesc:
    case WdmReqCode::InQue_Deque: return 5;
    case WdmReqCode::InQue_GetQueSizeInfo:
    case WdmReqCode::InQue_PeekData: return 6;
    case WdmReqCode::DiLtc_AddChannel:
    case WdmReqCode::DiLtc_DelChannel:
    case WdmReqCode::DiLtc_GetFilter:
    case WdmReqCode::DiLtc_ResetOnCount:
    case WdmReqCode::DiLtc_GetLogicInvert: return 3;
    case WdmReqCode::DiLtc_SetFilter:
    case WdmReqCode::DiLtc_GetOnCount:
    case WdmReqCode::DiLtc_SetLogicInvert: return 4;
    case WdmReqCode::CmpOne_SetHandler: return 5;
    case WdmReqCode::CmpOne_SetEnv: return 6;
    // A code without a case is checked for slot 0 alone. That suits GetVersion and GetDebugData,
    // which take no arguments; it also covers the MPMon codes and numbers outside the table.
    default: return 1;
  }
}

// ID switch bits 0-3 in reverse order: 1 -> 8, 2 -> 4, 3 -> 12.
constexpr std::uint16_t ReverseNibble(std::uint8_t value) {
  // Each term moves one bit to its mirrored place, and bits above bit 3 are dropped. For 5 (0101),
  // bit 0 goes to 8 and bit 2 goes to 2, giving 10 (1010).
  return static_cast<std::uint16_t>(((value & 1) << 3) | ((value & 2) << 1) | ((value & 4) >> 1) | ((value & 8) >> 3));
}
// Checked at compile time: 1 and 3 would come out wrong if the bits kept their order, while 0 and
// 15 read the same both ways.
static_assert(ReverseNibble(1) == 8 && ReverseNibble(3) == 12 && ReverseNibble(15) == 15 && ReverseNibble(0) == 0);

// API_GetVersion sends this record to the caller byte for byte, so the layout of TEcVerInfo is
// part of the interface and must match what the caller was built with.
constexpr TEcVerInfo kDriverVersion = {{2, 3, 1, 0}, {2, 3, 1, 0}, {2, 36, 0, 0}, 0, 0};

// Chunk in which board memory passes between the board and a caller.
constexpr std::size_t kCopyChunk = 512;

}  // namespace

// Casting the raw number to the enumeration is harmless for unknown values: SlotsNeeded and the
// switch below both send them to their default branch.
void VexoECATDevice::DispatchRequest(RequestBuffer& request) {
  const auto code = static_cast<WdmReqCode>(request.ReqCode());
  // This check comes before any handler runs, so the handlers here read their slots without
  // testing the block again. A block that is too short gets -60 and reaches no handler.
  if (!request.HasSlots(SlotsNeeded(code))) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return;
  }
  switch (code) {
    case WdmReqCode::GetBoardId: API_GetBoardId(request); break;
    case WdmReqCode::GetDebugData: API_GetDebugData(request); break;
    case WdmReqCode::DbgTempCmd: request.SetIrpOutBuf(0); break;
    case WdmReqCode::GetVersion: API_GetVersion(request); break;
    // The three codes differ only in access width, so they share one handler that takes the width
    // in bytes. The Inp and raw codes are handled the same way.
    case WdmReqCode::OutpB: API_Outp(request, 1); break;
    case WdmReqCode::OutpW: API_Outp(request, 2); break;
    case WdmReqCode::OutpD: API_Outp(request, 4); break;
    case WdmReqCode::InpB: API_Inp(request, 1); break;
    case WdmReqCode::InpW: API_Inp(request, 2); break;
    case WdmReqCode::InpD: API_Inp(request, 4); break;
    case WdmReqCode::ReadInPDO: API_ReadInPDO(request); break;
    case WdmReqCode::GetAlState: API_GetAlState(request); break;
    // One handler serves the three views. It reads the request code again to choose the address,
    // so a further code routed here would also need its own case there.
    case WdmReqCode::GetNetCtxtAddr:
    case WdmReqCode::GetInPDOAddr:
    case WdmReqCode::GetOutPDOAddr: API_GetViewAddr(request); break;
    case WdmReqCode::RawWrite8: RawWrite(request, 1); break;
    case WdmReqCode::RawWrite16: RawWrite(request, 2); break;
    case WdmReqCode::RawWrite32: RawWrite(request, 4); break;
    case WdmReqCode::RawRead8: RawRead(request, 1); break;
    case WdmReqCode::RawRead16: RawRead(request, 2); break;
    case WdmReqCode::RawRead32: RawRead(request, 4); break;
    case WdmReqCode::OutPDO_SetInitValMode: API_OutPDO_SetInitValMode(request); break;
    case WdmReqCode::OutPDO_GetInitValMode: API_OutPDO_GetInitValMode(request); break;
    case WdmReqCode::OutPDO_SetInitVal: API_OutPDO_SetInitVal(request); break;
    case WdmReqCode::OutPDO_GetInitVal: API_OutPDO_GetInitVal(request); break;
    case WdmReqCode::SyncOPDO: API_SyncOPDO(request); break;
    case WdmReqCode::NetMark_Take: API_NetMark(request, true); break;
    case WdmReqCode::NetMark_Give: API_NetMark(request, false); break;
    case WdmReqCode::FastStart_Outcomes: API_FastStart_Outcomes(request); break;
    case WdmReqCode::InQue_ClearChanList: API_InQue_ClearChanList(request); break;
    case WdmReqCode::InQue_AddChannel: API_InQue_AddChannel(request); break;
    case WdmReqCode::InQue_DelChannel: API_InQue_DelChannel(request); break;
    case WdmReqCode::InQue_GetNumDataDescItems: API_InQue_GetNumDataDescItems(request); break;
    case WdmReqCode::InQue_GetDataDesc: API_InQue_GetDataDesc(request); break;
    case WdmReqCode::InQue_GetQueSizeInfo: API_InQue_GetQueSizeInfo(request); break;
    // The flag tells the two trigger kinds apart, true for the start trigger and false for the
    // stop trigger, in the Set and the Get calls alike.
    case WdmReqCode::InQue_SetStaTrgEnv: API_InQue_SetTrgEnv(request, true); break;
    case WdmReqCode::InQue_GetStaTrgEnv: API_InQue_GetTrgEnv(request, true); break;
    case WdmReqCode::InQue_SetStopTrgEnv: API_InQue_SetTrgEnv(request, false); break;
    case WdmReqCode::InQue_GetStopTrgEnv: API_InQue_GetTrgEnv(request, false); break;
    case WdmReqCode::InQue_StartChannel: API_InQue_StartChannel(request); break;
    case WdmReqCode::InQue_StopChannel: API_InQue_StopChannel(request); break;
    case WdmReqCode::InQue_GetQueuedCount: API_InQue_GetQueuedCount(request); break;
    case WdmReqCode::InQue_Deque: API_InQue_Deque(request); break;
    case WdmReqCode::InQue_PeekData: API_InQue_PeekData(request); break;
    case WdmReqCode::InQue_AddCommonTrg: API_InQue_AddCommonTrg(request); break;
    case WdmReqCode::InQue_DelCommonTrg: API_InQue_DelCommonTrg(request); break;
    case WdmReqCode::InQue_EnableCommonTrg: API_InQue_SetCommonTrgByte(request, true); break;
    case WdmReqCode::InQue_SetCommonTrgState: API_InQue_SetCommonTrgByte(request, false); break;
    case WdmReqCode::DiLtc_AddChannel: API_DiLtc_AddChannel(request); break;
    case WdmReqCode::DiLtc_DelChannel: API_DiLtc_DelChannel(request); break;
    case WdmReqCode::DiLtc_SetFilter: API_DiLtc_SetFilter(request); break;
    case WdmReqCode::DiLtc_GetFilter: API_DiLtc_GetFilter(request); break;
    case WdmReqCode::DiLtc_GetOnCount: API_DiLtc_GetOnCount(request); break;
    case WdmReqCode::DiLtc_ResetOnCount: API_DiLtc_ResetOnCount(request); break;
    case WdmReqCode::DiLtc_SetLogicInvert: API_DiLtc_SetLogicInvert(request); break;
    case WdmReqCode::DiLtc_GetLogicInvert: API_DiLtc_GetLogicInvert(request); break;
    case WdmReqCode::MPMon_AddAxis: API_MPMon_AddAxis(request); break;
    case WdmReqCode::MPMon_DelAxis: API_MPMon_DelAxis(request); break;
    case WdmReqCode::MPMon_SetAxisEnable: API_MPMon_SetAxisEnable(request); break;
    case WdmReqCode::MPMon_GetAxisStatus: API_MPMon_GetAxisStatus(request); break;
    case WdmReqCode::MPMon_ReadAxisData: API_MPMon_ReadAxisData(request); break;
    case WdmReqCode::MPMon_WriteAxisData: API_MPMon_WriteAxisData(request); break;
    case WdmReqCode::MPMon_ClearAll: API_MPMon_ClearAll(request); break;
    case WdmReqCode::MPMon_ResetAxisData: API_MPMon_ResetAxisData(request); break;
    case WdmReqCode::MPMon_ResetSectData: API_MPMon_ResetSectData(request); break;
    case WdmReqCode::MPMon_SetThreshVal: API_MPMon_SetThreshVal(request); break;
    case WdmReqCode::MPMon_GetThreshVal: API_MPMon_GetThreshVal(request); break;
    case WdmReqCode::CmpOne_SetHandler: API_CmpOne_SetHandler(request); break;
    case WdmReqCode::CmpOne_SetEnv: API_CmpOne_SetEnv(request); break;
    default:
      // A service still to come answers "not served"; a number outside the
      // table: success, no reply bytes.
      if (IsNotServedRequest(code)) request.SetIrpOutBuf(kRequestNotServed);
      break;
  }
}

// On failure the error result is already in the request, so a caller only has to return. With two
// networks, 0 and 1 pass and 2 answers -5001. As the number is unsigned, a negative one from the
// caller arrives as a large value and fails too.
bool VexoECATDevice::CheckNet(RequestBuffer& request, std::uint32_t net) {
  if (net < GetNetCount()) return true;
  request.SetIrpOutBuf(ecErr_DrvBadPort);
  return false;
}

// Both outputs are optional: an address of 0 skips that value, and a call with both at 0 still
// succeeds.
void VexoECATDevice::API_GetBoardId(RequestBuffer& request) {
  wdm::UserProcess& process = request.Irp().File()->Process();
  // Only the low four bits of the switch register count, and they are mirrored, so the board
  // number lies between 0 and 15.
  const std::uint16_t boardNumber = ReverseNibble(windows_.Read8(kDualPortWindow, kBoardIdSwitch) & 0x0F);
  const std::uint16_t deviceId = subsysId_;
  const std::uint64_t boardNumberAddr = request.Address(1);
  const std::uint64_t deviceIdAddr = request.Address(2);
  bool copied = true;
  if (boardNumberAddr != 0) copied = wdm::CopyToUser(process, boardNumberAddr, &boardNumber, sizeof boardNumber);
  // The second copy is tried only if the first one worked or was skipped. If this one fails, the
  // call answers -95 although the board number has already reached the caller.
  if (copied && deviceIdAddr != 0) copied = wdm::CopyToUser(process, deviceIdAddr, &deviceId, sizeof deviceId);
  request.SetIrpOutBuf(copied ? 0 : ecErr_NullData);
}

// The reply is a four-byte count for network 0 alone, whichever networks the board has.
void VexoECATDevice::API_GetDebugData(RequestBuffer& request) {
  const std::uint32_t pending = PendingCommandCount(0);
  request.SetIrpOutBuf_WithData(0, &pending, sizeof pending);
}

void VexoECATDevice::API_GetVersion(RequestBuffer& request) {
  request.SetIrpOutBuf_WithData(0, &kDriverVersion, sizeof kDriverVersion);
}

// Writes an array of elements from the caller's memory to a board window. Slot 3 counts elements,
// not bytes, and the data do not travel in the request block: they are fetched from the caller's
// process in chunks.
void VexoECATDevice::API_Outp(RequestBuffer& request, unsigned width) {
  const int window = request.Value16(1);
  const std::uint32_t offset = request.Value(2);
  const std::uint32_t count = request.Value(3);
  // Slot 4 does not point to the data but to a variable in the caller's memory that holds the
  // data's address, so two reads are needed to reach the first byte. If the slot is 0, the data
  // address stays 0.
  const std::uint64_t dataAddrAddr = request.Address(4);
  const bool traced = width == 4;
  std::uint64_t dataAddr = 0;
  if (dataAddrAddr != 0 &&
      !wdm::CopyFromUser(request.Irp().File()->Process(), &dataAddr, dataAddrAddr, sizeof dataAddr)) {
    request.SetIrpOutBuf(ecErr_NullData);
    return;
  }
  // Only the 4-byte form is traced. The line prints the low 32 bits of the data address, so a
  // 64-bit address appears cut.
  if (traced) {
    wdm::DebugPrint("++ %s (CS=%d, ByteOfs=%d, Count=%d, pBuf=0x%x)\n", "VexoECATDevice::API_OutpD", window,
                    static_cast<int>(offset), static_cast<int>(count), static_cast<unsigned>(dataAddr));
  }
  // The product is taken in 64 bits. A count of 0x40000000 with width 4 gives 0x100000000; in 32
  // bits it would wrap to 0 and pass the range check as an empty write.
  const std::uint64_t bytes = std::uint64_t{count} * width;
  // The whole range is checked before the first write, so a request that runs past the window's
  // end changes nothing, not even the part that would fit.
  if (!windows_.Contains(window, offset, bytes)) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return;
  }
  std::array<std::uint8_t, kCopyChunk> chunk;
  // For 1200 bytes the passes take 512, 512 and 176. The chunk size must stay a multiple of 4, or
  // an element could be split between two chunks. A count of 0 skips the loop and answers success.
  for (std::uint64_t done = 0; done < bytes;) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), bytes - done));
    if (!wdm::CopyFromUser(request.Irp().File()->Process(), chunk.data(), dataAddr + done, take)) {
      request.SetIrpOutBuf(ecErr_NullData);
      return;
    }
    // Each element goes out as one access of the requested width. The memcpy builds the value
    // without assuming that the byte array is aligned for it.
    for (std::size_t at = 0; at < take; at += width) {
      const auto position = static_cast<std::uint32_t>(offset + done + at);
      if (width == 1) {
        windows_.Write8(window, position, chunk[at]);
      } else if (width == 2) {
        std::uint16_t value;
        std::memcpy(&value, &chunk[at], sizeof value);
        windows_.Write16(window, position, value);
      } else {
        std::uint32_t value;
        std::memcpy(&value, &chunk[at], sizeof value);
        windows_.Write32(window, position, value);
      }
    }
    done += take;
  }
  // The closing trace appears on success only; an error after the opening trace leaves that line
  // without its partner.
  if (traced) wdm::DebugPrint("-- %s (): ec=%d\n", "VexoECATDevice::API_OutpD", 0);
  request.SetIrpOutBuf(0);
}

// Unlike API_Outp, which refuses what does not fit, this shortens the count and answers with fewer
// elements. The caller has to take the number it got from the reply length.
void VexoECATDevice::API_Inp(RequestBuffer& request, unsigned width) {
  const int window = request.Value16(1);
  const std::uint32_t offset = request.Value(2);
  std::uint32_t count = request.Value(3);
  // The division rounds down to whole elements: 10 bytes of output hold two 4-byte elements, and
  // the last 2 bytes stay unused.
  const std::uint32_t outputLimit = request.OutputLength() / width;
  if (count > outputLimit) {
    wdm::DebugPrint("[Warning] {Count(%d) > OutBufSize(%d)} in the API_InpB() function\n", static_cast<int>(count),
                    static_cast<int>(request.OutputLength()));
    count = outputLimit;
  }
  constexpr std::uint32_t kMaxBytes = 128;
  // A single reply carries at most 128 bytes, that is 128, 64 or 32 elements. A request for 100
  // elements of width 4 with 256 bytes of output is cut to 64 and then to 32. This bound also
  // keeps the product below from overflowing and the data within the local array.
  count = std::min(count, kMaxBytes / width);
  const std::uint32_t bytes = count * width;
  // The check uses the shortened count, so a request whose original range passed the window's end
  // can still succeed.
  if (!windows_.Contains(window, offset, bytes)) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return;
  }
  std::array<std::uint8_t, kMaxBytes> data{};
  for (std::uint32_t at = 0; at < bytes; at += width) {
    if (width == 1) {
      data[at] = windows_.Read8(window, offset + at);
    } else if (width == 2) {
      const std::uint16_t value = windows_.Read16(window, offset + at);
      std::memcpy(&data[at], &value, sizeof value);
    } else {
      const std::uint32_t value = windows_.Read32(window, offset + at);
      std::memcpy(&data[at], &value, sizeof value);
    }
  }
  request.SetIrpOutBuf_WithData(0, data.data(), bytes);
}

void VexoECATDevice::API_ReadInPDO(RequestBuffer& request) {
  const std::uint32_t net = request.Value(1);
  if (!CheckNet(request, net)) return;
  const std::uint32_t offset = request.Value(2);
  const std::uint32_t length = request.Value(3);
  const std::uint64_t buffer = request.Address(4);
  // The first test keeps the read inside this network's own area, since an offset past its end
  // could still lie within the window, in another network's data. The second test covers the
  // window itself. Both sums are 64-bit, so a large offset plus length cannot wrap to a small
  // number.
  if (std::uint64_t{offset} + length > kPdAreaSize ||
      !windows_.Contains(kProcessDataWindow, std::uint64_t{net} * kPdAreaStride + offset, length)) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return;
  }
  std::array<std::uint8_t, kCopyChunk * 4> chunk;
  // The data pass through a 2048-byte local buffer. If a copy to the caller fails, the chunks
  // already copied stay in the caller's buffer and the result is -95.
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t take = std::min<std::uint32_t>(chunk.size(), length - done);
    windows_.ReadNetPd(net, offset + done, chunk.data(), take);
    if (!wdm::CopyToUser(request.Irp().File()->Process(), buffer + done, chunk.data(), take)) {
      request.SetIrpOutBuf(ecErr_NullData);
      return;
    }
    done += take;
  }
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::API_GetAlState(RequestBuffer& request) {
  const std::uint32_t net = request.Value(1);
  if (!CheckNet(request, net)) return;
  const std::uint8_t state = windows_.GetNetState(net);
  {
    // The board publishes its slaves' states before the network's: taken in
    // now, after that read, no slave reads below the state answered, where
    // the next cycle's DPC would take them in only then.
    std::lock_guard lock(dpcLock_);
    SlaveState_Update(net);
  }
  // The answer is the state read before the slave update, not a newer one, and the lock has been
  // released by now.
  request.SetIrpOutBuf_WithData(0, &state, sizeof state);
}

void VexoECATDevice::API_GetViewAddr(RequestBuffer& request) {
  const std::uint32_t net = request.Value(1);
  if (!CheckNet(request, net)) return;
  // With slot 2 at zero, the request only checks the network number and answers success without
  // touching the output address.
  const bool write = request.Value(2) != 0;
  const std::uint64_t out = request.Address(3);
  wdm::FileObject* file = request.Irp().File();
  // The cast gives null if the file carries no context or one of another type. The caller then
  // receives address 0 with a success result, so it has to test the address as well.
  const auto* context = dynamic_cast<const AppFileCtxt*>(file->fsContext.get());
  if (write) {
    std::uint64_t address = 0;
    if (context != nullptr) {
      switch (static_cast<WdmReqCode>(request.ReqCode())) {
        case WdmReqCode::GetNetCtxtAddr: address = context->NetCtxtAddr[net]; break;
        case WdmReqCode::GetInPDOAddr: address = context->InPDOAddr[net]; break;
        // DispatchRequest sends only three codes here, so what remains is GetOutPDOAddr.
        default: address = context->OutPDOAddr[net]; break;
      }
    }
    if (!wdm::CopyToUser(file->Process(), out, &address, sizeof address)) {
      request.SetIrpOutBuf(ecErr_NullData);
      return;
    }
  }
  request.SetIrpOutBuf(0);
}

void VexoECATDevice::RawWrite(RequestBuffer& request, unsigned width) {
  const int window = request.Value16(1);
  const std::uint32_t offset = request.Value(2);
  const std::uint32_t value = request.Value(3);
  const std::uint32_t firstWord = offset & ~3u;
  // The check covers every 32-bit word the access touches, not just its bytes. Offset 5 with width
  // 2 lies in the word at 4 and checks 4 bytes; offset 7 with width 2 spans two words and checks
  // 8. The 64-bit sum keeps an offset near the top of the 32-bit range from wrapping.
  const std::uint64_t wordBytes = ((std::uint64_t{offset} + width + 3) & ~std::uint64_t{3}) - firstWord;
  if (!windows_.Contains(window, firstWord, wordBytes)) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return;
  }
  // The first width bytes of the value are written as they lie in memory, which on a little-endian
  // host are its low-order bytes.
  windows_.WriteBlock(window, 0, offset, &value, width);
  // Writes answer with no reply bytes.
}

void VexoECATDevice::RawRead(RequestBuffer& request, unsigned width) {
  const int window = request.Value16(1);
  const std::uint32_t offset = request.Value(2);
  const std::uint32_t firstWord = offset & ~3u;
  // Rounded out to whole words as in RawWrite, so a given offset and width are accepted or refused
  // alike for reading and writing.
  const std::uint64_t wordBytes = ((std::uint64_t{offset} + width + 3) & ~std::uint64_t{3}) - firstWord;
  if (!windows_.Contains(window, firstWord, wordBytes)) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return;
  }
  // The value goes into the block itself from byte 8; the reply is the
  // block's first 16 bytes (the system buffer holds the 32-byte block).
  std::uint8_t value[4] = {};
  windows_.ReadBlock(window, 0, offset, value, width);
  if (request.BufferSize() < kRawReadReplySize) {
    request.SetIrpOutBuf(ecErr_OutOfRange);
    return;
  }
  // The reply overwrites the request block, which is why window and offset were copied to locals
  // first. Only width bytes change: after an 8-bit read, byte 8 holds the value and bytes 9 to 15
  // still hold what the caller sent.
  std::memcpy(request.Buffer() + kRawReadValueOffset, value, width);
  request.SetReplyLength(kRawReadReplySize);
}

}  // namespace vexo
