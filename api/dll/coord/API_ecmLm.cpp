// List motion: begin and end a channel for a set of axes, run and stop the
// board's list, the host queue's full mode and depth, step ids and
// parameters, the run status, and the delay step. Only the process that
// began a channel queues, runs, stops and changes its settings; every
// process reads its settings and status and may end it.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ApiCallFrame.h"
#include "Clock.h"
#include "DspCmdSender.h"
#include "EcmQueCtl.h"
#include "ExportPrecheck.h"
#include "HostQueue.h"
#include "IndexChecks.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "coord/LmChannel.h"
#include "motion/LmCmdListHook.h"

using namespace vexo;

namespace {

#pragma pack(push, 1)
// Drives list-motion channels through board commands and a control block per channel in the
// network context. Most exports run inside LmExport, which checks network, index and, where asked,
// ownership before it calls the export's own work. That work either sends a packed payload at once
// with Send, reads or writes the control block, or queues a step through _ecmLm_AddToCmdList. A
// channel has to be begun first, since ecmLmCtl_Begin records the owner that the owner-only
// exports test. Run status and remaining steps combine the board's answer with this process's host
// queue.
struct LmMaskPayload {
    std::int32_t lmIdx;
    std::uint32_t maskLow;
    std::uint32_t maskHigh;
};
// Holds the index in 16 bits, unlike the mask and ratio payloads; reserved brings value2 to byte 4
// and the whole to 8 bytes.
struct LmStopPayload {
    std::uint16_t lmIdx;
    std::uint8_t value;
    std::uint8_t reserved;
    std::int32_t value2;
};
struct LmRatioPayload {
    std::int32_t lmIdx;
    float ratio;
};
// The step id uses only values[0] and is sent as 8 bytes (2 + 2 + 4); the step parameters use both
// values and all 12.
struct LmShortPayload {  // 640, 641: the index, a sub-operation, then values
    std::uint16_t lmIdx;
    std::uint16_t subOp;
    std::int32_t values[2];
};
// Often sent shorter than its 16 bytes. The length is 4 for the index plus 4 per value: 8 for one
// value, 12 for two, 16 for three.
struct LmValuesPayload {  // 660-663, 670: the index, then values
    std::int32_t lmIdx;
    std::int32_t values[3];
};
#pragma pack(pop)
// Send uses sizeof as its default length, and the shorter lengths are written as plain numbers, so
// a changed layout has to fail here and not on the board.
static_assert(sizeof(LmMaskPayload) == 12);
static_assert(sizeof(LmStopPayload) == 8);
static_assert(sizeof(LmRatioPayload) == 8);
static_assert(sizeof(LmShortPayload) == 12);
static_assert(sizeof(LmValuesPayload) == 16);

constexpr std::uint16_t kSubOpSet = 0;
constexpr std::uint16_t kSubOpGet = 1;

// Run states the board reports.
constexpr std::int32_t kRunStsRunning = 1;
// ecmLmSt_GetRunSts acts on this state alone, turning it into running while host steps wait. Other
// states are passed on as the board gave them.
constexpr std::int32_t kRunStsFinished = 3;

// The frame's network checks, then the index (-55); 0 to go on.
int PrecheckCode(int net, int lmIdx) {
    // The order counts: the network number is checked before it is used to fetch the context, and
    // the context must exist because CtlOf later uses it without a test.
    if (const int code = NetPrecheckCode(net)) return code;
    if (lmIdx < 0 || lmIdx >= static_cast<int>(kNumLmChans)) return ecErr_BadLmPtmChan;
    return WdmMgr().GetNetCtxt(net, nullptr) == nullptr ? ecErr_NoNetCtxt : ecErr_None;
}

// Call it only after PrecheckCode has returned 0: it neither checks the index nor tests the
// context pointer.
TEcmLmCtl& CtlOf(int net, int lmIdx) { return WdmMgr().GetNetCtxt(net, nullptr)->LmCtl[lmIdx]; }

// Sends a list command of `length` bytes of `payload`; 1 when it went well.
template <class Payload>
std::uint8_t Send(std::uint16_t code, int net, Payload& payload, int* error, std::uint16_t length = sizeof(Payload)) {
    // A length below sizeof sends just the front of the struct. The payload is non-const because
    // reads take their answer from it, and error must not be null since it is read on the next
    // line.
    _ecGn_SendDspCmd(net, LmCmd::kTarget, code, length, &payload, error);
    return *error == 0 ? 1 : 0;
}

// The frame of an export: checks (and, for `ownerOnly`, the owner: -1040),
// then `work(error)`, whose result the export returns.
template <class Result, class Work>
Result LmExport(CApiCallFrame& trace, int net, int lmIdx, bool ownerOnly, int* err, Work&& work) {
    if (const int code = PrecheckCode(net, lmIdx)) return trace.ReturnEarly<Result>(0, code, err);
    // Runs after the precheck because CtlOf needs a valid index and context. Ownership is tested
    // once, before the work starts.
    if (ownerOnly && !IsChannelOwner(CtlOf(net, lmIdx)))
        return trace.ReturnEarly<Result>(0, ecErr_NotChanOwner, err);
    // Starts at 0 and is shared with the work, which sets it on failure. Work that never touches
    // it, such as a control block write, therefore reports success.
    int error = 0;
    const Result result = work(&error);
    return trace.Return<Result>(result, error, err);
}

std::uint8_t QueueStep(int net, int lmIdx, std::int32_t value, int* error) {
    // Only the first 8 bytes are queued, the index and one value; the two zeros fill the struct
    // and are not part of the step.
    LmValuesPayload payload{lmIdx, {value, 0, 0}};
    _ecmLm_AddToCmdList(net, lmIdx, LmCmd::kTarget, LmCmd::kDelay, 8, &payload, error);
    // Given up without a code (the channel changed hands while it waited):
    // reported as done, nothing was queued.
    return *error == 0 ? 1 : 0;
}

// Network numbers are logged with %x, which expects an unsigned argument.
unsigned TraceNet(int net) { return static_cast<unsigned>(net); }

// A channel's axes: at least one, each configured; -60 for none, -30 for an
// axis that is not configured, else 0.
int MaskCheckCode(int net, std::uint64_t mask) {
    // An empty mask would begin a channel that moves nothing, so it is refused before the loop,
    // which would otherwise find no fault with it.
    if (mask == 0) return ecErr_OutOfRange;
    // Mask 0x5 has bits 0 and 2 set, so axes 0 and 2 are looked up and the first one not
    // configured ends the test. kMaxAxes must not exceed 64, because shifting a 64-bit value by 64
    // or more is undefined.
    for (std::size_t axis = 0; axis < kMaxAxes; ++axis) {
        if (((mask >> axis) & 1u) != 0 && !_ecmSx_IsValidAxis(net, static_cast<std::uint16_t>(axis), nullptr))
            return ecErr_BadAxis;
    }
    return ecErr_None;
}

}  // namespace

