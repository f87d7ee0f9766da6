// The profile settings of a single axis besides its speed pattern: speed
// ratio, minimum acceleration and deceleration times, jerk ratio, jerk mode
// and values, secondary acceleration and deceleration, velocity correction
// ratio and RDP offset. Each lives in the board; the ratio and the jerk
// ratio go through the single-axis router, every other command straight to
// the board. Ratios and minimum times travel as 32-bit floats rounded to a
// millionth.

#include <cstdint>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "ErrOut.h"
#include "SxAxisCmdRouter.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "SxProfilePayload.h"
#include "SxRounding.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Speed ratios must be above this.
constexpr double kMinSpeedRatio = 0.0001;

// Narrows the axis to the 16-bit field of the payloads. The explicit cast is required, since their
// brace lists do not accept a plain int there.
std::uint16_t AxisWord(int axis) { return static_cast<std::uint16_t>(axis); }

// Sends a payload straight to the board, with its length taken from the type, so adding a field to
// a payload changes the sent length as well. The payload is passed by reference because getters
// read the answer from the same object afterwards. Payload must be the record type itself; with a
// pointer type, sizeof would give the pointer's size.
template <class Payload>
bool SendDirect(int net, std::uint16_t code, Payload& payload, int* err) {
    // Starts at 0 and is tested locally, so the returned flag and the code handed to err come from
    // the same value.
    int error = 0;
    _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, code, sizeof payload, &payload, &error);
    SetErr(err, error);
    return error == 0;
}

// A direct setter after the frame: 1 when the command's error is 0.
template <class Payload>
uint8_t SetDirect(CApiCallFrame& trace, int net, std::uint16_t code, Payload payload, int* err) {
    int error = 0;
    const bool done = SendDirect(net, code, payload, &error);
    return trace.Return<uint8_t>(done ? 1 : 0, error, err);
}

// The exit of a getter of one floating-point value (shown cut to an integer).
double ReturnValue(CApiCallFrame& trace, double value, int error, int* err) {
    return ReturnWithText(trace, value, TraceInt(value), error, err, "Ret=%d, Err=%d\n\n");
}

// Shared body of the normal and _FF setters. The fast flag is passed to the router untouched, and
// the result is the router's own return value, not a 1 or 0 made from the error as in the direct
// setters.
int SetSpeedRatio(const char* name, bool fast, int net, int axis, double ratio, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %f, 0x%x): ", name, static_cast<unsigned>(net), axis, ratio,
                     TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, check, err);
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too. The limit itself is excluded: 0.0001 fails and 0.0002 passes. There is no upper limit
    // here.
    if (!(ratio > kMinSpeedRatio)) return trace.ReturnEarly(0, ecErr_OutOfRange, err);
    // Rounding is done in double first and the result is then narrowed to float: 0.12345678
    // becomes 0.123457 and then the nearest float to that.
    SxFloatPayload payload{AxisWord(axis), SxCmd::kSubOpSet, 0, static_cast<float>(RoundToMillionth(ratio))};
    int error = 0;
    const std::int32_t result = _ecmSx_SendAxisCmd(net, axis, fast, SxCmd::kSpeedRatio, sizeof payload, &payload,
                                                   &error);
    return trace.Return(result, error, err);
}

// The jerk ratio's range check and rounding; -60 without sending when out of range.
std::int32_t _ecmSxCfg_SetJerkRatio(bool fast, int net, int axis, double ratio, int* err) {
    // Both ends are allowed, and the negated form refuses NaN as well. The unrounded ratio is
    // tested, so 1.0000001 is refused although it would round to 1.
    if (!(ratio >= 0.0 && ratio <= 1.0)) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    // The jerk ratio has separate command codes for setting and reading, so the sub-operation
    // field stays 0 here, unlike the speed ratio, which shares one code for both.
    SxFloatPayload payload{AxisWord(axis), 0, 0, static_cast<float>(RoundToMillionth(ratio))};
    return _ecmSx_SendAxisCmd(net, axis, fast, SxCmd::kSetJerkRatio, sizeof payload, &payload, err);
}

