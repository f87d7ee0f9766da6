// The ecmMPMon_ exports: torque and deviation monitors of servo axes. The
// driver keeps the monitors and their statistics; each export checks the
// network and the axis, then sends one driver request to the network's
// board. The library keeps no state of its own.

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "LockedBuffer.h"
#include "SxExportFrame.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "WdmRequest.h"

using namespace vexo;

namespace {

// Records in one transfer, and the bound ecmMPMon_ResetSectData puts on its section number, which
// therefore runs from 0 to 5. Raising it also raises the number of bytes copied from and to the
// caller's array.
constexpr int kSections = 6;
// The caller's array must hold this many bytes, six whole records, on a read as well as on a
// write, because Transfer has no count to go by.
constexpr std::size_t kTransferBytes = kSections * sizeof(TEcmMPMonSectData);
// The transfer buffer holds the records and a spare double word.
constexpr std::size_t kTransferBufferBytes = kTransferBytes + 8;
// Torque and deviation thresholds share one set request and one get request. The kind, sent right
// after the section, is what tells the driver which of the two is meant.
constexpr std::uint32_t kKindTorque = 0;
constexpr std::uint32_t kKindDeviation = 1;

// One monitor request for the axis, with the further slots; the driver's
// result. The last slot is an error word the driver does not read.
std::int32_t MonRequest(int net, int axis, WdmReqCode code, std::initializer_list<std::uint64_t> more,
                        void* reply = nullptr, std::uint32_t replySize = 0) {
    // Its address goes into the request, so it has to stay in scope until DrvRequestBuf has
    // returned.
    std::int32_t unused = 0;
    const CWdmMgr& mgr = WdmMgr();
    // Value-initialised, because a request fills only its first few slots while the whole block is
    // sent; the rest must not carry leftover stack contents.
    WdmReqBlock block{};
    block.SetReqCode(code);
    // A network number is split in two: the port index on its board goes into the block, and the
    // board index picks the device in the call below.
    block.SetValue(1, static_cast<std::uint32_t>(mgr.GetPortIdx(net)));
    block.SetValue(2, static_cast<std::uint32_t>(axis));
    // The further values start at slot 3 and the address of the error word follows the last of
    // them, so its slot depends on their number. With none it is slot 3; with section, kind and
    // threshold in slots 3 to 5 it is slot 6. Adding a value to a request therefore moves the
    // error word too.
    std::size_t slot = 3;
    for (const std::uint64_t value : more) block.Slot[slot++] = value;
    block.SetAddress(slot, &unused);
    // Requests without a reply pass null and size 0 here. The return value is the driver's result,
    // which the exports hand on as the error code.
    return mgr.DrvRequestBuf(mgr.GetBoardIdx(net), reply, replySize, &block, sizeof block);
}

// Widens without sign extension. It also gives the braced lists the 64-bit type they need, since a
// plain int variable there would be a narrowing conversion and would not compile.
std::uint64_t Number(std::uint32_t value) { return value; }
// Keeps the low 16 bits, so the slot's upper bits are zero: section 3 goes out as 3, and -1 would
// go out as 65535 rather than as a 64-bit value with all bits set.
std::uint64_t Section16(int section) { return static_cast<std::uint16_t>(section); }

// Read (802) or write (803) of the six records through a buffer of the
// library's own; the caller's records come back only on a read.
std::int32_t Transfer(int net, int axis, WdmReqCode code, const void* from, void* back) {
    // Allocated anew for each transfer and held by this local until the function returns. If that
    // fails, no request is sent and the caller's records stay as they are.
    auto buffer = LockedBuffer::Allocate(kTransferBufferBytes);
    if (!buffer) return ecErr_NoMemory;
    // Done for a read too, so whatever part of the buffer the driver leaves alone comes back with
    // the caller's own contents instead of undefined bytes. The source must therefore be readable
    // in both directions.
    std::memcpy(buffer->data(), from, kTransferBytes);
    // The buffer travels as an address in slot 3, not as the request's reply, so the driver works
    // on it directly. It must not be released before this call returns.
    const std::int32_t result = MonRequest(net, axis, code, {reinterpret_cast<std::uintptr_t>(buffer->data())});
    // The caller's records change only when the driver filled them.
    if (result == 0 && back != nullptr) std::memcpy(back, buffer->data(), kTransferBytes);
    return result;
}

// An action: 1 when the driver answered 0.
std::uint8_t Done(std::int32_t result) { return result == 0 ? 1 : 0; }

}  // namespace