// Ends the channels one by one whoever owns them. There is no single index to check, so it uses
// the network check directly instead of LmExport. Once that has passed the result is 1 with code
// 0, whatever the single ends report.
VEXO_API uint8_t ecmLmResetAll(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmResetAll");
    _ecDlog_LogEnter(trace.Log(), "ecmLmResetAll (0x%x, 0x%x): ", TraceNet(nNetID), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    for (int lmIdx = 0; lmIdx < static_cast<int>(kNumLmChans); ++lmIdx) _ecmLmCtl_End(nNetID, lmIdx, false, pErrCode);
    return trace.Return<uint8_t>(1, 0, pErrCode);
}

// Any process may begin a channel, since taking it over is how ownership changes. The work goes
// from check to end to begin to bookkeeping, and the control block names the new owner only after
// the board has accepted the begin.
VEXO_API uint8_t ecmLmCtl_Begin(int nNetID, int nLmIdx, uint32_t dwAxisMaskL, uint32_t dwAxisMaskH, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCtl_Begin");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCtl_Begin (0x%x, %d, 0x%x, 0x%x, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     dwAxisMaskL, dwAxisMaskH, TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, false, pErrCode, [&](int* error) -> uint8_t {
        // The high word is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined. Low 0x3 with high 0x1 gives 0x100000003, that is axes 0, 1 and 32.
        const std::uint64_t mask = (std::uint64_t{dwAxisMaskH} << 32) | dwAxisMaskL;
        // Checked before the old channel is ended, so a bad mask leaves a channel that is already
        // in use as it was.
        if (const int code = MaskCheckCode(nNetID, mask)) {
            *error = code;
            return 0;
        }
        // Ends whatever the channel was doing before it is begun anew. If the begin below then
        // fails, the channel stays ended.
        _ecmLmCtl_End(nNetID, nLmIdx, false, pErrCode);
        LmMaskPayload payload{nLmIdx, dwAxisMaskL, dwAxisMaskH};
        // On failure the function leaves before the control block and the axis table are touched;
        // error already holds the code.
        if (Send(LmCmd::kBegin, nNetID, payload, error) == 0) return 0;
        // The pointer needs no test here, as LmExport's precheck has already found the context.
        WdmNetCtxt& ctxt = *WdmMgr().GetNetCtxt(nNetID, nullptr);
        TEcmLmCtl& ctl = ctxt.LmCtl[nLmIdx];
        // The owner is stored before the active flag is set, so the flag is not raised while the
        // block still names a previous owner.
        StoreShared(ctl.OwnerPid, static_cast<std::uint32_t>(win::GetCurrentProcessId()));
        SetBits(ctl.Flags, QueCtlFlags::kActive);
        // Writes the channel index into the flags of each axis in the mask, so that an axis can be
        // traced back to its channel. Axes outside the mask keep what they had.
        for (std::size_t axis = 0; axis < kMaxAxes; ++axis) {
            if ((mask >> axis) & 1u)
                StoreField(ctxt.AxisTbl[axis].Flags, AxisFlags::LmIdx, static_cast<std::uint32_t>(nLmIdx));
        }
        return 1;
    });
}