// Wraps the trace and the net and axis check around _ecmSxCfg_SetJerkRatio. The range check sits
// in that helper, so a bad axis is reported before a bad ratio.
int SetJerkRatio(const char* name, bool fast, int net, int axis, double ratio, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %g, 0x%x): ", name, static_cast<unsigned>(net), axis, ratio,
                     TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, check, err);
    int error = 0;
    // An out-of-range ratio comes back here as result 0 with the error set, and leaves through the
    // normal trace.Return.
    const std::int32_t result = _ecmSxCfg_SetJerkRatio(fast, net, axis, ratio, &error);
    return trace.Return(result, error, err);
}

// Shared by secondary acceleration and deceleration, which differ only in command code and logged
// name. The two values go out as full doubles, without the rounding applied to ratios and minimum
// times.
uint8_t SetSecondary(const char* name, std::uint16_t code, int net, int axis, int mode, double first, double second,
                     int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, %g, %g, 0x%x): ", name, static_cast<unsigned>(net), axis, mode,
                     first, second, TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, check, err);
    // The mode travels in one byte, so only 0 to 255 arrive unchanged; 256 would be sent as 0. The
    // log line above shows the int as the caller gave it.
    return SetDirect(trace, net, code,
                     SxSecondaryPayload{AxisWord(axis), SxCmd::kSubOpSet, static_cast<std::uint8_t>(mode), first, second},
                     err);
}

// Reads mode and both values with one command. The mode comes back as a byte, although the setter
// takes an int.
uint8_t GetSecondary(const char* name, std::uint16_t code, int net, int axis, uint8_t* pMode, double* pFirst,
                     double* pSecond, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), axis,
                     TraceAddr(pMode), TraceAddr(pFirst), TraceAddr(pSecond), TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, check, err);
    SxSecondaryPayload payload{AxisWord(axis), SxCmd::kSubOpGet, 0, 0.0, 0.0};
    int error = 0;
    const bool done = SendDirect(net, code, payload, &error);
    // Outputs are written regardless of success. The payload starts zeroed, so a failed send that
    // stored no answer leaves zeros in the caller's variables, and the return value must be
    // checked before they are used. Null pointers are skipped one by one.
    if (pMode != nullptr) *pMode = payload.Mode;
    if (pFirst != nullptr) *pFirst = payload.First;
    if (pSecond != nullptr) *pSecond = payload.Second;
    return trace.Return<uint8_t>(done ? 1 : 0, error, err);
}

// Shared setter for the velocity correction ratio and the RDP offset. Their record carries the
// axis in a single byte, not the 16-bit word used elsewhere, so AxisWord does not fit here. The
// value is sent as a double with no range check or rounding.
uint8_t SetByteAxisDouble(const char* name, std::uint16_t code, int net, int axis, double value, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %g, 0x%x): ", name, static_cast<unsigned>(net), axis, value,
                     TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, check, err);
    return SetDirect(trace, net, code,
                     SxByteAxisDoublePayload{static_cast<std::uint8_t>(axis), SxCmd::kSubOpSet, value}, err);
}

// Counterpart of SetByteAxisDouble, with the same record and command code and kSubOpGet in place
// of kSubOpSet. The value itself is the return value, so success can be seen only through err.
double GetByteAxisDouble(const char* name, std::uint16_t code, int net, int axis, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) {
        // The returned double and the logged integer are separate arguments, which is why this
        // exit uses ReturnWithText and not ReturnEarly.
        return ReturnWithText(trace, 0.0, 0, check, err, "Ret=%d, Err=%d\n");
    }
    SxByteAxisDoublePayload payload{static_cast<std::uint8_t>(axis), SxCmd::kSubOpGet, 0.0};
    int error = 0;
    SendDirect(net, code, payload, &error);
    // The payload's Value starts at 0.0 and is returned even after a failed send, so 0 alone does
    // not prove that the setting is zero.
    return ReturnValue(trace, payload.Value, error, err);
}

}  // namespace

