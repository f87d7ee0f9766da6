// Position compare outputs of an axis, kept on the board: the one-shot
// compare (one condition) and the continuous compare (a table of
// conditions walked in order), each with its output point, pulse and
// polarity, enable, output state, manual output and result (outputs fired,
// position of the last). The one-shot condition is also handed to the
// driver in counts, which tests it in every input cycle and sets the event
// of the axis's compare-event notifier (ecmSxCmpOne_SetHandler).

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "ApiCallFrame.h"
#include "AxisUnits.h"
#include "CmpOneNoti.h"
#include "CmpPayload.h"
#include "DspCmdSender.h"
#include "ErrOut.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// The command codes of one of the two compares.
struct CmpKind {
    // Named joins this with a suffix to form the export name that appears in the call record and
    // the log.
    const char* prefix;  // "ecmSxCmpOne_" or "ecmSxCmpCont_"
    // All six codes have the same type and are filled by position in kOne and kCont. Two swapped
    // entries would still compile and would send the wrong command, so a new code has to be added
    // at the same place in the struct and in both tables.
    std::uint16_t enable, result, clear, channel, state, manual;
};
constexpr CmpKind kOne{"ecmSxCmpOne_", CmpCmd::kOneEnable, CmpCmd::kOneOutResult, CmpCmd::kOneClearResult,
                       CmpCmd::kOneChannel, CmpCmd::kOneOutputState, CmpCmd::kOneManualOut};
constexpr CmpKind kCont{"ecmSxCmpCont_", CmpCmd::kContEnable, CmpCmd::kContOutResult, CmpCmd::kContClearResult,
                        CmpCmd::kContChannel, CmpCmd::kContOutputState, CmpCmd::kContManualOut};

// The call's record, named after the kind's export.
struct Named {
    // The longest names built here, such as ecmSxCmpCont_ClearOutResult, take 27 characters plus
    // the terminator, which leaves room to spare. A longer name would be cut by snprintf, not
    // written past the end.
    char text[48];
    // Callers declare the Named object before the call frame. Locals are destroyed in reverse
    // order, so the text outlives the frame that was given a pointer to it.
    Named(const CmpKind& kind, const char* suffix) { std::snprintf(text, sizeof text, "%s%s", kind.prefix, suffix); }
};

// The one way in which this code reaches the board, so that every compare command gets the same
// timeout. The payload works in both directions: a get leaves its answer in it. The error pointer
// must not be null, because success is read back through it; callers pass a local that starts at
// 0.
bool Send(int net, std::uint16_t code, std::uint16_t length, void* payload, int* error) {
    _ecGn_SendDspCmd(net, 0, code, length, payload, error, CmpCmd::kTimeoutMs);
    return *error == 0;
}

// Writes the entry line for exports whose only inputs are the net and the axis.
void EnterAxis(CApiCallFrame& trace, const char* name, int net, int axis, int* err) {
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, TraceAddr(err));
}

// Like EnterAxis, with one value more. Taking it as long long lets the byte setters and the 32-bit
// table setters share a single format string.
void EnterValue(CApiCallFrame& trace, const char* name, int net, int axis, long long value, int* err) {
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %lld, 0x%x): ", name, static_cast<unsigned>(net), axis, value,
                     TraceAddr(err));
}

// The cast to unsigned folds the lower bound into the upper one: -1 becomes 4294967295 and fails
// the same comparison as a number that is too large. This has to run before the callers narrow the
// two values to 8 or 16 bits, since a bad value could look valid afterwards.
bool ValidCondition(std::int32_t counter, std::int32_t method) {
    return static_cast<std::uint32_t>(counter) < CmpCmd::kCntrTypes && static_cast<std::uint32_t>(method) < CmpCmd::kMethods;
}

// ---- The exports both compares have.

std::uint8_t SetByte(const CmpKind& kind, std::uint16_t code, const char* suffix, int net, int axis, std::uint8_t value,
                     int* err) {
    // The code parameter chooses the command and the suffix only names the record, so each export
    // has to pass a pair that belongs together.
    const Named name(kind, suffix);
    CApiCallFrame trace(kCallClassCommand, name.text);
    EnterValue(trace, name.text, net, axis, value, err);
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    // The value goes out as the caller gave it and is not reduced to 0 or 1. The sub-operation is
    // what separates this from GetByte, which uses the same codes and payload.
    CmpBytePayload payload{static_cast<std::uint8_t>(axis), SxCmd::kSubOpSet, value};
    int error = 0;
    const bool ok = Send(net, code, sizeof payload, &payload, &error);
    return trace.Return<std::uint8_t>(ok ? 1 : 0, error, err);
}