// Open to every process, so a channel whose owner has gone away can still be ended from elsewhere.
VEXO_API uint8_t ecmLmCtl_End(int nNetID, int nLmIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCtl_End");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCtl_End (0x%x, %d, 0x%x): ", TraceNet(nNetID), nLmIdx, TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, false, pErrCode,
                             [&](int* error) { return _ecmLmCtl_End(nNetID, nLmIdx, false, error); });
}

VEXO_API uint8_t ecmLmCtl_Run(int nNetID, int nLmIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCtl_Run");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCtl_Run (0x%x, %d, 0x%x): ", TraceNet(nNetID), nLmIdx, TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, true, pErrCode, [&](int* error) {
        // The run command carries just the index as a 32-bit value, 4 bytes, so it needs no struct
        // of its own.
        std::int32_t payload = nLmIdx;
        return Send(LmCmd::kRun, nNetID, payload, error);
    });
}

VEXO_API uint8_t ecmLmCtl_Stop(int nNetID, int nLmIdx, uint8_t byValue, int32_t nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCtl_Stop");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCtl_Stop (0x%x, %d, %d, %d, 0x%x): ", TraceNet(nNetID), nLmIdx, byValue,
                     nValue, TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, true, pErrCode, [&](int* error) {
        // Narrowing the index to 16 bits loses nothing, as LmExport has already checked it against
        // the number of channels. The other two values are passed to the board unchecked.
        LmStopPayload payload{static_cast<std::uint16_t>(nLmIdx), byValue, 0, nValue};
        return Send(LmCmd::kStop, nNetID, payload, error);
    });
}

VEXO_API uint8_t ecmLmCtl_ClearQue(int nNetID, int nLmIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCtl_ClearQue");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCtl_ClearQue (0x%x, %d, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     TraceAddr(pErrCode));
    // Checked here as well as in LmExport, because the host queue has to be cleared after the
    // index check but before the owner check.
    if (const int code = PrecheckCode(nNetID, nLmIdx)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // This process's own queue empties whoever owns the channel.
    _ecmLm_ClearCmdList(nNetID, nLmIdx);
    // The board's list is cleared second, after the host queue, so steps that were still waiting
    // here do not follow into the emptied list. A process that does not own the channel gets its
    // own queue cleared and then the owner error.
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, true, pErrCode, [&](int* error) {
        std::int32_t payload = nLmIdx;
        return Send(LmCmd::kClearQue, nNetID, payload, error);
    });
}