// --- Speed ratio.
VEXO_API int ecmSxCfg_SetSpeedRatio(int nNetID, int nAxisID, double SpeedRatio, int* pErrCode) {
    return SetSpeedRatio("ecmSxCfg_SetSpeedRatio", false, nNetID, nAxisID, SpeedRatio, pErrCode);
}

VEXO_API int ecmSxCfg_SetSpeedRatio_FF(int nNetID, int nAxisID, double SpeedRatio, int* pErrCode) {
    // Differs from the plain setter only in the fast flag and the logged name; checks, rounding
    // and payload are the same.
    return SetSpeedRatio("ecmSxCfg_SetSpeedRatio_FF", true, nNetID, nAxisID, SpeedRatio, pErrCode);
}

// Reads with the command code of the setter but goes directly to the board instead of through the
// single-axis router.
VEXO_API double ecmSxCfg_GetSpeedRatio(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetSpeedRatio");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetSpeedRatio (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) {
        return ReturnWithText(trace, 0.0, 0, check, pErrCode, "Ret=%d, Err=%d\n");
    }
    SxFloatPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0.0f};
    int error = 0;
    SendDirect(nNetID, SxCmd::kSpeedRatio, payload, &error);
    // Widening a float to double exposes its rounding error: a stored 0.3 reads as about
    // 0.300000012. Rounding to a millionth gives the caller 0.3 again.
    return ReturnValue(trace, RoundToMillionth(payload.Value), error, pErrCode);
}

// --- Minimum acceleration and deceleration times.
VEXO_API uint8_t ecmSxCfg_SetMinAccDecTime(int nNetID, int nAxisID, double MinAccTime, double MinDecTime,
                                           double LowLimitVel, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetMinAccDecTime");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetMinAccDecTime (0x%x, %d, %g, %g, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, MinAccTime, MinDecTime, LowLimitVel,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The two times are rounded and narrowed to float, while LowLimitVel keeps full double
    // precision. All three are replaced together, so a caller changing one must supply the other
    // two. None of them is range checked here.
    return SetDirect(trace, nNetID, SxCmd::kMinAccDecTime,
                     SxMinAccDecPayload{AxisWord(nAxisID), SxCmd::kSubOpSet, 0,
                                        static_cast<float>(RoundToMillionth(MinAccTime)),
                                        static_cast<float>(RoundToMillionth(MinDecTime)), LowLimitVel},
                     pErrCode);
}

VEXO_API uint8_t ecmSxCfg_GetMinAccDecTime(int nNetID, int nAxisID, double* pMinAccTime, double* pMinDecTime,
                                           double* pLowLimitVel, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetMinAccDecTime");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetMinAccDecTime (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pMinAccTime), TraceAddr(pMinDecTime),
                     TraceAddr(pLowLimitVel), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SxMinAccDecPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0.0f, 0.0f, 0.0};
    int error = 0;
    const bool done = SendDirect(nNetID, SxCmd::kMinAccDecTime, payload, &error);
    // The times are rounded again to remove the float's error, as in ecmSxCfg_GetSpeedRatio;
    // LowLimitVel was never narrowed and is copied as it is. The outputs are written even when the
    // send failed, from a payload that started with zeros.
    if (pMinAccTime != nullptr) *pMinAccTime = RoundToMillionth(payload.MinAccTime);
    if (pMinDecTime != nullptr) *pMinDecTime = RoundToMillionth(payload.MinDecTime);
    if (pLowLimitVel != nullptr) *pLowLimitVel = payload.LowLimitVel;
    // The log reads through the caller's pointers, so this block must stay after the assignments.
    // It then shows the rounded values the caller receives, not the raw floats.
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (pMinAccTime != nullptr) _ecDlog_LogText(log, "*MinAccTime=%g  ", *pMinAccTime);
        if (pMinDecTime != nullptr) _ecDlog_LogText(log, "*MinDecTime=%g  ", *pMinDecTime);
        if (pLowLimitVel != nullptr) _ecDlog_LogText(log, "*LowLimitVel=%g  ", *pLowLimitVel);
        _ecDlog_LogText(log, "\n");
    }
    return trace.Return<uint8_t>(done ? 1 : 0, error, pErrCode);
}

