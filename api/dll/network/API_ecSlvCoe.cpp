// The ecSlv_ exports of CoE: SDO upload and download of one object entry,
// and SDO Information (object lists, object and entry descriptions) with
// the release of its result records.

#include <cstdint>

#include "ApiCallFrame.h"
#include "EcCoePacket.h"
#include "SlaveChecks.h"
#include "VexoEcatSdk.h"
#include "network/CoeSdo.h"
#include "network/CoeSdoInfo.h"
#include "network/HexTraceLine.h"
#include "network/SlaveFrame.h"

using namespace vexo;

namespace {

// Buffers longer than this are not shown in the trace.
constexpr int kMaxTracedSdoBytes = 127;

using SdoWrite = int (*)(int, std::uint16_t, std::uint16_t, std::uint8_t, std::uint8_t, int, const void*, int*);

// Both limits are inclusive: 0 and kMaxSdoBytes pass, -1 and kMaxSdoBytes + 1 do not.
bool BadSdoSize(int n) { return n < 0 || n > kMaxSdoBytes; }

// Common end of both upload exports, reached with the slave already resolved to an index. It
// finishes the export's trace frame on every path, so callers return its value directly.
int ReadSdo(CApiCallFrame& trace, int net, std::uint16_t slvIdx, std::uint16_t objIdx, std::uint8_t subIdx,
            std::uint8_t flags, int n, void* buffer, int* err) {
    if (BadSdoSize(n)) return trace.ReturnEarly(0, ecErr_OutOfRange, err);
    int error = ecErr_None;
    // delivered and error are separate answers, and both go to the caller; a return of 0 alone
    // does not say whether the upload failed.
    const int delivered = _ecSlv_ReadCoeSdo(net, slvIdx, objIdx, subIdx, flags, n, buffer, &error);
    // Dumped only after success, when the buffer holds an answer. The dump covers the n bytes
    // asked for, not the delivered count; with n = 127 it is written, with 128 left out.
    if (error == ecErr_None && n <= kMaxTracedSdoBytes) TraceHexLine(trace.Log(), "[out] pBuf[]", buffer, n);
    return trace.Return(delivered, error, err);
}

// Common end of the four download exports. The function pointer is the one thing that separates
// the plain from the _FF kind, so both share the same checks and trace.
int WriteSdo(CApiCallFrame& trace, SdoWrite write, int net, std::uint16_t slvIdx, std::uint16_t objIdx,
             std::uint8_t subIdx, std::uint8_t flags, int n, const void* data, int* err) {
    // A null data pointer is accepted for a size of 0, where there is nothing to read, and refused
    // for any larger size. This must precede the dump, which reads the data.
    if (BadSdoSize(n) || (n > 0 && data == nullptr)) return trace.ReturnEarly(0, ecErr_OutOfRange, err);
    // Input is dumped before the transfer, so it appears in the trace even if the transfer then
    // fails.
    if (n <= kMaxTracedSdoBytes) TraceHexLine(trace.Log(), "[in] pData[]", data, n);
    int error = ecErr_None;
    // The internal function's int is returned as it is, and its error beside it.
    const int index = write(net, slvIdx, objIdx, subIdx, flags, n, data, &error);
    return trace.Return(index, error, err);
}

// The exit of an export that returns a record: "Ret" shows the low 32 bits
// of its address.
template <class Record>
Record* RefuseRecord(CApiCallFrame& trace, int code, int* err) {
    // The frame's return value is an int and is dropped here; the call is made for its effects,
    // closing the trace and delivering the code. The caller of the export sees a null record.
    trace.ReturnEarly(0, code, err);
    return nullptr;
}

// Closes the frame for a finished request. The record may come with an error, and both are handed
// on without a choice between them.
template <class Record>
Record* ReturnRecord(CApiCallFrame& trace, Record* record, int error, int* err) {
    // The address is narrowed for the trace only; the full pointer is returned on the next line.
    trace.Return(static_cast<int>(TraceAddr(record)), error, err);
    return record;
}

}  // namespace