VEXO_API uint8_t ecmLmCtl_SetSpeedRatio(int nNetID, int nLmIdx, float fRatio, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCtl_SetSpeedRatio");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCtl_SetSpeedRatio (0x%x, %d, %f, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     static_cast<double>(fRatio), TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, false, pErrCode, [&](int* error) {
        LmRatioPayload payload{nLmIdx, fRatio};
        return Send(LmCmd::kSpeedRatio, nNetID, payload, error);
    });
}

// Changes only the control block; no command goes to the board.
VEXO_API uint8_t ecmLmCfg_SetQueFullMode(int nNetID, int nLmIdx, int nMode, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCfg_SetQueFullMode");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCfg_SetQueFullMode (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), nLmIdx, nMode,
                     TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, true, pErrCode, [&](int*) -> uint8_t {
        // The mask keeps the two low bits, so modes 0 to 3 are stored as given, while 5 becomes 1
        // and -1 becomes 3 without an error.
        StoreField(CtlOf(nNetID, nLmIdx).Flags, QueCtlFlags::QueFullMode, static_cast<std::uint32_t>(nMode) & 3u);
        return 1;
    });
}

// Reads the control block, so any process sees the mode the owner has set. On a failed check it
// returns 0, which is also a valid mode; the error code tells them apart.
VEXO_API int ecmLmCfg_GetQueFullMode(int nNetID, int nLmIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmLmCfg_GetQueFullMode");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCfg_GetQueFullMode (0x%x, %d, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     TraceAddr(pErrCode));
    return LmExport<int>(trace, nNetID, nLmIdx, false, pErrCode, [&](int*) {
        return static_cast<int>(LoadField(CtlOf(nNetID, nLmIdx).Flags, QueCtlFlags::QueFullMode));
    });
}

// Kept in the control block, where other processes can read it; the board is not told.
VEXO_API uint8_t ecmLmCfg_SetQueDepth(int nNetID, int nLmIdx, int32_t nDepth, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCfg_SetQueDepth");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCfg_SetQueDepth (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), nLmIdx, nDepth,
                     TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, true, pErrCode, [&](int*) -> uint8_t {
        // Depths below the minimum, negative ones included, are raised to kMinQueDepth and still
        // reported as success. A caller who needs the depth in force reads it back with
        // ecmLmCfg_GetQueDepth.
        StoreShared(CtlOf(nNetID, nLmIdx).HostQueDepth, std::max(nDepth, LmCmd::kMinQueDepth));
        return 1;
    });
}

VEXO_API int32_t ecmLmCfg_GetQueDepth(int nNetID, int nLmIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmLmCfg_GetQueDepth");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCfg_GetQueDepth (0x%x, %d, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     TraceAddr(pErrCode));
    return LmExport<int32_t>(trace, nNetID, nLmIdx, false, pErrCode,
                             [&](int*) { return LoadShared(CtlOf(nNetID, nLmIdx).HostQueDepth); });
}

// Sent to the board at once and not queued as a step.
VEXO_API uint8_t ecmLmCfg_SetStepId(int nNetID, int nLmIdx, int32_t nStepId, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCfg_SetStepId");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCfg_SetStepId (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), nLmIdx, nStepId,
                     TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, true, pErrCode, [&](int* error) {
        LmShortPayload payload{static_cast<std::uint16_t>(nLmIdx), kSubOpSet, {nStepId, 0}};
        // The 8 bytes cover the index, the sub-operation and values[0]; the unused second value
        // stays behind.
        return Send(LmCmd::kStepId, nNetID, payload, error, 8);
    });
}

