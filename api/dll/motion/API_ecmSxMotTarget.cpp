// Drive targets of single axes: target torque and target velocity (board
// commands 790, 791; a board that does not serve them for the axis's drive
// answers -21150 and the drive's own object is written or read instead),
// and the velocity move.

#include <cmath>
#include <cstdint>
#include <limits>

#include "ApiCallFrame.h"
#include "DriveObjectFallback.h"
#include "DspCmdSender.h"
#include "SxAxisCmdRouter.h"
#include "SxAxisStatus.h"
#include "SxAxisTrace.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "SxPayload.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Cuts the axis to 16 bits with no range check of its own: 65537 would come out as 1. The exports
// below run SxPrecheckCode before they build a payload with it.
std::uint16_t AxisWord(int axis) { return static_cast<std::uint16_t>(axis); }


// Shared body of the two velocity-move exports. The name goes into the trace so that each export
// is logged under its own name, and fast picks the _FF sender and leaves out the busy mark. The
// result is the index the sender returned, or 0 when the move is refused before sending.
int VMoveStart(const char* name, bool fast, int net, int axis, int direction, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, direction,
                     TraceAddr(err));
    if (const int code = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, code, err);
    // A busy axis is refused before anything is sent, on the fast path too. The null pointer drops
    // the motion state, which this function has no use for.
    if (_ecmSxSt_IsBusy(net, axis, nullptr)) return trace.ReturnEarly(0, ecErr_AxisBusy, err);
    // Traced before the send so that the log holds the state the move started from; afterwards it
    // could already show the new move.
    _ecmSx_TraceAxisState(trace.Log(), "Before Move", net, axis);
    // The direction goes out as the caller gave it, with no range check here.
    SxAxisIntPayload payload{axis, direction};
    int error = 0;
    const std::int32_t index =
        fast ? _ecGn_SendDspCmd_FF(net, SxCmd::kAxisTarget, SxCmd::kVMove, sizeof payload, &payload, &error)
             : _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kVMove, sizeof payload, &payload, &error);
    // The mark must follow a successful send: set earlier, it would leave an axis marked busy for
    // a move that was refused. It reports into the same error, so the caller can get a command
    // index together with an error from this step.
    if (!fast && error == 0) _ecmSxSt_SetMoveCmdBusy(net, axis, &error);
    return trace.Return(index, error, err);
}

}  // namespace

// Returns 1 when the board, or the drive's object in its place, took the torque, and 0 with the
// reason in the error otherwise.
VEXO_API uint8_t ecmSxMot_SetTargTorq(int nNetID, int nAxisID, int nTorque, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxMot_SetTargTorq");
    _ecDlog_LogEnter(trace.Log(), "ecmSxMot_SetTargTorq (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, nTorque, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The board and the drive take 16 bits: a torque beyond them is refused, never wrapped.
    if (nTorque < std::numeric_limits<std::int16_t>::min() || nTorque > std::numeric_limits<std::int16_t>::max())
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // After the range test the cast keeps the value: 32767 passes, while 32768 has been refused
    // instead of turning into -32768. The fallback write takes this variable's address and its
    // two-byte size, so its type has to stay 16 bits wide.
    const auto torque = static_cast<std::int16_t>(nTorque);
    SxTargTorqPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, 0, torque};
    int error = 0;
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kTargTorq, sizeof payload, &payload, &error);
    // The refused command's answer came back over the payload: the caller's torque goes to the object.
    if (error == ecErr_BoardNotServed) {
        // The write reports into the same error variable, so the result below speaks for the
        // fallback and no longer for the refused command.
        _ecmSx_WriteDriveObject(nNetID, nAxisID, kDriveObjTargetTorque, &torque, sizeof torque, &error);
    }
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Reads through the same command code as the set; the sub-operation tells the two apart, and the
// answer arrives in the payload that was sent.
VEXO_API int ecmSxMot_GetTargTorq(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxMot_GetTargTorq");
    _ecDlog_LogEnter(trace.Log(), "ecmSxMot_GetTargTorq (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    SxTargTorqPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0};
    int error = 0;
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kTargTorq, sizeof payload, &payload, &error);
    if (error == ecErr_BoardNotServed) {
        // The refused command's answer may have overwritten the field, so it is cleared; an object
        // read that delivers nothing then yields 0 instead of a leftover.
        payload.Torque = 0;
        _ecmSx_ReadDriveObject(nNetID, nAxisID, kDriveObjTargetTorque, &payload.Torque, sizeof payload.Torque, &error);
    }
    // Widening the signed 16-bit field keeps the sign, so -300 comes back as -300 and not as
    // 65236.
    return trace.Return(static_cast<int>(payload.Torque), error, pErrCode);
}

// The board receives the velocity as a double with its fraction, the drive's object as a whole
// number, so the same call can set slightly different targets on the two paths.
VEXO_API uint8_t ecmSxMot_SetTargVel(int nNetID, int nAxisID, double Velocity, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxMot_SetTargVel");
    _ecDlog_LogEnter(trace.Log(), "ecmSxMot_SetTargVel (0x%x, %d, %f, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Velocity, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The drive's object takes whole 32-bit values: a velocity it cannot
    // hold is refused on either path.
    if (!FitsInt32(Velocity)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    SxTargVelPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, 0, Velocity};
    int error = 0;
    _ecmSx_SendAxisCmd(nNetID, nAxisID, false, SxCmd::kTargVel, sizeof payload, &payload, &error);
    if (error == ecErr_BoardNotServed) {
        // 1500.75 is written as 1500 and -1500.75 as -1500. The FitsInt32 test above has to come
        // first, because converting a double outside the integer's range is undefined in C++.
        const auto velocity = static_cast<std::int32_t>(Velocity);  // cut toward zero
        _ecmSx_WriteDriveObject(nNetID, nAxisID, kDriveObjTargetVelocity, &velocity, sizeof velocity, &error);
    }
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API double ecmSxMot_GetTargVel(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxMot_GetTargVel");
    _ecDlog_LogEnter(trace.Log(), "ecmSxMot_GetTargVel (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) {
        return ReturnWithText(trace, 0.0, 0, code, pErrCode, "Ret=%d, Err=%d\n");
    }
    SxTargVelPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0.0};
    int error = 0;
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kTargVel, sizeof payload, &payload, &error);
    double velocity = payload.Velocity;
    if (error == ecErr_BoardNotServed) {
        // The object holds a 32-bit integer while the payload field is a double, so the read needs
        // its own variable: four integer bytes placed in the double would not give the number.
        // Starting at 0 makes a read that delivers nothing return 0.0.
        std::int32_t object = 0;
        _ecmSx_ReadDriveObject(nNetID, nAxisID, kDriveObjTargetVelocity, &object, sizeof object, &error);
        velocity = object;
    }
    // The trace text prints integers, so the log gets the value through TraceInt while the caller
    // receives the full double.
    return ReturnWithText(trace, velocity, TraceInt(velocity), error, pErrCode, "Ret=%d, Err=%d\n\n");
}

// Normal start: after a successful send the axis is also marked busy for the move command.
VEXO_API int ecmSxMot_VMoveStart(int nNetID, int nAxisID, int nDir, int* pErrCode) {
    return VMoveStart("ecmSxMot_VMoveStart", false, nNetID, nAxisID, nDir, pErrCode);
}

// Fast start with the same precheck and busy test, but without the busy mark after the send.
VEXO_API int ecmSxMot_VMoveStart_FF(int nNetID, int nAxisID, int nDir, int* pErrCode) {
    return VMoveStart("ecmSxMot_VMoveStart_FF", true, nNetID, nAxisID, nDir, pErrCode);
}