// The reading twin of SetByte. It returns the byte itself, so there is no separate success flag: 0
// is the answer for a stored 0, a refused call and a failed command alike, and only the error code
// tells them apart.
std::uint8_t GetByte(const CmpKind& kind, std::uint16_t code, const char* suffix, int net, int axis, int* err) {
    const Named name(kind, suffix);
    CApiCallFrame trace(kCallClassGet, name.text);
    EnterAxis(trace, name.text, net, axis, err);
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    CmpBytePayload payload{static_cast<std::uint8_t>(axis), SxCmd::kSubOpGet, 0};
    int error = 0;
    const bool ok = Send(net, code, sizeof payload, &payload, &error);
    return trace.Return<std::uint8_t>(ok ? payload.Value : 0, error, err);
}

// Serves the two commands that carry nothing but an axis: clearing the result and firing the
// output by hand. The code must come from the same kind that is passed in, because it is compared
// with that kind's manual code to pick the payload.
std::uint8_t Action(const CmpKind& kind, std::uint16_t code, const char* suffix, int net, int axis, int* err) {
    const Named name(kind, suffix);
    CApiCallFrame trace(kCallClassCommand, name.text);
    EnterAxis(trace, name.text, net, axis, err);
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    int error = 0;
    bool ok = false;
    // The two commands have different layouts, with the axis as one byte for the manual output and
    // as 16 bits for the clear. Sending one shape under the other code would give the board a
    // wrong length.
    if (code == kind.manual) {
        CmpManualPayload payload{static_cast<std::uint8_t>(axis)};
        ok = Send(net, code, sizeof payload, &payload, &error);
    } else {
        // The empty braces set the rest of the payload to zero, so no stray stack bytes go to the
        // board.
        CmpClearPayload payload{static_cast<std::uint16_t>(axis), {}};
        ok = Send(net, code, sizeof payload, &payload, &error);
    }
    return trace.Return<std::uint8_t>(ok ? 1 : 0, error, err);
}

std::uint8_t SetChannel(const CmpKind& kind, int net, int axis, std::uint32_t address, std::uint32_t logic,
                        std::uint32_t onTime, int* err) {
    const Named name(kind, "SetChannel");
    CApiCallFrame trace(kCallClassCommand, name.text);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, %d, %d, 0x%x): ", name.text, static_cast<unsigned>(net), axis,
                     address, logic, onTime, TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    // The output address travels in full width, while logic and on-time are narrowed to 16 bits;
    // values up to 65535 arrive unchanged.
    CmpChannelPayload payload{static_cast<std::uint8_t>(axis), SxCmd::kSubOpSet, {}, address,
                              static_cast<std::uint16_t>(logic), static_cast<std::uint16_t>(onTime)};
    int error = 0;
    const bool ok = Send(net, kind.channel, sizeof payload, &payload, &error);
    return trace.Return<std::uint8_t>(ok ? 1 : 0, error, err);
}

// Reads back what SetChannel sent. Each output pointer may be null, and the fields without a
// pointer are left out of the log too. When the precheck refuses the call, the caller's variables
// stay untouched.
std::uint8_t GetChannel(const CmpKind& kind, int net, int axis, std::uint32_t* address, std::uint32_t* logic,
                        std::uint32_t* onTime, int* err) {
    const Named name(kind, "GetChannel");
    CApiCallFrame trace(kCallClassGet, name.text);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x): ", name.text, static_cast<unsigned>(net),
                     axis, TraceAddr(address), TraceAddr(logic), TraceAddr(onTime), TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    // The fields start at zero so that the outputs have a defined value even if the board never
    // fills them in.
    CmpChannelPayload payload{static_cast<std::uint8_t>(axis), SxCmd::kSubOpGet, {}, 0, 0, 0};
    int error = 0;
    const bool ok = Send(net, kind.channel, sizeof payload, &payload, &error);
    // The outputs are written whether or not the command succeeded, so the caller should use them
    // only when the function returns 1.
    if (address != nullptr) *address = payload.OutChan_LogBitAddr;
    if (logic != nullptr) *logic = payload.OutSigLogic;
    if (onTime != nullptr) *onTime = payload.OutSigOnTime;
    // A null log means there is nothing to write to for this call, and the whole output line is
    // skipped.
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (address != nullptr) _ecDlog_LogText(log, "*OutChan_LogBitAddr=%d  ", payload.OutChan_LogBitAddr);
        if (logic != nullptr) _ecDlog_LogText(log, "*OutSigLogic=%d  ", payload.OutSigLogic);
        if (onTime != nullptr) _ecDlog_LogText(log, "*OutSigOnTime=%d  ", payload.OutSigOnTime);
        _ecDlog_LogText(log, "\n");
    }
    return trace.Return<std::uint8_t>(ok ? 1 : 0, error, err);
}