// The other exports follow the same steps: open the trace frame and log the arguments, run the
// precheck, send one request, return through the frame. The frame comes first so that refused
// calls are logged as well.
VEXO_API uint8_t ecmMPMon_AddAxis(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMPMon_AddAxis");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_AddAxis (0x%x, %d, 0x%x): ", nNetID, nAxisID, TraceAddr(pErrCode));
    // Must come before MonRequest, which uses the network number to look up the port and the
    // board. A non-zero code ends the call without a driver request.
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    const std::int32_t result = MonRequest(nNetID, nAxisID, WdmReqCode::MPMon_AddAxis, {});
    return trace.Return(Done(result), result, pErrCode);
}

// There is no handle to give back: the monitor is named by network and axis alone, as in
// ecmMPMon_AddAxis.
VEXO_API uint8_t ecmMPMon_DelAxis(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMPMon_DelAxis");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_DelAxis (0x%x, %d, 0x%x): ", nNetID, nAxisID, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    const std::int32_t result = MonRequest(nNetID, nAxisID, WdmReqCode::MPMon_DelAxis, {});
    return trace.Return(Done(result), result, pErrCode);
}

VEXO_API uint8_t ecmMPMon_SetAxisEnable(int nNetID, int nAxisID, int Enable, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMPMon_SetAxisEnable");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_SetAxisEnable (0x%x, %d, %d, 0x%x): ", nNetID, nAxisID, Enable,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Only the low byte of Enable is sent, and it is not reduced to 0 or 1: 2 goes out as 2, and
    // 256 goes out as 0.
    const std::int32_t result =
        MonRequest(nNetID, nAxisID, WdmReqCode::MPMon_SetAxisEnable, {Number(static_cast<std::uint8_t>(Enable))});
    return trace.Return(Done(result), result, pErrCode);
}

VEXO_API int ecmMPMon_GetAxisStatus(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmMPMon_GetAxisStatus");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_GetAxisStatus (0x%x, %d, 0x%x): ", nNetID, nAxisID, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // Starts at 0, so a request that fails before the driver writes a reply yields status 0.
    std::int32_t status = 0;
    const std::int32_t result =
        MonRequest(nNetID, nAxisID, WdmReqCode::MPMon_GetAxisStatus, {}, &status, sizeof status);
    // The status is returned whatever the result was, so the return value alone does not show a
    // failure; the caller has to look at the error code.
    return trace.Return(static_cast<int>(status), result, pErrCode);
}

VEXO_API uint8_t ecmMPMon_ResetAxisData(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMPMon_ResetAxisData");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_ResetAxisData (0x%x, %d, 0x%x): ", nNetID, nAxisID, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // No section is sent, so the request covers the axis as a whole; ecmMPMon_ResetSectData is the
    // one that names a single section.
    const std::int32_t result = MonRequest(nNetID, nAxisID, WdmReqCode::MPMon_ResetAxisData, {});
    return trace.Return(Done(result), result, pErrCode);
}

VEXO_API uint8_t ecmMPMon_ResetSectData(int nNetID, int nAxisID, int Section, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMPMon_ResetSectData");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_ResetSectData (0x%x, %d, %d, 0x%x): ", nNetID, nAxisID, Section,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The test has to precede the 16-bit cast in Section16: 65536 would otherwise be cut to 0 and
    // reset section 0. Section 5 passes, 6 is refused without a driver request.
    if (Section < 0 || Section >= kSections) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    const std::int32_t result =
        MonRequest(nNetID, nAxisID, WdmReqCode::MPMon_ResetSectData, {Section16(Section)});
    return trace.Return(Done(result), result, pErrCode);
}

