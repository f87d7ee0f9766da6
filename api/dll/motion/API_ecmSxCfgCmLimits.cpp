// The limits a drive applies in its velocity and torque control modes (the
// torque limit in velocity control, the speed and profile speed limits in
// torque control) and the multi-step torque sequence. The limits go through
// the single-axis router; a board that does not serve them for the axis's
// drive (-21150) leaves them to the drive's objects 0x6072, 0x6080 and
// 0x607F (the last in counts).

#include <cstdint>
#include <cstring>

#include "ApiCallFrame.h"
#include "AxisUnits.h"
#include "DriveObjectFallback.h"
#include "DspCmdSender.h"
#include "SxAxisCmdRouter.h"
#include "SxCmdCodes.h"
#include "SxDirectCmd.h"
#include "SxExportFrame.h"
#include "SxSettingCmdCodes.h"
#include "SxSettingPayload.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// The payloads of this file hold the axis in one byte. The cast drops the higher bits, 256 would
// become 0, so it belongs after the precheck of the full number.
std::uint8_t AxisByte(int axis) { return static_cast<std::uint8_t>(axis); }

// The setting through the router; on -21150 `fallback(&error)` writes the
// drive's object. 1 when the final error is 0.
template <class Value, class Fallback>
uint8_t SetLimit(CApiCallFrame& trace, std::uint16_t code, int net, int axis, Value value, int* err, Fallback fallback) {
    // The setters leave the precheck to this function. The getters run it themselves, because
    // GetLimit has no trace frame to return through.
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, check, err);
    // Value sets the width of the limit field and with it the length sent, so the type the caller
    // passes must be the one the command expects. The empty braces zero the field in between.
    SxCmLimitPayload<Value> payload{AxisByte(axis), SxCmd::kSubOpSet, {}, value};
    int error = 0;
    _ecmSx_SendAxisCmd(net, axis, false, code, sizeof payload, &payload, &error);
    // Other errors are final and leave the drive untouched. The fallback gets the same error
    // variable, so the outcome of the drive write takes the place of -21150 and decides the return
    // value.
    if (error == ecErr_BoardNotServed) fallback(&error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, err);
}

// The setting read from the board, or on -21150 by `fallback(value, &error)` from the drive.
template <class Value, class Fallback>
bool GetLimit(int net, int axis, std::uint16_t code, Value& limit, int* error, Fallback fallback) {
    // Reading goes straight to the axis with SendAxisDirect, while SetLimit sends through the
    // router; the fallback condition is the same for both.
    SxCmLimitPayload<Value> payload{AxisByte(axis), SxCmd::kSubOpGet, {}, Value{}};
    *error = SendAxisDirect(net, code, payload);
    if (*error == ecErr_BoardNotServed) {
        // The fallback writes an aligned value: the payload's field is packed.
        Value fromDrive{};
        // Starts from a zero value, so a drive read that fails without writing leaves the limit at
        // 0.
        fallback(fromDrive, error);
        limit = fromDrive;
    } else {
        // Assigned after other errors too, so the limit is set on both paths. The exports return
        // it along with the error code and ignore this function's own result.
        limit = payload.Limit;
    }
    return *error == 0;
}

}  // namespace

VEXO_API uint8_t ecmSxCfg_SetMaxTorqOfCV(int nNetID, int nAxisID, uint16_t MaxTorq, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetMaxTorqOfCV");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetMaxTorqOfCV (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, MaxTorq, TraceAddr(pErrCode));
    // MaxTorq makes Value a 16-bit type, so the board payload and the drive object both get two
    // bytes. Capturing by reference is fine because SetLimit calls the fallback before it returns.
    return SetLimit(trace, SxCmd::kMaxTorqOfCV, nNetID, nAxisID, MaxTorq, pErrCode, [&](int* error) {
        _ecmSx_WriteDriveObject(nNetID, nAxisID, kDriveObjMaxTorque, &MaxTorq, sizeof MaxTorq, error);
    });
}

