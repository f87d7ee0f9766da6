// The ring counter of single axes (on or off, the position range after
// which it wraps, its direction mode) and their vibration suppression (on
// or off and its parameters), kept and used by the board.

#include <cstdint>

#include "ApiCallFrame.h"
#include "SxCmdCodes.h"
#include "SxDirectCmd.h"
#include "SxExportFrame.h"
#include "SxSettingCmdCodes.h"
#include "SxSettingPayload.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Highest direction mode accepted, inclusive: the setter lets 0 to 3 through and answers 4 or -1
// with ecErr_OutOfRange.
constexpr int kLastDirMode = 3;

// The payloads carry the axis as 16 bits. The cast drops higher bits (65537 would become 1), so
// the functions here run SxPrecheckCode on the full int before they build a payload.
std::uint16_t AxisWord(int axis) { return static_cast<std::uint16_t>(axis); }

// Shared path of the one-byte setters: log the call, check net and axis, send the value with the
// set sub-operation. The value is not range-checked here, so a setting with a limited range has to
// be checked before sending, as the direction mode is. The result is 1 on success and 0 on
// failure.
uint8_t SetByte(const char* name, std::uint16_t code, int net, int axis, std::uint8_t value, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, value,
                     TraceAddr(err));
    // A nonzero check code ends the call before a payload exists, so nothing reaches the board;
    // the code goes to the caller through err with a result of 0.
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, check, err);
    SxByteSettingPayload payload{AxisWord(axis), SxCmd::kSubOpSet, value};
    const int error = SendAxisDirect(net, code, payload);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, err);
}

// Counterpart of SetByte with the same command code and payload layout; the get sub-operation is
// what makes it a read. The answer arrives in the payload that was sent. A result of 0 can mean a
// setting of 0 or a failure, and err tells them apart.
uint8_t GetByte(const char* name, std::uint16_t code, int net, int axis, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, check, err);
    // The value starts at 0, so a command that brings no answer data gives a result of 0 and not
    // an undefined byte.
    SxByteSettingPayload payload{AxisWord(axis), SxCmd::kSubOpGet, 0};
    const int error = SendAxisDirect(net, code, payload);
    return trace.Return(payload.Value, error, err);
}

// Works in the frame its caller has opened, because the two exports write entry lines under their
// own names; from the check onwards they share this path.
uint8_t SetRange(CApiCallFrame& trace, int net, int axis, double range, std::uint8_t option, int* err) {
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, check, err);
    // Written as a negated comparison so that NaN is refused too: 360.0 passes, while 0.0, -360.0
    // and NaN all give ecErr_OutOfRange.
    if (!(range > 0.0)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, err);
    // Option and range travel in one command, so setting the range also sends an option; there is
    // no way here to change one and leave the other out.
    SxRingRangePayload payload{AxisWord(axis), SxCmd::kSubOpSet, option, range};
    const int error = SendAxisDirect(net, SxCmd::kRingPosRange, payload);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, err);
}

// Reads range and option with one command for both exports. withOption affects the entry line
// alone; whether the option is handed out depends on pOption not being null.
double GetRange(const char* name, bool withOption, int net, int axis, std::uint8_t* pOption, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    if (withOption) {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), axis,
                         TraceAddr(pOption), TraceAddr(err));
    } else {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, TraceAddr(err));
    }
    if (const int check = SxPrecheckCode(net, axis)) return ReturnWithText(trace, 0.0, 0, check, err, "Ret=%d, Err=%d\n");
    SxRingRangePayload payload{AxisWord(axis), SxCmd::kSubOpGet, 0, 0.0};
    const int error = SendAxisDirect(net, SxCmd::kRingPosRange, payload);
    // Written before the error is looked at, so after a failed command the caller's option is
    // overwritten with what the payload holds. After a failed precheck it stays untouched.
    if (pOption != nullptr) *pOption = payload.Option;
    // The caller gets the range as a double, while the closing log line prints it with %d and
    // therefore takes the TraceInt form of it.
    return ReturnWithText(trace, payload.Range, TraceInt(payload.Range), error, err, "Ret=%d, Err=%d\n\n");
}

}  // namespace