VEXO_API int32_t ecmLmCfg_GetStepId(int nNetID, int nLmIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmLmCfg_GetStepId");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCfg_GetStepId (0x%x, %d, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     TraceAddr(pErrCode));
    return LmExport<int32_t>(trace, nNetID, nLmIdx, false, pErrCode, [&](int* error) -> int32_t {
        LmShortPayload payload{static_cast<std::uint16_t>(nLmIdx), kSubOpGet, {0, 0}};
        // A failed read gives 0, which may also be a step id, so callers check the error code to
        // tell them apart.
        return Send(LmCmd::kStepId, nNetID, payload, error, 8) != 0 ? payload.values[0] : 0;
    });
}

VEXO_API uint8_t ecmLmCfg_SetStepParam(int nNetID, int nLmIdx, int32_t nValue1, int32_t nValue2, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCfg_SetStepParam");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCfg_SetStepParam (0x%x, %d, %d, %d, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     nValue1, nValue2, TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, true, pErrCode, [&](int* error) {
        LmShortPayload payload{static_cast<std::uint16_t>(nLmIdx), kSubOpSet, {nValue1, nValue2}};
        // Both values are used, so the full default length of 12 bytes goes out, unlike the step
        // id.
        return Send(LmCmd::kStepParam, nNetID, payload, error);
    });
}

VEXO_API uint8_t ecmLmCfg_GetStepParam(int nNetID, int nLmIdx, int32_t* pValue1, int32_t* pValue2, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmLmCfg_GetStepParam");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCfg_GetStepParam (0x%x, %d, 0x%x, 0x%x, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     TraceAddr(pValue1), TraceAddr(pValue2), TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, false, pErrCode, [&](int* error) -> uint8_t {
        LmShortPayload payload{static_cast<std::uint16_t>(nLmIdx), kSubOpGet, {0, 0}};
        // Leaves before either output is written, so a failed read keeps the caller's values.
        // After a good read a null pointer simply skips its value.
        if (Send(LmCmd::kStepParam, nNetID, payload, error) == 0) return 0;
        if (pValue1 != nullptr) *pValue1 = payload.values[0];
        if (pValue2 != nullptr) *pValue2 = payload.values[1];
        return 1;
    });
}

namespace {

// Asks a status command of `length` bytes and copies `count` answer values
// to the outputs that are not null; 1 when it went well.
std::uint8_t AskValues(std::uint16_t code, int net, int lmIdx, std::uint16_t length, std::int32_t* const* outputs,
                       int count, int* error) {
    // The request carries the index and zeros, and the answers come back in the same values. The
    // caller keeps three things in step: outputs has count entries, count is at most 3, and length
    // is at least 4 + 4 * count.
    LmValuesPayload payload{lmIdx, {0, 0, 0}};
    if (Send(code, net, payload, error, length) == 0) return 0;
    for (int i = 0; i < count; ++i) {
        if (outputs[i] != nullptr) *outputs[i] = payload.values[i];
    }
    return 1;
}

}  // namespace

