// The digital outputs of an axis's servo drive (CiA 402 object 0x60FE:
// sub-index 1 the outputs, 2 the bit mask releasing them): the outputs by
// bit and by word through the board, or, when the board does not serve
// them for the drive (-21150), through the drive's object by SDO; and the
// bit mask, kept in the shared context so that the house-keeping duty
// writes it to the drive again whenever the drive enters OP.

#include <cstdint>

#include "ApiCallFrame.h"
#include "AxisSdo.h"
#include "EcmAxisInfo.h"
#include "SharedWord.h"
#include "SxCmdCodes.h"
#include "SxDirectCmd.h"
#include "SxExportFrame.h"
#include "SxSettingCmdCodes.h"
#include "SxSettingPayload.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "network/SlaveAlState.h"

using namespace vexo;

namespace {

constexpr std::uint16_t kObjDigitalOutputs = 0x60FE;
// Sub-index 0 of such an object holds its highest sub-index, which SetBitMask reads to learn
// whether the mask entry exists.
constexpr std::uint8_t kSubEntries = 0;
constexpr std::uint8_t kSubOutputs = 1;
constexpr std::uint8_t kSubBitMask = 2;
// Valid bit numbers are 0 to 31. The limit also keeps the shifts in PutOne and GetOne defined, as
// shifting a 32-bit word by 32 is not.
constexpr int kOutputBits = 32;
// EtherCAT numbers the states INIT 1, PRE-OP 2, SAFE-OP 4 and OP 8. SDO needs the mailbox, which
// INIT does not offer, hence the lower limit of 2.
constexpr std::uint8_t kAlPreOp = 2;

// The payloads are brace-initialized, which does not allow an int variable to narrow silently, so
// the cast is made here once.
std::uint16_t AxisWord(int axis) { return static_cast<std::uint16_t>(axis); }

bool ReadOutputs(int net, int axis, std::uint32_t& word, int* err) {
    // Cleared first so that a failed read does not leave the caller's earlier value standing;
    // GetMulti passes in a word that already holds the board's answer.
    word = 0;
    return _ecmSx_ReadAxisSdo(net, axis, kObjDigitalOutputs, kSubOutputs, 0, sizeof word, &word, err) != 0;
}

bool WriteOutputs(int net, int axis, std::uint32_t word, int* err) {
    return _ecmSx_WriteAxisSdo(net, axis, kObjDigitalOutputs, kSubOutputs, 0, sizeof word, &word, err) != 0;
}

// A bit outside the output word, negative ones included, names no output.
bool IsOutputBit(int bit) { return bit >= 0 && bit < kOutputBits; }

}  // namespace

