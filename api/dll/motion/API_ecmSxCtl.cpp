// Servo control of single axes: servo on and off, the alarm-reset output,
// the drive's alarm reset; and the servo state from the status record.
// These commands go to the board at once, also for an axis under list
// motion, and also while the axis moves.

#include <cstdint>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "EcmAxisStatus.h"
#include "SxAxisStatus.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "SxPayload.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// One plain command after the frame: the command index, or 0 with the error.
template <class Payload>
int SendPlain(CApiCallFrame& trace, int net, bool fast, std::uint16_t code, Payload payload, std::uint16_t timeoutMs,
              int* err) {
    int error = 0;
    // The payload is this function's own copy, because the sender may write the board's answer
    // into the buffer while SetSvon and SetAlmRst hold theirs as const. Its type alone fixes the
    // length sent, so a changed type changes the command on the wire.
    const std::int32_t index =
        fast ? _ecGn_SendDspCmd_FF(net, SxCmd::kAxisTarget, code, sizeof payload, &payload, &error, timeoutMs)
             : _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, code, sizeof payload, &payload, &error, timeoutMs);
    return trace.Return(index, error, err);
}

// Both servo exports end here; fast picks the sender and, unlike for the two alarm commands, also
// the timeout. The name goes to the trace and the log, so each export must pass its own.
int SetSvon(const char* name, bool fast, int net, int axis, int on, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, on,
                     TraceAddr(err));
    if (const int code = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, code, err);
    // The axis travels as 16 bits here but as 8 bits in SetAlmRst, so the two payload types cannot
    // be swapped. Only the low byte of on is sent: 0x101 goes out as 1.
    const SxSvonPayload payload{static_cast<std::uint16_t>(axis), static_cast<std::uint8_t>(on), 0};
    return SendPlain(trace, net, fast, SxCmd::kSetSvon, payload,
                     fast ? SxCmd::kSvonFastTimeoutMs : SxCmd::kSvonTimeoutMs, err);
}

// Sets the output to the level given in value and leaves it there as far as this call goes;
// ResetAlm sends a different command that carries no level.
int SetAlmRst(const char* name, bool fast, int net, int axis, int value, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, value,
                     TraceAddr(err));
    // The check has to come before the payload is built, since the casts below cut the axis to one
    // byte and would hide a number that is too large.
    if (const int code = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, code, err);
    const SxByteAxisPayload payload{static_cast<std::uint8_t>(axis), static_cast<std::uint8_t>(value)};
    return SendPlain(trace, net, fast, SxCmd::kSetAlmRst, payload, kDspDefaultTimeoutMs, err);
}

int ResetAlm(const char* name, bool fast, int net, int axis, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, TraceAddr(err));
    if (const int code = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, code, err);
    // The payload is the bare axis number as a 32-bit integer, four bytes, not the two-byte axis
    // and value pair of SetAlmRst.
    return SendPlain(trace, net, fast, SxCmd::kResetAlm, std::int32_t{axis}, kDspDefaultTimeoutMs, err);
}

}  // namespace

VEXO_API int ecmSxCtl_SetSvon(int nNetID, int nAxisID, int nOnOff, int* pErrCode) {
    return SetSvon("ecmSxCtl_SetSvon", false, nNetID, nAxisID, nOnOff, pErrCode);
}

VEXO_API int ecmSxCtl_SetSvon_FF(int nNetID, int nAxisID, int nOnOff, int* pErrCode) {
    return SetSvon("ecmSxCtl_SetSvon_FF", true, nNetID, nAxisID, nOnOff, pErrCode);
}

VEXO_API uint8_t ecmSxCtl_GetSvon(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCtl_GetSvon");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCtl_GetSvon (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    // A refused call returns 0, the same value as servo off, so only the error code tells the two
    // apart.
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    const std::uint16_t flags = _ecmSxSt_GetFlags(nNetID, nAxisID, &error);
    // The comparison turns the masked bit into 1 or 0 before the narrowing to 8 bits; casting the
    // 16-bit masked value directly would lose a bit above bit 7.
    return trace.Return<uint8_t>((flags & AxisSts::kFlgServoOn) != 0 ? 1 : 0, error, pErrCode);
}

VEXO_API int ecmSxCtl_SetAlmRst(int nNetID, int nAxisID, int nValue, int* pErrCode) {
    return SetAlmRst("ecmSxCtl_SetAlmRst", false, nNetID, nAxisID, nValue, pErrCode);
}

VEXO_API int ecmSxCtl_SetAlmRst_FF(int nNetID, int nAxisID, int nValue, int* pErrCode) {
    return SetAlmRst("ecmSxCtl_SetAlmRst_FF", true, nNetID, nAxisID, nValue, pErrCode);
}

VEXO_API int ecmSxCtl_ResetAlm(int nNetID, int nAxisID, int* pErrCode) {
    return ResetAlm("ecmSxCtl_ResetAlm", false, nNetID, nAxisID, pErrCode);
}

VEXO_API int ecmSxCtl_ResetAlm_FF(int nNetID, int nAxisID, int* pErrCode) {
    return ResetAlm("ecmSxCtl_ResetAlm_FF", true, nNetID, nAxisID, pErrCode);
}