// --- Jerk ratio, mode and values.
VEXO_API int ecmSxCfg_SetJerkRatio(int nNetID, int nAxisID, double JerkRatio, int* pErrCode) {
    return SetJerkRatio("ecmSxCfg_SetJerkRatio", false, nNetID, nAxisID, JerkRatio, pErrCode);
}

VEXO_API int ecmSxCfg_SetJerkRatio_FF(int nNetID, int nAxisID, double JerkRatio, int* pErrCode) {
    return SetJerkRatio("ecmSxCfg_SetJerkRatio_FF", true, nNetID, nAxisID, JerkRatio, pErrCode);
}

// Unlike the setter it does not use the router, and it has no fast variant.
VEXO_API double ecmSxCfg_GetJerkRatio(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetJerkRatio");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetJerkRatio (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) {
        return ReturnWithText(trace, 0.0, 0, check, pErrCode, "Ret=%d, Err=%d\n");
    }
    // The separate code kGetJerkRatio already says that this is a read, so both fields after the
    // axis stay 0.
    SxFloatPayload payload{AxisWord(nAxisID), 0, 0, 0.0f};
    int error = 0;
    SendDirect(nNetID, SxCmd::kGetJerkRatio, payload, &error);
    return ReturnValue(trace, RoundToMillionth(payload.Value), error, pErrCode);
}

// The mode is sent as the full 32-bit number, without a check on which modes exist; a refusal has
// to come back as the command's error.
VEXO_API uint8_t ecmSxCfg_SetJerkMode(int nNetID, int nAxisID, int32_t JerkMode, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetJerkMode");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetJerkMode (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     JerkMode, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    return SetDirect(trace, nNetID, SxCmd::kJerkMode, SxJerkModePayload{AxisWord(nAxisID), SxCmd::kSubOpSet, 0, JerkMode},
                     pErrCode);
}

VEXO_API int32_t ecmSxCfg_GetJerkMode(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_GetJerkMode");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetJerkMode (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, check, pErrCode);
    SxJerkModePayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0};
    int error = 0;
    SendDirect(nNetID, SxCmd::kJerkMode, payload, &error);
    // Returns the mode itself. Since Mode starts at 0, a failed read can look like mode 0, and the
    // error code decides which it is.
    return trace.Return(payload.Mode, error, pErrCode);
}

// The four values travel in one record and replace each other as a set. To change a single one,
// read the current four with ecmSxCfg_GetJerk first and send the other three back unchanged.
VEXO_API uint8_t ecmSxCfg_SetJerk(int nNetID, int nAxisID, double Jerk1, double Jerk2, double Jerk3, double Jerk4,
                                  int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetJerk");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetJerk (0x%x, %d, %g, %g, %g, %g, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Jerk1, Jerk2, Jerk3, Jerk4, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    return SetDirect(trace, nNetID, SxCmd::kJerks,
                     SxJerksPayload{AxisWord(nAxisID), SxCmd::kSubOpSet, 0, {Jerk1, Jerk2, Jerk3, Jerk4}}, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_GetJerk(int nNetID, int nAxisID, double* pJerk1, double* pJerk2, double* pJerk3,
                                  double* pJerk4, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetJerk");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetJerk (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pJerk1), TraceAddr(pJerk2), TraceAddr(pJerk3),
                     TraceAddr(pJerk4), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The empty braces zero the four values, so nothing undefined is copied out if the command
    // stores no answer.
    SxJerksPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, {}};
    int error = 0;
    const bool done = SendDirect(nNetID, SxCmd::kJerks, payload, &error);
    // The order of this list ties each pointer to its index in payload.Jerk: pJerk3 receives
    // Jerk[2]. It must match the order in which ecmSxCfg_SetJerk fills the record.
    double* const outputs[] = {pJerk1, pJerk2, pJerk3, pJerk4};
    for (int i = 0; i < 4; ++i) {
        // A null pointer skips just that value, so a caller can ask for any subset. The copy does
        // not depend on done.
        if (outputs[i] != nullptr) *outputs[i] = payload.Jerk[i];
    }
    return trace.Return<uint8_t>(done ? 1 : 0, error, pErrCode);
}