// Combines two sources: the board's state and the number of steps in this process's host queue. If
// the board answers 3 while 2 steps still wait here, the result is 1; with none waiting it stays
// 3.
VEXO_API int32_t ecmLmSt_GetRunSts(int nNetID, int nLmIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmLmSt_GetRunSts");
    _ecDlog_LogEnter(trace.Log(), "ecmLmSt_GetRunSts (0x%x, %d, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     TraceAddr(pErrCode));
    return LmExport<int32_t>(trace, nNetID, nLmIdx, false, pErrCode, [&](int* error) {
        // No command moves from the host queue to the board between the
        // board's answer and the look at the host queue.
        const auto feederHeld = _ecmLm_HoldFeeder(nNetID, nLmIdx);
        std::int32_t state = 0;
        std::int32_t* outputs[1] = {&state};
        // The result can be ignored: after a failure state is still 0, so the correction below
        // does not apply, and error carries the code.
        AskValues(LmCmd::kRunSts, nNetID, nLmIdx, 8, outputs, 1, error);
        // The board has done every step it holds, but steps still wait in
        // this process's host queue for the feeder (which starts 3 s after
        // load): the run goes on with them as they arrive.
        if (state == kRunStsFinished && _ecmLm_QueuedCount(nNetID, nLmIdx) != 0) state = kRunStsRunning;
        return state;
    });
}

// Adds up steps in both places: 12 on the board and 5 in this process's host queue give 17.
// Without holding the feeder, a step moving between the two readings could be counted twice or
// missed.
VEXO_API int32_t ecmLmSt_GetRemStepCount(int nNetID, int nLmIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmLmSt_GetRemStepCount");
    _ecDlog_LogEnter(trace.Log(), "ecmLmSt_GetRemStepCount (0x%x, %d, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     TraceAddr(pErrCode));
    return LmExport<int32_t>(trace, nNetID, nLmIdx, false, pErrCode, [&](int* error) -> int32_t {
        // No command moves from the host queue to the board between the
        // board's answer and the host count.
        const auto feederHeld = _ecmLm_HoldFeeder(nNetID, nLmIdx);
        std::int32_t onBoard = 0;
        std::int32_t* outputs[1] = {&onBoard};
        // When the board does not answer, the result is 0 with the error set, not the host count
        // alone, which would look like a complete total.
        if (AskValues(LmCmd::kRemStepCount, nNetID, nLmIdx, 8, outputs, 1, error) == 0) return 0;
        return onBoard + static_cast<std::int32_t>(_ecmLm_QueuedCount(nNetID, nLmIdx));
    });
}

VEXO_API uint8_t ecmLmSt_GetRunStepInfo(int nNetID, int nLmIdx, int32_t* pValue1, int32_t* pValue2,
                                        int32_t* pValue3, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmLmSt_GetRunStepInfo");
    _ecDlog_LogEnter(trace.Log(), "ecmLmSt_GetRunStepInfo (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x): ", TraceNet(nNetID),
                     nLmIdx, TraceAddr(pValue1), TraceAddr(pValue2), TraceAddr(pValue3), TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, false, pErrCode, [&](int* error) {
        std::int32_t* outputs[3] = {pValue1, pValue2, pValue3};
        // Length 16 is the index plus three values, matching the three outputs; any of them may be
        // null if the caller does not want it.
        return AskValues(LmCmd::kRunStepInfo, nNetID, nLmIdx, 16, outputs, 3, error);
    });
}

VEXO_API uint8_t ecmLmSt_GetRunStepParam(int nNetID, int nLmIdx, int32_t* pValue1, int32_t* pValue2,
                                         int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmLmSt_GetRunStepParam");
    _ecDlog_LogEnter(trace.Log(), "ecmLmSt_GetRunStepParam (0x%x, %d, 0x%x, 0x%x, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     TraceAddr(pValue1), TraceAddr(pValue2), TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, false, pErrCode, [&](int* error) {
        std::int32_t* outputs[2] = {pValue1, pValue2};
        // Two values this time, so the length is 4 + 2 * 4 = 12 and the payload's third value is
        // not sent.
        return AskValues(LmCmd::kRunStepParam, nNetID, nLmIdx, 12, outputs, 2, error);
    });
}

// Unlike the settings above, this is a step of the list: it is queued and takes its turn there. A
// result of 1 therefore says nothing about the delay having run. Only the channel's owner may add
// it.
VEXO_API uint8_t ecmLmCmd_Delay(int nNetID, int nLmIdx, int32_t nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCmd_Delay");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCmd_Delay (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), nLmIdx, nValue,
                     TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, true, pErrCode,
                             [&](int* error) { return QueueStep(nNetID, nLmIdx, nValue, error); });
}

VEXO_API uint8_t ecmLmCmd_PTM_AddItems(int nNetID, int nLmIdx, int32_t nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmLmCmd_PTM_AddItems");
    _ecDlog_LogEnter(trace.Log(), "ecmLmCmd_PTM_AddItems (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), nLmIdx, nValue,
                     TraceAddr(pErrCode));
    return LmExport<uint8_t>(trace, nNetID, nLmIdx, true, pErrCode,
                             [&](int* error) { return QueueStep(nNetID, nLmIdx, nValue, error); });
}