// The _A form takes the slave's index, so no address lookup is needed and the frame check works on
// the index directly.
VEXO_API int ecSlv_ReadCoeSdo_A(int nNetID, uint16_t wSlvIdx, uint16_t wObjIdx, uint8_t bySubIdx, uint8_t byFlags,
                                int nSize, void* pBuf, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_ReadCoeSdo_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ReadCoeSdo_A (0x%x, %d, 0x%x, %d, %d, %d, 0x%x, 0x%x): ", nNetID, wSlvIdx,
                     wObjIdx, bySubIdx, byFlags, nSize, TraceAddr(pBuf), TraceAddr(pErrCode));
    // Network and slave are tested before the size, so a bad slave hides a bad nSize in the error
    // code.
    if (const int code = SlaveFrameByIndex(nNetID, wSlvIdx)) return trace.ReturnEarly(0, code, pErrCode);
    return ReadSdo(trace, nNetID, wSlvIdx, wObjIdx, bySubIdx, byFlags, nSize, pBuf, pErrCode);
}

// Takes the slave's address and translates it to an index first; from there the path is that of
// the _A form.
VEXO_API int ecSlv_ReadCoeSdo(int nNetID, uint16_t wSlvAddr, uint16_t wObjIdx, uint8_t bySubIdx, uint8_t byFlags,
                              int nSize, void* pBuf, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_ReadCoeSdo");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ReadCoeSdo (0x%x, 0x%x, 0x%x, %d, %d, %d, 0x%x, 0x%x): ", nNetID, wSlvAddr,
                     wObjIdx, bySubIdx, byFlags, nSize, TraceAddr(pBuf), TraceAddr(pErrCode));
    // No cycling test here: a network that does not cycle shows in the
    // mailbox test or the sender.
    int error = ecErr_None;
    const int slvIdx = _ecSlv_AddrToIndex(nNetID, wSlvAddr, &error);
    // If the lookup fails without naming a reason, ecErr_BadSlave stands in, so that a failure is
    // never reported with the code for success.
    if (slvIdx < 0) return trace.ReturnEarly(0, error != ecErr_None ? error : ecErr_BadSlave, pErrCode);
    // Narrowing to 16 bits is sound here because negative results have already left the function.
    return ReadSdo(trace, nNetID, static_cast<std::uint16_t>(slvIdx), wObjIdx, bySubIdx, byFlags, nSize, pBuf,
                   pErrCode);
}

// Download by index, using the plain write function.
VEXO_API int ecSlv_WriteCoeSdo_A(int nNetID, uint16_t wSlvIdx, uint16_t wObjIdx, uint8_t bySubIdx, uint8_t byFlags,
                                 int nSize, const void* pData, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteCoeSdo_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteCoeSdo_A (0x%x, %d, 0x%x, %d, %d, %d, 0x%x, 0x%x): ", nNetID, wSlvIdx,
                     wObjIdx, bySubIdx, byFlags, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    if (const int code = SlaveFrameByIndex(nNetID, wSlvIdx)) return trace.ReturnEarly(0, code, pErrCode);
    return WriteSdo(trace, &_ecSlv_WriteCoeSdo, nNetID, wSlvIdx, wObjIdx, bySubIdx, byFlags, nSize, pData, pErrCode);
}

// Download by address. Apart from the lookup it does the same as the _A form.
VEXO_API int ecSlv_WriteCoeSdo(int nNetID, uint16_t wSlvAddr, uint16_t wObjIdx, uint8_t bySubIdx, uint8_t byFlags,
                               int nSize, const void* pData, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteCoeSdo");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteCoeSdo (0x%x, 0x%x, 0x%x, %d, %d, %d, 0x%x, 0x%x): ", nNetID, wSlvAddr,
                     wObjIdx, bySubIdx, byFlags, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    // One call tests the network and slave and fills slvIdx. The initial 0 is never used as an
    // index, since a refusal returns at once.
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx)) return trace.ReturnEarly(0, code, pErrCode);
    return WriteSdo(trace, &_ecSlv_WriteCoeSdo, nNetID, slvIdx, wObjIdx, bySubIdx, byFlags, nSize, pData, pErrCode);
}

