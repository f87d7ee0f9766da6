// Point-table motion: a channel's begin, end and hold, its points queued
// for the feeder, and the board's status of the channel's table.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ApiCallFrame.h"
#include "Clock.h"
#include "DspCmdSender.h"
#include "EcmQueCtl.h"
#include "ErrOut.h"
#include "ExportPrecheck.h"
#include "PtmBatch.h"
#include "PtmChannel.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "motion/EmergencyState.h"

using namespace vexo;

namespace {

bool ValidIdx(int ptmIdx) { return ptmIdx >= 0 && ptmIdx < static_cast<int>(kNumPtmChans); }

// The frame's network checks, then the channel index (-55).
int PtmPrecheckCode(int net, int ptmIdx) {
    // The network comes first, so a bad network hides a bad channel index. Code that indexes the
    // control blocks relies on this check having passed.
    if (const int code = NetPrecheckCode(net)) return code;
    if (!ValidIdx(ptmIdx)) return ecErr_BadLmPtmChan;
    return ecErr_None;
}

// Gives the channel's control block within the network's context, or null if there is no context.
// The index is not tested here; callers must have gone through PtmPrecheckCode.
TEcmPtmCtl* CtlOf(int net, int ptmIdx) {
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    return ctxt != nullptr ? &ctxt->PtmCtl[ptmIdx] : nullptr;
}

// Ownership belongs to a process, not to a thread: ecmPtmCtl_Begin stores the process id and any
// thread of that process passes. Without a context nobody counts as owner.
bool CallerOwns(int net, int ptmIdx) {
    const TEcmPtmCtl* ctl = CtlOf(net, ptmIdx);
    return ctl != nullptr && LoadShared(ctl->OwnerPid) == win::GetCurrentProcessId();
}

// Sends a command of the channel; its error through `error`.
std::int32_t Send(int net, std::uint16_t code, std::uint16_t length, void* payload, int& error) {
    // The payload serves both ways: the status reads below pass a buffer holding the channel index
    // and find the answer in the same buffer.
    return _ecGn_SendDspCmd(net, PtmCmd::kTarget, code, length, payload, &error);
}

// The time of a point in 10 µs units, cut toward zero; nothing for a time
// of 1e-7 s or less, or one too long for the 25 bits a point carries.
std::optional<std::int32_t> TimeUnitsOf(double seconds) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // as well.
    if (!(seconds > 1e-7)) return std::nullopt;
    const double units = std::trunc(seconds * kPtmUnitsPerSecond);
    // The limit is tested before the cast, because converting a double that does not fit an int32
    // is undefined; infinity ends here too. With 10 µs units, 0.0012345 s is 123.45 units and goes
    // out as 123.
    if (!(units <= kPtmMaxTimeUnits)) return std::nullopt;
    return static_cast<std::int32_t>(units);
}

}  // namespace