// Works in two steps: the mask and its reapply flag go into the shared context, then the mask goes
// to the drive if the drive can take it now. The first step is not undone when the second fails,
// so a return of 0 with an SDO error still leaves the new mask in the context.
VEXO_API uint8_t ecmSxDO_SetBitMask(int nNetID, int nAxisID, uint8_t IsReapply, uint32_t BitMask, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxDO_SetBitMask");
    _ecDlog_LogEnter(trace.Log(), "ecmSxDO_SetBitMask (0x%x, %d, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, IsReapply, BitMask, TraceAddr(pErrCode));
    // Must precede the table accesses below, which use nAxisID as an index without a check of
    // their own.
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    int error = 0;
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, &error);
    if (ctxt == nullptr) return trace.Return<uint8_t>(0, error, pErrCode);
    TEcmAxisInfo& info = ctxt->AxisTbl[nAxisID];
    // The flag word is shared with the driver and other processes: only bit 31 changes.
    if ((IsReapply & 1u) != 0) {
        SetBits(info.Flags, AxisFlags::kDoMaskSet);
    } else {
        ClearBits(info.Flags, AxisFlags::kDoMaskSet);
    }
    // Stored whether or not the reapply flag is set, so GetBitMask gives back the last mask in
    // both cases.
    StoreShared(ctxt->AxisDoMask[nAxisID], BitMask);
    const int slave = LoadShared(info.SlvIdx);
    // A negative index means there is no slave to write to, and the test keeps -1 from being cast
    // to 65535. The state query gets no error pointer: a drive below PRE-OP is no failure, the
    // mask is just kept and the call returns 1.
    if (slave >= 0 && _ecSlv_GetAlState(nNetID, static_cast<std::uint16_t>(slave), nullptr) >= kAlPreOp) {
        std::uint8_t entries = 0;
        _ecmSx_ReadAxisSdo(nNetID, nAxisID, kObjDigitalOutputs, kSubEntries, 0, sizeof entries, &entries, &error);
        // The mask is sub-index 2, so the count must be at least 2. A drive that reports 1 has
        // outputs but no mask; the write is skipped and the call still succeeds.
        if (error == 0 && entries > 1) {
            _ecmSx_WriteAxisSdo(nNetID, nAxisID, kObjDigitalOutputs, kSubBitMask, 0, sizeof BitMask, &BitMask, &error);
        }
    }
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Answers from the shared context, not from the drive, so it gives the mask last set even if no
// drive has received it. Either output pointer may be null when the caller does not want that
// value.
VEXO_API uint8_t ecmSxDO_GetBitMask(int nNetID, int nAxisID, uint8_t* pIsReapply, uint32_t* pBitMask, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxDO_GetBitMask");
    _ecDlog_LogEnter(trace.Log(), "ecmSxDO_GetBitMask (0x%x, %d, 0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, TraceAddr(pIsReapply), TraceAddr(pBitMask), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    int error = 0;
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, &error);
    if (ctxt == nullptr) return trace.Return<uint8_t>(0, error, pErrCode);
    if (pIsReapply != nullptr) *pIsReapply = TestBits(ctxt->AxisTbl[nAxisID].Flags, AxisFlags::kDoMaskSet) ? 1 : 0;
    if (pBitMask != nullptr) *pBitMask = LoadShared(ctxt->AxisDoMask[nAxisID]);
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

VEXO_API uint8_t ecmSxDO_PutOne(int nNetID, int nAxisID, int nBitNo, uint8_t Value, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxDO_PutOne");
    _ecDlog_LogEnter(trace.Log(), "ecmSxDO_PutOne (0x%x, %d, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     nBitNo, Value, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Tested before the cast to a byte below, which would turn bit 256 into bit 0 and switch a
    // real output.
    if (!IsOutputBit(nBitNo)) return trace.ReturnEarly<uint8_t>(0, ecErr_BadAxis, pErrCode);
    SxDriveDoBitPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, static_cast<std::uint8_t>(nBitNo), Value, 0};
    int error = SendAxisDirect(nNetID, SxCmd::kDriveDoBit, payload);
    // Only this code leads to the SDO path; any other board error is returned as it is. The code
    // is still in error at this point, so the final result depends on the SDO calls replacing it
    // with their own.
    if (error == ecErr_BoardNotServed) {
        // Read, change the one bit, write back; nothing is written when the read fails.
        std::uint32_t word = 0;
        if (ReadOutputs(nNetID, nAxisID, word, &error)) {
            // The unsigned 1 matters for bit 31, where shifting a signed 1 would reach the sign
            // bit.
            const std::uint32_t bit = 1u << nBitNo;
            // With word 0x05, setting bit 1 writes 0x05 | 0x02 = 0x07, and clearing bit 2 writes
            // 0x05 & ~0x04 = 0x01. Any nonzero Value sets the bit.
            WriteOutputs(nNetID, nAxisID, Value != 0 ? word | bit : word & ~bit, &error);
        }
    }
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmSxDO_GetOne(int nNetID, int nAxisID, int nBitNo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxDO_GetOne");
    _ecDlog_LogEnter(trace.Log(), "ecmSxDO_GetOne (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     nBitNo, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    if (!IsOutputBit(nBitNo)) return trace.ReturnEarly<uint8_t>(0, ecErr_BadAxis, pErrCode);
    SxDriveDoBitPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, static_cast<std::uint8_t>(nBitNo), 0, 0};
    int error = SendAxisDirect(nNetID, SxCmd::kDriveDoBit, payload);
    // The sender puts the board's answer into the payload, so the value can be taken only after
    // the send.
    std::uint8_t value = payload.Value;
    if (error == ecErr_BoardNotServed) {
        std::uint32_t word = 0;
        // The conditional covers the whole condition, so a failed read gives 0. With word 0x08 and
        // bit 3, 0x08 >> 3 = 1 and the result is 1.
        value = ReadOutputs(nNetID, nAxisID, word, &error) && ((word >> nBitNo) & 1u) != 0 ? 1 : 0;
    }
    return trace.Return(value, error, pErrCode);
}

// Replaces all 32 outputs at once, so the SDO path needs no read first as it does in PutOne. A
// caller who wants to keep some outputs must include their present state in Value.
VEXO_API uint8_t ecmSxDO_PutMulti(int nNetID, int nAxisID, uint32_t Value, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxDO_PutMulti");
    _ecDlog_LogEnter(trace.Log(), "ecmSxDO_PutMulti (0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     Value, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SxDriveDoWordPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, 0, Value};
    int error = SendAxisDirect(nNetID, SxCmd::kDriveDoWord, payload);
    if (error == ecErr_BoardNotServed) WriteOutputs(nNetID, nAxisID, Value, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API uint32_t ecmSxDO_GetMulti(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxDO_GetMulti");
    _ecDlog_LogEnter(trace.Log(), "ecmSxDO_GetMulti (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint32_t>(0, check, pErrCode);
    // The same payload type serves both directions; the sub-operation decides whether the last
    // field is sent or filled in by the answer.
    SxDriveDoWordPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0};
    int error = SendAxisDirect(nNetID, SxCmd::kDriveDoWord, payload);
    std::uint32_t word = payload.Word;
    // A failed read leaves word at 0, which is also a valid state of the outputs, so callers have
    // to look at the error code.
    if (error == ecErr_BoardNotServed) ReadOutputs(nNetID, nAxisID, word, &error);
    return trace.Return(word, error, pErrCode);
}