// Fetches count and position in one command, so both come from the same reply. As in GetChannel,
// either pointer may be null, and after the precheck the outputs are written even if the command
// fails.
std::uint8_t GetOutResult(const CmpKind& kind, int net, int axis, std::int32_t* count, double* lastPos, int* err) {
    const Named name(kind, "GetOutResult");
    CApiCallFrame trace(kCallClassGet, name.text);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x, 0x%x): ", name.text, static_cast<unsigned>(net), axis,
                     TraceAddr(count), TraceAddr(lastPos), TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    // Count and position start at zero and are replaced by the reply.
    CmpResultPayload payload{static_cast<std::uint16_t>(axis), {}, 0, 0.0};
    int error = 0;
    const bool ok = Send(net, kind.result, sizeof payload, &payload, &error);
    if (count != nullptr) *count = payload.OutCount;
    if (lastPos != nullptr) *lastPos = payload.LastOutPos;
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (count != nullptr) _ecDlog_LogText(log, "*OutCount=%d  ", payload.OutCount);
        if (lastPos != nullptr) _ecDlog_LogText(log, "*LastOutPos=%g  ", payload.LastOutPos);
        _ecDlog_LogText(log, "\n");
    }
    return trace.Return<std::uint8_t>(ok ? 1 : 0, error, err);
}

// The condition, table-entry reader's outputs.
void WriteCondition(TApiCallLog* log, std::int32_t counter, std::int32_t method, double position, std::int32_t* pCounter,
                    std::int32_t* pMethod, double* pPosition) {
    // Values come in as 32-bit integers, which lets the one-shot payload and the table-entry
    // payload share this routine although they are declared as different types.
    if (pCounter != nullptr) *pCounter = counter;
    if (pMethod != nullptr) *pMethod = method;
    if (pPosition != nullptr) *pPosition = position;
    // This test has to stay below the assignments: the caller's variables must be filled even when
    // no log is kept.
    if (log == nullptr) return;
    _ecDlog_LogParam(log, "[out] ");
    if (pCounter != nullptr) _ecDlog_LogText(log, "*CmpCntrType=%d  ", counter);
    if (pMethod != nullptr) _ecDlog_LogText(log, "*CmpMethod=%d  ", method);
    if (pPosition != nullptr) _ecDlog_LogText(log, "*CmpPos=%g  ", position);
    _ecDlog_LogText(log, "\n");
}

// Reads one integer of the continuous compare, either the table size or the active index,
// depending on the code. The full export name is passed in because only one of the two compares
// has a table, so no prefix needs to be chosen.
std::int32_t GetTableInt(std::uint16_t code, const char* name, int net, int axis, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    EnterAxis(trace, name, net, axis, err);
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::int32_t>(0, check, err);
    CmpTableIntPayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpGet, 0, 0};
    int error = 0;
    const bool ok = Send(net, code, sizeof payload, &payload, &error);
    // A failure gives 0, which a stored size or index may also be; the error code settles it.
    return trace.Return<std::int32_t>(ok ? payload.Value : 0, error, err);
}

// Writes the same two integers that GetTableInt reads. The isSize flag turns on the limit check,
// which has no meaning for an index.
std::uint8_t SetTableInt(std::uint16_t code, const char* name, int net, int axis, std::int32_t value, bool isSize,
                         int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    EnterValue(trace, name, net, axis, value, err);
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    // The unsigned cast makes a negative size fail together with one that is too large. Zero and
    // kMaxTableSize itself are accepted.
    if (isSize && static_cast<std::uint32_t>(value) > CmpCmd::kMaxTableSize)
        return trace.ReturnEarly<std::uint8_t>(0, ecErr_OutOfRange, err);
    // The value keeps its full 32 bits here, and an active index goes to the board as given.
    CmpTableIntPayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpSet, 0, value};
    int error = 0;
    const bool ok = Send(net, code, sizeof payload, &payload, &error);
    return trace.Return<std::uint8_t>(ok ? 1 : 0, error, err);
}

}  // namespace