VEXO_API uint16_t ecmSxCfg_GetMaxTorqOfCV(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetMaxTorqOfCV");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetMaxTorqOfCV (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    // Checked here rather than in GetLimit, and before the first command is sent.
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint16_t>(0, check, pErrCode);
    std::uint16_t limit = 0;
    int error = 0;
    // The fallback reads into GetLimit's own aligned variable, not into `limit`, which is assigned
    // only afterwards.
    GetLimit(nNetID, nAxisID, SxCmd::kMaxTorqOfCV, limit, &error, [&](std::uint16_t& value, int* err) {
        _ecmSx_ReadDriveObject(nNetID, nAxisID, kDriveObjMaxTorque, &value, sizeof value, err);
    });
    return trace.Return(limit, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_SetMaxSpdOfCT(int nNetID, int nAxisID, int MaxSpd, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetMaxSpdOfCT");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetMaxSpdOfCT (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, MaxSpd, TraceAddr(pErrCode));
    // Fixes the type at 32 bits for the template argument and for the size of the drive object
    // alike.
    const std::int32_t speed = MaxSpd;
    return SetLimit(trace, SxCmd::kMaxSpdOfCT, nNetID, nAxisID, speed, pErrCode, [&](int* error) {
        _ecmSx_WriteDriveObject(nNetID, nAxisID, kDriveObjMaxMotorSpeed, &speed, sizeof speed, error);
    });
}

VEXO_API int ecmSxCfg_GetMaxSpdOfCT(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetMaxSpdOfCT");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetMaxSpdOfCT (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, check, pErrCode);
    std::int32_t limit = 0;
    int error = 0;
    // A signed 32-bit value on both paths, matching what ecmSxCfg_SetMaxSpdOfCT sends. No
    // conversion to or from counts takes place for this limit.
    GetLimit(nNetID, nAxisID, SxCmd::kMaxSpdOfCT, limit, &error, [&](std::int32_t& value, int* err) {
        _ecmSx_ReadDriveObject(nNetID, nAxisID, kDriveObjMaxMotorSpeed, &value, sizeof value, err);
    });
    return trace.Return(limit, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_SetMaxProfSpdOfCT(int nNetID, int nAxisID, double MaxSpd, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetMaxProfSpdOfCT");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetMaxProfSpdOfCT (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, MaxSpd, TraceAddr(pErrCode));
    // The board receives the speed as the caller's double. Only the drive's object is in counts,
    // so the conversion sits inside the fallback and is skipped when the board serves the setting.
    return SetLimit(trace, SxCmd::kMaxProfSpdOfCT, nNetID, nAxisID, MaxSpd, pErrCode, [&](int* error) {
        // In whole counts, saturated.
        const std::int32_t counts =
            SaturatedWholeCount(_ecmSx_SpeedToCnt(nNetID, static_cast<std::uint16_t>(nAxisID), MaxSpd));
        _ecmSx_WriteDriveObject(nNetID, nAxisID, kDriveObjMaxProfileVelocity, &counts, sizeof counts, error);
    });
}

VEXO_API double ecmSxCfg_GetMaxProfSpdOfCT(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetMaxProfSpdOfCT");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetMaxProfSpdOfCT (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) {
        // The result is a double while the log text prints integers, so the value to return and
        // the value to log are passed separately.
        return ReturnWithText(trace, 0.0, 0, check, pErrCode, "Ret=%d, Err=%d\n");
    }
    double limit = 0.0;
    int error = 0;
    GetLimit(nNetID, nAxisID, SxCmd::kMaxProfSpdOfCT, limit, &error, [&](double& value, int* err) {
        // The drive answers in counts, so they are read into a variable of their own and converted
        // afterwards. If the read fails, the conversion still runs, on 0 counts when nothing was
        // written, and the error is reported beside it.
        std::uint32_t counts = 0;
        _ecmSx_ReadDriveObject(nNetID, nAxisID, kDriveObjMaxProfileVelocity, &counts, sizeof counts, err);
        value = _ecmSx_CntToSpeed(nNetID, static_cast<std::uint16_t>(nAxisID), counts);
    });
    return ReturnWithText(trace, limit, TraceInt(limit), error, pErrCode, "Ret=%d, Err=%d\n\n");
}

// --- Multi-step torque.
VEXO_API uint8_t ecmSxMulTorq1_Start(int nNetID, int nAxisID, int16_t Torque, const TEcmMulTorqItem* pNextTorqList,
                                     uint16_t NumSteps, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxMulTorq1_Start");
    _ecDlog_LogEnter(trace.Log(), "ecmSxMulTorq1_Start (0x%x, %d, %d, 0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Torque, TraceAddr(pNextTorqList), NumSteps, TraceAddr(pErrCode));
    // The list is read only as far as a count the board takes reaches.
    const bool listUsable = NumSteps <= kMaxMulTorqSteps && (NumSteps == 0 || pNextTorqList != nullptr);
    // The steps are logged before the precheck so that a refused call shows its input too, which
    // is why the list has to be judged first. No steps with a null list is usable; three steps
    // with a null list are not.
    if (listUsable) {
        for (int n = 0; n < NumSteps; ++n) {
            const TEcmMulTorqItem& item = pNextTorqList[n];
            _ecDlog_LogParam(trace.Log(),
                             n == 0 ? "[in] NextTorqList[%d] = {TorqVal=%d, RefAxis=%d, RefCmpMode=%d, RefPos=%g}\n"
                                    : "     NextTorqList[%d] = {TorqVal=%d, RefAxis=%d, RefCmpMode=%d, RefPos=%g}\n",
                             n, item.TorqVal, item.RefAxis, item.RefCmpMode, item.RefPos);
        }
    }
    // A bad network or axis is reported ahead of a bad list, even though the list was judged
    // earlier.
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    if (!listUsable) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // Zeroed because the structure is sent at full size whatever the count; steps beyond NumSteps
    // go out as zeros.
    SxMulTorqPayload payload{};
    payload.Axis = AxisByte(nAxisID);
    // The count has been held to kMaxMulTorqSteps by the list check, which also bounds the index
    // into Steps below.
    payload.NumSteps = static_cast<std::uint8_t>(NumSteps);
    payload.Torque = Torque;
    for (int n = 0; n < NumSteps; ++n) {
        const TEcmMulTorqItem& item = pNextTorqList[n];
        // A step's reference axis must be valid on the same network as the moved axis. The payload
        // is sent only after the loop, so a bad axis in the last of three steps means that nothing
        // has started.
        if (!_ecmSx_IsValidAxis(nNetID, item.RefAxis, nullptr)) return trace.ReturnEarly<uint8_t>(0, ecErr_BadAxis, pErrCode);
        payload.Steps[n] = {item.TorqVal, item.RefAxis, static_cast<std::uint16_t>(item.RefCmpMode), item.RefPos};
    }
    // The first torque and the steps go out in a single command, so the board has the complete
    // sequence when it starts.
    const int error = SendAxisDirect(nNetID, SxCmd::kMulTorqStart, payload);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmSxMulTorq1_Stop(int nNetID, int nAxisID, int16_t Torque, uint8_t StopOption, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxMulTorq1_Stop");
    _ecDlog_LogEnter(trace.Log(), "ecmSxMulTorq1_Stop (0x%x, %d, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Torque, StopOption, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The payload has the option before the torque, the reverse of the parameter order. Both are
    // passed on as given, without a range check.
    SxMulTorqStopPayload payload{AxisByte(nAxisID), StopOption, Torque};
    const int error = SendAxisDirect(nNetID, SxCmd::kMulTorqStop, payload);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}