VEXO_API uint8_t ecmMPMon_ReadAxisData(int nNetID, int nAxisID, TEcmMPMonSectData* pData, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmMPMon_ReadAxisData");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_ReadAxisData (0x%x, %d, 0x%x, 0x%x): ", nNetID, nAxisID,
                     TraceAddr(pData), TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Transfer copies from pData before it sends anything, even for a read, so null has to be
    // stopped here.
    if (pData == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // The same array is source and destination. It is overwritten only when the result is 0, so
    // after a failure the caller still has the old records.
    const std::int32_t result = Transfer(nNetID, nAxisID, WdmReqCode::MPMon_ReadAxisData, pData, pData);
    return trace.Return(Done(result), result, pErrCode);
}

VEXO_API uint8_t ecmMPMon_WriteAxisData(int nNetID, int nAxisID, const TEcmMPMonSectData* pData, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMPMon_WriteAxisData");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_WriteAxisData (0x%x, %d, 0x%x, 0x%x): ", nNetID, nAxisID,
                     TraceAddr(pData), TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (pData == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // All six records are written in one go. To change one section, read the axis data first,
    // alter that record and write the full array back. The null destination means nothing is
    // copied back.
    const std::int32_t result = Transfer(nNetID, nAxisID, WdmReqCode::MPMon_WriteAxisData, pData, nullptr);
    return trace.Return(Done(result), result, pErrCode);
}

VEXO_API uint8_t ecmMPMon_SetTorqThreshVal(int nNetID, int nAxisID, int Section, uint16_t Threshold, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMPMon_SetTorqThreshVal");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_SetTorqThreshVal (0x%x, %d, %u, 0x%x): ", nNetID, nAxisID,
                     static_cast<unsigned>(Threshold), TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Section 2 with threshold 500 fills slots 3 to 5 with 2, 0 and 500, where the 0 is the torque
    // kind.
    const std::int32_t result = MonRequest(nNetID, nAxisID, WdmReqCode::MPMon_SetThreshVal,
                                           {Section16(Section), Number(kKindTorque), Number(Threshold)});
    return trace.Return(Done(result), result, pErrCode);
}

VEXO_API uint16_t ecmMPMon_GetTorqThreshVal(int nNetID, int nAxisID, int Section, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmMPMon_GetTorqThreshVal");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_GetTorqThreshVal (0x%x, %d, 0x%x): ", nNetID, nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint16_t>(0, code, pErrCode);
    // The reply is a 32-bit word for both kinds, because the request is shared with the deviation
    // threshold.
    std::uint32_t value = 0;
    const std::int32_t result = MonRequest(nNetID, nAxisID, WdmReqCode::MPMon_GetThreshVal,
                                           {Section16(Section), Number(kKindTorque)}, &value, sizeof value);
    // Torque thresholds are 16 bits wide at this interface, so only the low half of the reply is
    // returned: 500 stays 500, while 70000 would come out as 4464.
    return trace.Return(static_cast<uint16_t>(value), result, pErrCode);
}

VEXO_API uint8_t ecmMPMon_SetDevThreshVal(int nNetID, int nAxisID, int Section, uint32_t Threshold, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMPMon_SetDevThreshVal");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_SetDevThreshVal (0x%x, %d, %u, 0x%x): ", nNetID, nAxisID, Threshold,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Differs from the torque setter in the kind and in the width: the threshold keeps its full 32
    // bits.
    const std::int32_t result = MonRequest(nNetID, nAxisID, WdmReqCode::MPMon_SetThreshVal,
                                           {Section16(Section), Number(kKindDeviation), Number(Threshold)});
    return trace.Return(Done(result), result, pErrCode);
}

VEXO_API uint32_t ecmMPMon_GetDevThreshVal(int nNetID, int nAxisID, int Section, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmMPMon_GetDevThreshVal");
    _ecDlog_LogEnter(trace.Log(), "ecmMPMon_GetDevThreshVal (0x%x, %d, 0x%x): ", nNetID, nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint32_t>(0, code, pErrCode);
    std::uint32_t value = 0;
    const std::int32_t result = MonRequest(nNetID, nAxisID, WdmReqCode::MPMon_GetThreshVal,
                                           {Section16(Section), Number(kKindDeviation)}, &value, sizeof value);
    // Returned uncut, unlike the torque value. A failed request with no reply gives 0, so the
    // error code has to be checked.
    return trace.Return(value, result, pErrCode);
}