// ---- One-shot compare.

VEXO_API uint8_t ecmSxCmpOne_SetChannel(int nNetID, int nAxisID, uint32_t OutChan_LogBitAddr, uint32_t OutSigLogic,
                                        uint32_t OutSigOnTime, int* pErrCode) {
    // The kind brings both the command code and the name prefix, so the one-shot and continuous
    // exports share the body and differ in this argument.
    return SetChannel(kOne, nNetID, nAxisID, OutChan_LogBitAddr, OutSigLogic, OutSigOnTime, pErrCode);
}

VEXO_API uint8_t ecmSxCmpOne_GetChannel(int nNetID, int nAxisID, uint32_t* pOutChan_LogBitAddr, uint32_t* pOutSigLogic,
                                        uint32_t* pOutSigOnTime, int* pErrCode) {
    return GetChannel(kOne, nNetID, nAxisID, pOutChan_LogBitAddr, pOutSigLogic, pOutSigOnTime, pErrCode);
}

// The condition goes to two places in a fixed order, first the board and then the driver, and the
// call succeeds only if both accept it. The board gets the position as the caller gave it; the
// driver gets it as a whole count.
VEXO_API uint8_t ecmSxCmpOne_SetCondition(int nNetID, int nAxisID, int32_t CmpCntrType, int32_t CmpMethod, double CmpPos,
                                          int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCmpOne_SetCondition");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCmpOne_SetCondition (0x%x, %d, %d, %d, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, CmpCntrType, CmpMethod, CmpPos, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    if (!ValidCondition(CmpCntrType, CmpMethod)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // The narrowing to 8 bits relies on the range check above, which has already turned away
    // negative and too large values.
    CmpConditionPayload payload{static_cast<std::uint8_t>(nAxisID), SxCmd::kSubOpSet,
                                static_cast<std::uint8_t>(CmpCntrType), static_cast<std::uint8_t>(CmpMethod), CmpPos};
    int error = 0;
    // If the board refuses, the driver is not asked, so its condition does not move ahead of the
    // board's.
    if (!Send(nNetID, CmpCmd::kOneCondition, sizeof payload, &payload, &error))
        return trace.Return<uint8_t>(0, error, pErrCode);
    const auto axis = static_cast<std::uint16_t>(nAxisID);
    // The nearest count, saturated: a position beyond the counter's range compares as its end.
    const std::int32_t reference = SaturatedWholeCount(_ecmSx_DistToCnt(nNetID, axis, CmpPos));
    const CWdmMgr& mgr = WdmMgr();
    // The null buffer and zero size mean that no data is expected back. A failure here returns 0
    // although the board has already taken the new condition; repeating the call sends it to both
    // again.
    error = mgr.DrvRequest(mgr.GetBoardIdx(nNetID), nullptr, 0, WdmReqCode::CmpOne_SetEnv, mgr.GetPortIdx(nNetID), axis,
                           static_cast<std::uint32_t>(CmpCntrType), static_cast<std::uint32_t>(CmpMethod), reference);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// The answer comes from the board alone. The count held by the driver is not asked for, so the
// position is reported as the board holds it, without a conversion back from counts.
VEXO_API uint8_t ecmSxCmpOne_GetCondition(int nNetID, int nAxisID, int32_t* pCmpCntrType, int32_t* pCmpMethod,
                                          double* pCmpPos, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCmpOne_GetCondition");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCmpOne_GetCondition (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pCmpCntrType), TraceAddr(pCmpMethod),
                     TraceAddr(pCmpPos), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    CmpConditionPayload payload{static_cast<std::uint8_t>(nAxisID), SxCmd::kSubOpGet, 0, 0, 0.0};
    int error = 0;
    const bool ok = Send(nNetID, CmpCmd::kOneCondition, sizeof payload, &payload, &error);
    // This runs before the result is returned and regardless of it, so after a failed command the
    // outputs hold whatever the payload contains, which started as zeros.
    WriteCondition(trace.Log(), payload.CmpCntrType, payload.CmpMethod, payload.CmpPos, pCmpCntrType, pCmpMethod, pCmpPos);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmSxCmpOne_SetEnable(int nNetID, int nAxisID, uint8_t IsEnable, int* pErrCode) {
    // The code is taken from the same kind as the first argument; mixing kOne with a kCont code
    // would log one compare and switch the other.
    return SetByte(kOne, kOne.enable, "SetEnable", nNetID, nAxisID, IsEnable, pErrCode);
}
VEXO_API uint8_t ecmSxCmpOne_GetEnable(int nNetID, int nAxisID, int* pErrCode) {
    // Returns the enable byte, not a success flag, so a 0 should be read together with the error
    // code.
    return GetByte(kOne, kOne.enable, "GetEnable", nNetID, nAxisID, pErrCode);
}
VEXO_API uint8_t ecmSxCmpOne_GetOutResult(int nNetID, int nAxisID, int32_t* pOutCount, double* pLastOutPos,
                                          int* pErrCode) {
    return GetOutResult(kOne, nNetID, nAxisID, pOutCount, pLastOutPos, pErrCode);
}
VEXO_API uint8_t ecmSxCmpOne_ClearOutResult(int nNetID, int nAxisID, int* pErrCode) {
    // Action sees that this is not the manual code of kOne and therefore sends the clear payload.
    return Action(kOne, kOne.clear, "ClearOutResult", nNetID, nAxisID, pErrCode);
}
VEXO_API uint8_t ecmSxCmpOne_SetOutputState(int nNetID, int nAxisID, uint8_t OutState, int* pErrCode) {
    return SetByte(kOne, kOne.state, "SetOutputState", nNetID, nAxisID, OutState, pErrCode);
}
VEXO_API uint8_t ecmSxCmpOne_GetOutputState(int nNetID, int nAxisID, int* pErrCode) {
    return GetByte(kOne, kOne.state, "GetOutputState", nNetID, nAxisID, pErrCode);
}
VEXO_API uint8_t ecmSxCmpOne_ManualTrgOut(int nNetID, int nAxisID, int* pErrCode) {
    // Matches the manual code of kOne, which makes Action choose the payload with the one-byte
    // axis.
    return Action(kOne, kOne.manual, "ManualTrgOut", nNetID, nAxisID, pErrCode);
}

// Registers, replaces or removes the notifier of one axis. Type 0 removes it. Any other type
// prepares the notifier completely, with handler, event and worker, and only then gives the event
// to the driver, which may set it from that moment on.
VEXO_API uint8_t ecmSxCmpOne_SetHandler(int nNetID, int nAxisID, int32_t HandlerType, intptr_t Handler, uint32_t MsgId,
                                        uint64_t UserParam, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCmpOne_SetHandler");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCmpOne_SetHandler (0x%x, %d, %d, 0x%llx, %u, 0x%llx, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, HandlerType, static_cast<unsigned long long>(Handler),
                     MsgId, static_cast<unsigned long long>(UserParam), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    CWdmMgr& mgr = WdmMgr();
    const int board = mgr.GetBoardIdx(nNetID);
    const int port = mgr.GetPortIdx(nNetID);
    const auto axis = static_cast<std::uint16_t>(nAxisID);
    int error = 0;
    // The slot is kept by the manager and outlives this call. It owns the notifier, which is how a
    // later call finds it again to change or remove it.
    TEcmAxisHostSlot* slot = mgr.GetAxisHostSlot(nNetID, axis, &error);
    if (slot == nullptr) return trace.Return<uint8_t>(0, error, pErrCode);

    if (HandlerType == 0) {
        // The driver is told to drop the event before the notifier is destroyed. The zeros are
        // spelled with explicit widths so that the arguments have the same types as in the
        // registering request below.
        error = mgr.DrvRequest(board, nullptr, 0, WdmReqCode::CmpOne_SetHandler, port, axis, std::uint32_t{0},
                               std::uint64_t{0});
        // The notifier goes whatever the driver answered.
        slot->CmpOneNoti.reset();
        return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
    }
    // A second registration for the axis keeps the existing notifier and only gives it the new
    // handler.
    if (!slot->CmpOneNoti) {
        // The non-throwing form turns an allocation failure into a null pointer and so into an
        // error code, instead of letting an exception leave an exported function.
        slot->CmpOneNoti.reset(new (std::nothrow) CCmpOneNoti());
        if (!slot->CmpOneNoti) return trace.Return<uint8_t>(0, ecErr_NoMemory, pErrCode);
    }
    CCmpOneNoti& noti = *slot->CmpOneNoti;
    // On a first registration the handler is in place before the worker starts, so the first event
    // already finds its target.
    noti.SetHandler(static_cast<std::uint8_t>(HandlerType), Handler, MsgId, UserParam);
    if (!noti.CreateEvent()) return trace.Return<uint8_t>(0, ecErr_CmpEventNotCreated, pErrCode);
    // Clears a signal left from an earlier registration, which would otherwise look like a compare
    // hit for the new one. It must come before the driver request, or it could wipe out a genuine
    // first event.
    noti.ResetEvent();
    // The worker is started before the driver learns of the event, so a compare that fires at once
    // has someone waiting for it.
    if (!noti.StartWorker()) return trace.Return<uint8_t>(0, ecErr_CmpWorkerNotStarted, pErrCode);
    // The handle is passed twice: once for the request call itself and once inside the request's
    // arguments, widened to 64 bits so that its size there does not depend on the process.
    error = mgr.DrvRequestNamingEvent(board, noti.EventHandle(), WdmReqCode::CmpOne_SetHandler, port, axis,
                                      static_cast<std::uint32_t>(HandlerType),
                                      static_cast<std::uint64_t>(noti.EventHandle()));
    // A refusal by the driver leaves the notifier in the slot, where the next call reuses it or,
    // with type 0, removes it.
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// ---- Continuous compare.

VEXO_API uint8_t ecmSxCmpCont_SetEnable(int nNetID, int nAxisID, uint8_t IsEnable, int* pErrCode) {
    // From here on the same helpers run with kCont, so a change to SetByte, GetByte, Action or the
    // channel and result routines affects both compares.
    return SetByte(kCont, kCont.enable, "SetEnable", nNetID, nAxisID, IsEnable, pErrCode);
}
VEXO_API uint8_t ecmSxCmpCont_GetEnable(int nNetID, int nAxisID, int* pErrCode) {
    return GetByte(kCont, kCont.enable, "GetEnable", nNetID, nAxisID, pErrCode);
}
VEXO_API uint8_t ecmSxCmpCont_SetChannel(int nNetID, int nAxisID, uint32_t OutChan_LogBitAddr, uint32_t OutSigLogic,
                                         uint32_t OutSigOnTime, int* pErrCode) {
    return SetChannel(kCont, nNetID, nAxisID, OutChan_LogBitAddr, OutSigLogic, OutSigOnTime, pErrCode);
}
VEXO_API uint8_t ecmSxCmpCont_GetChannel(int nNetID, int nAxisID, uint32_t* pOutChan_LogBitAddr, uint32_t* pOutSigLogic,
                                         uint32_t* pOutSigOnTime, int* pErrCode) {
    return GetChannel(kCont, nNetID, nAxisID, pOutChan_LogBitAddr, pOutSigLogic, pOutSigOnTime, pErrCode);
}
VEXO_API uint8_t ecmSxCmpCont_SetTableSize(int nNetID, int nAxisID, int32_t TableSize, int* pErrCode) {
    // The true argument asks for the size limit, so a negative or too large size is refused before
    // anything is sent.
    return SetTableInt(CmpCmd::kContTableSize, "ecmSxCmpCont_SetTableSize", nNetID, nAxisID, TableSize, true, pErrCode);
}
VEXO_API int32_t ecmSxCmpCont_GetTableSize(int nNetID, int nAxisID, int* pErrCode) {
    return GetTableInt(CmpCmd::kContTableSize, "ecmSxCmpCont_GetTableSize", nNetID, nAxisID, pErrCode);
}

// Writes one table entry per call, so a table of three conditions takes three calls. In contrast
// to the one-shot condition, nothing is passed to the driver: the entry goes to the board only,
// with its position as given.
VEXO_API uint8_t ecmSxCmpCont_SetTableData(int nNetID, int nAxisID, int32_t TableIdx, int32_t CmpCntrType,
                                           int32_t CmpMethod, double CmpPos, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCmpCont_SetTableData");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCmpCont_SetTableData (0x%x, %d, %d, %d, %d, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TableIdx, CmpCntrType, CmpMethod, CmpPos,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Counter and method have the same limits as in the one-shot compare. The table index is not
    // part of this check.
    if (!ValidCondition(CmpCntrType, CmpMethod)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // Index, counter and method are 16 bits wide in this payload, whereas the one-shot payload
    // holds counter and method in single bytes. The two layouts are therefore not interchangeable.
    CmpTableEntryPayload payload{static_cast<std::uint8_t>(nAxisID), SxCmd::kSubOpSet,
                                 static_cast<std::uint16_t>(TableIdx), static_cast<std::uint16_t>(CmpCntrType),
                                 static_cast<std::uint16_t>(CmpMethod), CmpPos};
    int error = 0;
    const bool ok = Send(nNetID, CmpCmd::kContTableEntry, sizeof payload, &payload, &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// Reads one entry back by its index. Any of the three output pointers may be null, and a refusal
// by the precheck leaves the caller's variables as they were.
VEXO_API uint8_t ecmSxCmpCont_GetTableData(int nNetID, int nAxisID, int32_t TableIdx, int32_t* pCmpCntrType,
                                           int32_t* pCmpMethod, double* pCmpPos, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCmpCont_GetTableData");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCmpCont_GetTableData (0x%x, %d, %d, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TableIdx, TraceAddr(pCmpCntrType), TraceAddr(pCmpMethod),
                     TraceAddr(pCmpPos), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Only the axis, the sub-operation and the index matter in the request; the zeros are places
    // for the reply.
    CmpTableEntryPayload payload{static_cast<std::uint8_t>(nAxisID), SxCmd::kSubOpGet,
                                 static_cast<std::uint16_t>(TableIdx), 0, 0, 0.0};
    int error = 0;
    const bool ok = Send(nNetID, CmpCmd::kContTableEntry, sizeof payload, &payload, &error);
    // As with the one-shot condition, the outputs are written even after a failed command, so the
    // return value has to be checked first.
    WriteCondition(trace.Log(), payload.CmpCntrType, payload.CmpMethod, payload.CmpPos, pCmpCntrType, pCmpMethod, pCmpPos);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmSxCmpCont_SetActTblIdx(int nNetID, int nAxisID, int32_t ActTblIdx, int* pErrCode) {
    // The false argument skips the size limit, because this number is a position in the table and
    // not its length.
    return SetTableInt(CmpCmd::kContActiveIndex, "ecmSxCmpCont_SetActTblIdx", nNetID, nAxisID, ActTblIdx, false,
                       pErrCode);
}
VEXO_API int32_t ecmSxCmpCont_GetActTblIdx(int nNetID, int nAxisID, int* pErrCode) {
    // Returns the index itself, so a 0 can be a real index or a failure, and the error code tells
    // which.
    return GetTableInt(CmpCmd::kContActiveIndex, "ecmSxCmpCont_GetActTblIdx", nNetID, nAxisID, pErrCode);
}
VEXO_API uint8_t ecmSxCmpCont_GetOutResult(int nNetID, int nAxisID, int32_t* pOutCount, double* pLastOutPos,
                                           int* pErrCode) {
    // Count and last position belong to the continuous compare here; its result code is separate
    // from that of the one-shot compare.
    return GetOutResult(kCont, nNetID, nAxisID, pOutCount, pLastOutPos, pErrCode);
}
VEXO_API uint8_t ecmSxCmpCont_ClearOutResult(int nNetID, int nAxisID, int* pErrCode) {
    // Clears through the continuous compare's own code, so the one-shot result is not addressed by
    // this command.
    return Action(kCont, kCont.clear, "ClearOutResult", nNetID, nAxisID, pErrCode);
}
VEXO_API uint8_t ecmSxCmpCont_SetOutputState(int nNetID, int nAxisID, uint8_t OutState, int* pErrCode) {
    return SetByte(kCont, kCont.state, "SetOutputState", nNetID, nAxisID, OutState, pErrCode);
}
VEXO_API uint8_t ecmSxCmpCont_GetOutputState(int nNetID, int nAxisID, int* pErrCode) {
    // Returns the state byte as read, with 0 also standing for a failed call.
    return GetByte(kCont, kCont.state, "GetOutputState", nNetID, nAxisID, pErrCode);
}
VEXO_API uint8_t ecmSxCmpCont_ManualTrgOut(int nNetID, int nAxisID, int* pErrCode) {
    // Passing the manual code of kCont together with kCont is what makes Action pick the manual
    // payload; with another kind the comparison would have to match by chance.
    return Action(kCont, kCont.manual, "ManualTrgOut", nNetID, nAxisID, pErrCode);
}