// Same checks and trace as ecSlv_WriteCoeSdo_A; only the write function handed to WriteSdo is the
// _FF one.
VEXO_API int ecSlv_WriteCoeSdo_A_FF(int nNetID, uint16_t wSlvIdx, uint16_t wObjIdx, uint8_t bySubIdx,
                                    uint8_t byFlags, int nSize, const void* pData, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteCoeSdo_A_FF");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteCoeSdo_A_FF (0x%x, %d, 0x%x, %d, %d, %d, 0x%x, 0x%x): ", nNetID,
                     wSlvIdx, wObjIdx, bySubIdx, byFlags, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    if (const int code = SlaveFrameByIndex(nNetID, wSlvIdx)) return trace.ReturnEarly(0, code, pErrCode);
    return WriteSdo(trace, &_ecSlv_WriteCoeSdo_FF, nNetID, wSlvIdx, wObjIdx, bySubIdx, byFlags, nSize, pData,
                    pErrCode);
}

// Combines the address lookup of ecSlv_WriteCoeSdo with the _FF write function.
VEXO_API int ecSlv_WriteCoeSdo_FF(int nNetID, uint16_t wSlvAddr, uint16_t wObjIdx, uint8_t bySubIdx,
                                  uint8_t byFlags, int nSize, const void* pData, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_WriteCoeSdo_FF");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_WriteCoeSdo_FF (0x%x, 0x%x, 0x%x, %d, %d, %d, 0x%x, 0x%x): ", nNetID,
                     wSlvAddr, wObjIdx, bySubIdx, byFlags, nSize, TraceAddr(pData), TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx)) return trace.ReturnEarly(0, code, pErrCode);
    return WriteSdo(trace, &_ecSlv_WriteCoeSdo_FF, nNetID, slvIdx, wObjIdx, bySubIdx, byFlags, nSize, pData,
                    pErrCode);
}

// Gives back a record by pointer, which the application releases with ecSlv_SdoInfo_ReleaseData
// when done. A refused call returns null.
VEXO_API TEcSdoInfoResult* ecSlv_SdoInfo_GetODList_A(int nNetID, uint16_t wSlvIdx, int nListType, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_SdoInfo_GetODList_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SdoInfo_GetODList_A (0x%x, %d, %d, 0x%x): ", nNetID, wSlvIdx, nListType,
                     TraceAddr(pErrCode));
    // The record type is spelled out because RefuseRecord has no argument from which it could be
    // deduced.
    if (const int code = SlaveFrameByIndex(nNetID, wSlvIdx))
        return RefuseRecord<TEcSdoInfoResult>(trace, code, pErrCode);
    int error = ecErr_None;
    // nListType is not tested here; judging it is left to the internal function.
    TEcSdoInfoResult* list = _ecSlv_SdoInfo_GetODList(nNetID, wSlvIdx, nListType, &error);
    return ReturnRecord(trace, list, error, pErrCode);
}

// Address form of the object list; once slvIdx is filled, it makes the same internal call.
VEXO_API TEcSdoInfoResult* ecSlv_SdoInfo_GetODList(int nNetID, uint16_t wSlvAddr, int nListType, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_SdoInfo_GetODList");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SdoInfo_GetODList (0x%x, 0x%x, %d, 0x%x): ", nNetID, wSlvAddr, nListType,
                     TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx))
        return RefuseRecord<TEcSdoInfoResult>(trace, code, pErrCode);
    int error = ecErr_None;
    TEcSdoInfoResult* list = _ecSlv_SdoInfo_GetODList(nNetID, slvIdx, nListType, &error);
    return ReturnRecord(trace, list, error, pErrCode);
}

// Same pattern as the object list, for the description of one object. The record is released the
// same way.
VEXO_API TEcSdoObjDesc* ecSlv_SdoInfo_GetObjDesc_A(int nNetID, uint16_t wSlvIdx, uint16_t wObjIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_SdoInfo_GetObjDesc_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SdoInfo_GetObjDesc_A (0x%x, %d, 0x%04X, 0x%x): ", nNetID, wSlvIdx, wObjIdx,
                     TraceAddr(pErrCode));
    if (const int code = SlaveFrameByIndex(nNetID, wSlvIdx))
        return RefuseRecord<TEcSdoObjDesc>(trace, code, pErrCode);
    int error = ecErr_None;
    // wObjIdx goes through untested, so an object that the slave lacks can only show in the record
    // and error returned from here.
    TEcSdoObjDesc* desc = _ecSlv_SdoInfo_GetObjDesc(nNetID, wSlvIdx, wObjIdx, &error);
    return ReturnRecord(trace, desc, error, pErrCode);
}