// Ends the channels whichever process owns them. A result of 1 says that the network checks passed
// and the channels were gone through; the results of the single ends are not gathered.
VEXO_API uint8_t ecmPtmResetAll(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmPtmResetAll");
    _ecDlog_LogEnter(trace.Log(), "ecmPtmResetAll (0x%x, 0x%x): ", static_cast<unsigned>(nNetID), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    for (int ptmIdx = 0; ptmIdx < static_cast<int>(kNumPtmChans); ++ptmIdx) {
        _ecmPtmCtl_End(nNetID, ptmIdx, false, pErrCode);
    }
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

// Makes the calling process the owner of the channel, which ecmPtmCtl_SetHold and
// ecmPtmCmd_AddItem_PT require. There is no owner test here: a begin the board accepts replaces
// the stored owner and masks.
VEXO_API uint8_t ecmPtmCtl_Begin(int nNetID, int nPtmIdx, uint32_t AxisMaskLo, uint32_t AxisMaskHi, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmPtmCtl_Begin");
    _ecDlog_LogEnter(trace.Log(), "ecmPtmCtl_Begin (0x%x, %d, 0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nPtmIdx, AxisMaskLo, AxisMaskHi, TraceAddr(pErrCode));
    if (const int code = PtmPrecheckCode(nNetID, nPtmIdx)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Points queued before stay queued; the items of an unsent batch go.
    _ecmPtm_ResetBatch(nNetID, nPtmIdx);
    struct {
        std::int32_t Idx;
        std::uint32_t MaskLo;
        std::uint32_t MaskHi;
    } payload{nPtmIdx, AxisMaskLo, AxisMaskHi};
    // The struct is sent as raw bytes, so its layout is part of the command: three 4-byte fields,
    // 12 bytes, no padding.
    static_assert(sizeof payload == 12);
    int error = 0;
    Send(nNetID, PtmCmd::kBegin, sizeof payload, &payload, error);
    // The control block changes only after the board has accepted the begin, so a failed one
    // leaves the former owner and masks in place. The active flag is set last, when masks and
    // owner are already stored.
    if (error == 0) {
        if (TEcmPtmCtl* ctl = CtlOf(nNetID, nPtmIdx)) {
            StoreShared(ctl->AxisMaskLo, AxisMaskLo);
            StoreShared(ctl->AxisMaskHi, AxisMaskHi);
            StoreShared(ctl->OwnerPid, win::GetCurrentProcessId());
            SetBits(ctl->Flags, QueCtlFlags::kActive);
        }
    }
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Does not ask for ownership, so another process can end the channel too. The result is that of
// the same helper ecmPtmResetAll uses.
VEXO_API uint8_t ecmPtmCtl_End(int nNetID, int nPtmIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmPtmCtl_End");
    _ecDlog_LogEnter(trace.Log(), "ecmPtmCtl_End (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nPtmIdx,
                     TraceAddr(pErrCode));
    if (const int code = PtmPrecheckCode(nNetID, nPtmIdx)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    const std::uint8_t ended = _ecmPtmCtl_End(nNetID, nPtmIdx, false, &error);
    return trace.Return<uint8_t>(ended, error, pErrCode);
}

VEXO_API uint8_t ecmPtmCtl_SetHold(int nNetID, int nPtmIdx, uint8_t IsHold, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmPtmCtl_SetHold");
    _ecDlog_LogEnter(trace.Log(), "ecmPtmCtl_SetHold (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nPtmIdx,
                     IsHold, TraceAddr(pErrCode));
    if (const int code = PtmPrecheckCode(nNetID, nPtmIdx)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Only the owner may hold or release the channel. The test must follow the index check, since
    // it reads the control block at that index.
    if (!CallerOwns(nNetID, nPtmIdx)) return trace.ReturnEarly<uint8_t>(0, ecErr_NotChanOwner, pErrCode);
    struct {
        std::int32_t Idx;
        std::uint8_t Hold;
        // Fills the struct up to 4 + 1 + 3 = 8 bytes; the empty initializer sends these bytes as
        // zero.
        std::uint8_t Reserved[3];
    } payload{nPtmIdx, IsHold, {}};
    static_assert(sizeof payload == 8);
    int error = 0;
    Send(nNetID, PtmCmd::kSetHold, sizeof payload, &payload, error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Queues one point for the feeder, so 1 means accepted into the queue, not executed. Every check
// comes before the queueing, and a refused call adds nothing.
VEXO_API uint8_t ecmPtmCmd_AddItem_PT(int nNetID, int nPtmIdx, double Time, const double* PosDataList, int nCount,
                                      uint8_t Option, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmPtmCmd_AddItem_PT");
    _ecDlog_LogEnter(trace.Log(), "ecmPtmCmd_AddItem_PT (0x%x, %d, %g, 0x%x, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nPtmIdx, Time, TraceAddr(PosDataList), nCount, Option,
                     TraceAddr(pErrCode));
    if (const int code = PtmPrecheckCode(nNetID, nPtmIdx)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (!CallerOwns(nNetID, nPtmIdx)) return trace.ReturnEarly<uint8_t>(0, ecErr_NotChanOwner, pErrCode);
    // A point queued while an emergency stop holds the axes would fail the
    // table once it reaches the board.
    if (EmergencyInForce(nNetID)) return trace.ReturnEarly<uint8_t>(0, ecErr_BoardEmergency, pErrCode);
    const auto units = TimeUnitsOf(Time);
    if (!units || nCount < 0 || nCount > kMaxPtmPositions) {
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    }
    // A point without positions is allowed, and only then may the list be null.
    if (nCount > 0 && PosDataList == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_NullData, pErrCode);
    // One NaN or infinite position refuses the whole point, before any of it is traced or queued.
    for (int k = 0; k < nCount; ++k) {
        if (!std::isfinite(PosDataList[k])) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    }
    if (nCount > 0) {
        _ecDlog_LogParam(trace.Log(), "[in] PosDataList[] = {%g", PosDataList[0]);
        for (int k = 1; k < nCount; ++k) _ecDlog_LogText(trace.Log(), ", %g", PosDataList[k]);
        _ecDlog_LogText(trace.Log(), "}\n");
    }
    // The narrowing casts lose nothing, as index and count were checked above. Positions beyond
    // nCount stay zero through the empty initializer.
    TEcmPtmPoint point{static_cast<std::uint16_t>(nPtmIdx), Option, static_cast<std::uint8_t>(nCount), *units, {}};
    // The guard matters for a null list: memcpy must not be given a null pointer, even for zero
    // bytes.
    if (nCount > 0) std::memcpy(point.Pos, PosDataList, sizeof(double) * static_cast<std::size_t>(nCount));
    int error = 0;
    // The full point is queued whatever nCount is, so items have one size and the count inside
    // tells how many positions hold.
    _ecmPtm_AddToCmdList(nNetID, nPtmIdx, PtmCmd::kTarget, PtmCmd::kPoint, sizeof point, &point, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Joins the board's view of the table with the points still waiting in this process. A 0 can be a
// state or a failure, so the error output has to be read with it.
VEXO_API int32_t ecmPtmSt_GetRunSts(int nNetID, int nPtmIdx, int32_t* pValue1, int32_t* pValue2, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmPtmSt_GetRunSts");
    _ecDlog_LogEnter(trace.Log(), "ecmPtmSt_GetRunSts (0x%x, %d, 0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nPtmIdx, TraceAddr(pValue1), TraceAddr(pValue2), TraceAddr(pErrCode));
    if (const int code = PtmPrecheckCode(nNetID, nPtmIdx)) return trace.ReturnEarly<int32_t>(0, code, pErrCode);
    // Counted before the board is asked. A point that moves to the board in between is at worst
    // seen on both sides; in the other order it could be missed on both, and a table with work
    // left would look drained.
    const int hostItems = _ecmPtm_GetHostItemCount(nNetID, nPtmIdx);
    // The first word carries the channel index to the board; words 1 to 3 are read back as the
    // state and the two values.
    std::int32_t answer[4] = {nPtmIdx, 0, 0, 0};
    int error = 0;
    Send(nNetID, PtmCmd::kRunSts, sizeof answer, answer, error);
    // A failed read leaves the outputs as they were.
    if (error != 0) return trace.Return<int32_t>(0, error, pErrCode);
    if (pValue1 != nullptr) *pValue1 = answer[2];
    // Adds the points not yet handed over: 5 from the board and 7 waiting here give 12.
    if (pValue2 != nullptr) *pValue2 = answer[3] + hostItems;
    // A table that ran dry while this process still holds points for it
    // is still running.
    constexpr std::int32_t kRunning = 3, kDrained = 4;
    // With 3 points waiting, state 4 is returned as 3; with none it stays 4. Other states pass
    // unchanged.
    const std::int32_t state = answer[1] == kDrained && hostItems > 0 ? kRunning : answer[1];
    return trace.Return<int32_t>(state, error, pErrCode);
}

// Here the result only tells success, and both values come straight from the board with no host
// points added. On failure the outputs keep their old values; either pointer may be null if that
// value is not wanted.
VEXO_API uint8_t ecmPtmSt_GetRunStepInfo(int nNetID, int nPtmIdx, int32_t* pValue1, int32_t* pValue2,
                                         int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmPtmSt_GetRunStepInfo");
    _ecDlog_LogEnter(trace.Log(), "ecmPtmSt_GetRunStepInfo (0x%x, %d, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nPtmIdx, TraceAddr(pValue1), TraceAddr(pValue2),
                     TraceAddr(pErrCode));
    if (const int code = PtmPrecheckCode(nNetID, nPtmIdx)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    std::int32_t answer[3] = {nPtmIdx, 0, 0};
    int error = 0;
    Send(nNetID, PtmCmd::kRunStepInfo, sizeof answer, answer, error);
    if (error != 0) return trace.Return<uint8_t>(0, error, pErrCode);
    if (pValue1 != nullptr) *pValue1 = answer[1];
    if (pValue2 != nullptr) *pValue2 = answer[2];
    return trace.Return<uint8_t>(1, error, pErrCode);
}