// --- Ring counter.
VEXO_API uint8_t ecmSxCfg_Ring_SetEnable(int nNetID, int nAxisID, uint8_t Enable, int* pErrCode) {
    // Enable is sent as given and not reduced to 0 or 1: a caller passing 5 sends 5.
    return SetByte("ecmSxCfg_Ring_SetEnable", SxCmd::kRingEnable, nNetID, nAxisID, Enable, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_Ring_GetEnable(int nNetID, int nAxisID, int* pErrCode) {
    return GetByte("ecmSxCfg_Ring_GetEnable", SxCmd::kRingEnable, nNetID, nAxisID, pErrCode);
}

// The form without an option sends option 0, so calling it after ecmSxCfg_Ring_SetPosRangeEx sends
// 0 in place of the option given there.
VEXO_API uint8_t ecmSxCfg_Ring_SetPosRange(int nNetID, int nAxisID, double Range, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_Ring_SetPosRange");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_Ring_SetPosRange (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Range, TraceAddr(pErrCode));
    return SetRange(trace, nNetID, nAxisID, Range, 0, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_Ring_SetPosRangeEx(int nNetID, int nAxisID, double Range, uint8_t Option, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_Ring_SetPosRangeEx");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_Ring_SetPosRangeEx (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Range, TraceAddr(pErrCode));
    return SetRange(trace, nNetID, nAxisID, Range, Option, pErrCode);
}

// The board's answer includes the option here as well; the null pointer drops it.
VEXO_API double ecmSxCfg_Ring_GetPosRange(int nNetID, int nAxisID, int* pErrCode) {
    return GetRange("ecmSxCfg_Ring_GetPosRange", false, nNetID, nAxisID, nullptr, pErrCode);
}

VEXO_API double ecmSxCfg_Ring_GetPosRangeEx(int nNetID, int nAxisID, uint8_t* pOption, int* pErrCode) {
    return GetRange("ecmSxCfg_Ring_GetPosRangeEx", true, nNetID, nAxisID, pOption, pErrCode);
}

// Does not go through SetByte, because the int has to be checked before it is narrowed: 256 cast
// to a byte would be 0 and look like a valid mode.
VEXO_API uint8_t ecmSxCfg_Ring_SetDirMode(int nNetID, int nAxisID, int nDirMode, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_Ring_SetDirMode");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_Ring_SetDirMode (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, nDirMode, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Comes after the precheck, so a call with both a bad axis and a bad mode reports the axis
    // error.
    if (nDirMode < 0 || nDirMode > kLastDirMode) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    SxByteSettingPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, static_cast<std::uint8_t>(nDirMode)};
    const int error = SendAxisDirect(nNetID, SxCmd::kRingDirMode, payload);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// The byte from GetByte is widened to int, so the result is never negative, and a failure shows as
// 0, the same as mode 0; check pErrCode to tell them apart.
VEXO_API int ecmSxCfg_Ring_GetDirMode(int nNetID, int nAxisID, int* pErrCode) {
    return GetByte("ecmSxCfg_Ring_GetDirMode", SxCmd::kRingDirMode, nNetID, nAxisID, pErrCode);
}

// --- Vibration suppression.
VEXO_API int ecmSxCfg_SetZVISEnable(int nNetID, int nAxisID, uint8_t Enable, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetZVISEnable");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetZVISEnable (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Enable, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, check, pErrCode);
    SxByteSettingPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, Enable};
    int error = 0;
    // Sent with _ecGn_SendDspCmd and not SendAxisDirect because this setter hands back the call's
    // own return value. Callers must not read the result as the 1 or 0 the ring setters give.
    const std::int32_t index =
        _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kZvisEnable, sizeof payload, &payload, &error);
    return trace.Return(index, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_GetZVISEnable(int nNetID, int nAxisID, int* pErrCode) {
    return GetByte("ecmSxCfg_GetZVISEnable", SxCmd::kZvisEnable, nNetID, nAxisID, pErrCode);
}

VEXO_API int ecmSxCfg_SetZVISParam(int nNetID, int nAxisID, double Param1, double Param2, int nParam3,
                                   int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetZVISParam");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetZVISParam (0x%x, %d, %g, %g, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Param1, Param2, nParam3, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, check, pErrCode);
    // The third parameter goes as 16 bits and stands before the two doubles in the payload. Values
    // from 0 to 65535 arrive unchanged; -1 is sent as 65535.
    SxZvisParamPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, 0, static_cast<std::uint16_t>(nParam3), Param1,
                               Param2};
    int error = 0;
    const std::int32_t index =
        _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kZvisParam, sizeof payload, &payload, &error);
    return trace.Return(index, error, pErrCode);
}

// The result tells success or failure, unlike the one-byte getters, whose result is the setting
// itself. Any output pointer may be null when the caller doesn't need that value.
VEXO_API uint8_t ecmSxCfg_GetZVISParam(int nNetID, int nAxisID, double* pParam1, double* pParam2, int* pParam3,
                                       int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetZVISParam");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetZVISParam (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pParam1), TraceAddr(pParam2), TraceAddr(pParam3),
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SxZvisParamPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0, 0.0, 0.0};
    const int error = SendAxisDirect(nNetID, SxCmd::kZvisParam, payload);
    // The outputs are filled whether or not the command succeeded, so the caller has to look at
    // the result before using them. A failed precheck returns earlier and leaves them alone.
    if (pParam1 != nullptr) *pParam1 = payload.Param1;
    if (pParam2 != nullptr) *pParam2 = payload.Param2;
    if (pParam3 != nullptr) *pParam3 = payload.Param3;  // zero-extended
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}