// --- Secondary acceleration and deceleration.
VEXO_API uint8_t ecmSxCfg_SetSecondaryAcc(int nNetID, int nAxisID, int nMode, double Value1, double Value2,
                                          int* pErrCode) {
    // The command code and the name must be changed together: the code selects the setting on the
    // board, the name is just what the log shows.
    return SetSecondary("ecmSxCfg_SetSecondaryAcc", SxCmd::kSecondaryAcc, nNetID, nAxisID, nMode, Value1, Value2,
                        pErrCode);
}

VEXO_API uint8_t ecmSxCfg_GetSecondaryAcc(int nNetID, int nAxisID, uint8_t* pMode, double* pValue1, double* pValue2,
                                          int* pErrCode) {
    return GetSecondary("ecmSxCfg_GetSecondaryAcc", SxCmd::kSecondaryAcc, nNetID, nAxisID, pMode, pValue1, pValue2,
                        pErrCode);
}

VEXO_API uint8_t ecmSxCfg_SetSecondaryDec(int nNetID, int nAxisID, int nMode, double Value1, double Value2,
                                          int* pErrCode) {
    return SetSecondary("ecmSxCfg_SetSecondaryDec", SxCmd::kSecondaryDec, nNetID, nAxisID, nMode, Value1, Value2,
                        pErrCode);
}

VEXO_API uint8_t ecmSxCfg_GetSecondaryDec(int nNetID, int nAxisID, uint8_t* pMode, double* pValue1, double* pValue2,
                                          int* pErrCode) {
    // Must use the same code as ecmSxCfg_SetSecondaryDec, since one code serves both directions
    // and the sub-operation tells them apart.
    return GetSecondary("ecmSxCfg_GetSecondaryDec", SxCmd::kSecondaryDec, nNetID, nAxisID, pMode, pValue1, pValue2,
                        pErrCode);
}

// --- Velocity correction ratio and RDP offset.
VEXO_API uint8_t ecmSxCfg_SetVelCorrRatio(int nNetID, int nAxisID, double Ratio, int* pErrCode) {
    // Despite being a ratio, this value skips the rounding and the float narrowing of the speed
    // and jerk ratios, so the getter has nothing to round back.
    return SetByteAxisDouble("ecmSxCfg_SetVelCorrRatio", SxCmd::kVelCorrRatio, nNetID, nAxisID, Ratio, pErrCode);
}

VEXO_API double ecmSxCfg_GetVelCorrRatio(int nNetID, int nAxisID, int* pErrCode) {
    return GetByteAxisDouble("ecmSxCfg_GetVelCorrRatio", SxCmd::kVelCorrRatio, nNetID, nAxisID, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_SetRdpOffset(int nNetID, int nAxisID, double Offset, int* pErrCode) {
    return SetByteAxisDouble("ecmSxCfg_SetRdpOffset", SxCmd::kRdpOffset, nNetID, nAxisID, Offset, pErrCode);
}

VEXO_API double ecmSxCfg_GetRdpOffset(int nNetID, int nAxisID, int* pErrCode) {
    // An offset of 0 is a possible setting as well as the result of a refused call, so the caller
    // should pass pErrCode to distinguish them.
    return GetByteAxisDouble("ecmSxCfg_GetRdpOffset", SxCmd::kRdpOffset, nNetID, nAxisID, pErrCode);
}