// Address form: the index found by SlaveFrameByAddr, not wSlvAddr, is what the internal function
// receives.
VEXO_API TEcSdoObjDesc* ecSlv_SdoInfo_GetObjDesc(int nNetID, uint16_t wSlvAddr, uint16_t wObjIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_SdoInfo_GetObjDesc");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SdoInfo_GetObjDesc (0x%x, 0x%x, 0x%04X, 0x%x): ", nNetID, wSlvAddr, wObjIdx,
                     TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx))
        return RefuseRecord<TEcSdoObjDesc>(trace, code, pErrCode);
    int error = ecErr_None;
    TEcSdoObjDesc* desc = _ecSlv_SdoInfo_GetObjDesc(nNetID, slvIdx, wObjIdx, &error);
    return ReturnRecord(trace, desc, error, pErrCode);
}

// One level deeper than the object description: the sub-index picks the entry, and byValueInfo is
// passed through unchanged.
VEXO_API TEcSdoEntryDesc* ecSlv_SdoInfo_GetEntryDesc_A(int nNetID, uint16_t wSlvIdx, uint16_t wObjIdx,
                                                        uint8_t bySubIdx, uint8_t byValueInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_SdoInfo_GetEntryDesc_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SdoInfo_GetEntryDesc_A (0x%x, %d, 0x%04X, %d, 0x%x, 0x%x): ", nNetID,
                     wSlvIdx, wObjIdx, bySubIdx, byValueInfo, TraceAddr(pErrCode));
    if (const int code = SlaveFrameByIndex(nNetID, wSlvIdx))
        return RefuseRecord<TEcSdoEntryDesc>(trace, code, pErrCode);
    int error = ecErr_None;
    TEcSdoEntryDesc* desc = _ecSlv_SdoInfo_GetEntryDesc(nNetID, wSlvIdx, wObjIdx, bySubIdx, byValueInfo, &error);
    return ReturnRecord(trace, desc, error, pErrCode);
}

// Address form of the entry description, with the same release duty for its record.
VEXO_API TEcSdoEntryDesc* ecSlv_SdoInfo_GetEntryDesc(int nNetID, uint16_t wSlvAddr, uint16_t wObjIdx,
                                                      uint8_t bySubIdx, uint8_t byValueInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_SdoInfo_GetEntryDesc");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SdoInfo_GetEntryDesc (0x%x, 0x%x, 0x%04X, %d, 0x%x, 0x%x): ", nNetID,
                     wSlvAddr, wObjIdx, bySubIdx, byValueInfo, TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx))
        return RefuseRecord<TEcSdoEntryDesc>(trace, code, pErrCode);
    int error = ecErr_None;
    TEcSdoEntryDesc* desc = _ecSlv_SdoInfo_GetEntryDesc(nNetID, slvIdx, wObjIdx, bySubIdx, byValueInfo, &error);
    return ReturnRecord(trace, desc, error, pErrCode);
}

// Works on the record alone: the network and slave index are only traced, and no precheck is made.
// Records can therefore still be released after the network has stopped or been restarted.
VEXO_API uint8_t ecSlv_SdoInfo_ReleaseData(int nNetID, uint16_t wSlvIdx, void* pData, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_SdoInfo_ReleaseData");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SdoInfo_ReleaseData (0x%x, %d, 0x%x, 0x%x): ", nNetID, wSlvIdx,
                     TraceAddr(pData), TraceAddr(pErrCode));
    int error = ecErr_None;
    // Any of the three record kinds comes in as a plain void pointer, so telling whether it can be
    // released is left to ReleaseSdoInfoRecord, whose answer becomes 1 or 0.
    const bool released = ReleaseSdoInfoRecord(pData, &error);
    return trace.Return<uint8_t>(released ? 1 : 0, error, pErrCode);
}
