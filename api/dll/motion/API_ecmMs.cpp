// Master-slave coupling (ecmMsCfg_, ecmMsCtl_, ecmMsSt_): a slave axis's
// master and position ratio, its torque-follow mode, starting, stopping
// and synchronising its following, and whether it follows (motion state 13
// in its status record).

#include <cmath>
#include <cstdint>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "SafetyPayload.h"
#include "SxAxisStatus.h"
#include "SxExportFrame.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Reading and writing the torque-follow mode use the same command code; this byte in the payload
// tells the board which one is wanted. The ratio settings have separate codes instead and do not
// use it.
constexpr std::uint8_t kOpSet = 0;
constexpr std::uint8_t kOpGet = 1;
// Smallest magnitude accepted for a position ratio. The sign is free: -0.5 passes, while 0 and
// 1e-8 are refused.
constexpr double kMinRatio = 1e-7;
constexpr int kMotStateFollowing = 13;

// The payload is taken by non-const reference because the answer comes back in the same structure,
// which the getters read afterwards. Its size is sent as the command length, so the payload type
// fixes the layout on the wire. The callers here ignore the return value and go by the error
// alone.
template <class Payload>
int Send(int net, std::uint16_t code, Payload& payload, int* error) {
    return _ecGn_SendDspCmd(net, SafetyCmd::kTarget, code, sizeof payload, &payload, error);
}

// Start (352) or stop (353) of the slave's following.
int SlvControl(const char* name, std::uint16_t code, int net, int axis, int* err) {
    // The name serves both as the frame's name and as the text of the log line, which lets
    // starting and stopping share this body.
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, TraceAddr(err));
    if (const int precheck = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, precheck, err);
    // The payload is just the axis number as a 32-bit word. It needs a variable of its own, since
    // Send takes the size and the address from it.
    std::int32_t slave = axis;
    int error = 0;
    Send(net, code, slave, &error);
    return trace.Return(error == 0 ? 1 : 0, error, err);
}

}  // namespace

VEXO_API int ecmMsCfg_SetSlvEnv(int nNetID, int nSlvAxisID, int MasterAxis, double PosRatio, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMsCfg_SetSlvEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmMsCfg_SetSlvEnv (0x%x, %d, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID),
                     nSlvAxisID, MasterAxis, PosRatio, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nSlvAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // The master is checked against the slave's network, so both axes must belong to the same one.
    // A bad slave is reported before a bad master.
    if (const int code = SxPrecheckCode(nNetID, MasterAxis)) return trace.ReturnEarly(0, code, pErrCode);
    // A NaN ratio is no ratio either.
    if (!(std::fabs(PosRatio) >= kMinRatio)) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    // The ratio is cut to single precision for the board: 0.1 goes out as about 0.1000000015. A
    // caller comparing a ratio it set with one it reads back should allow for that rounding.
    MsSlvEnvPayload payload{nSlvAxisID, MasterAxis, static_cast<float>(PosRatio)};
    int error = 0;
    Send(nNetID, SafetyCmd::kMsSetSlvEnv, payload, &error);
    return trace.Return(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API int ecmMsCfg_GetSlvEnv(int nNetID, int nSlvAxisID, int* pMasterAxis, double* pPosRatio, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmMsCfg_GetSlvEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmMsCfg_GetSlvEnv (0x%x, %d, 0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nSlvAxisID, TraceAddr(pMasterAxis), TraceAddr(pPosRatio), TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nSlvAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // Only the slave number matters in the request; the master and the ratio are zero until the
    // answer replaces them.
    MsSlvEnvPayload payload{nSlvAxisID, 0, 0.0f};
    int error = 0;
    Send(nNetID, SafetyCmd::kMsGetSlvEnv, payload, &error);
    // A failed command leaves the caller's values as they were.
    if (error != 0) return trace.Return(0, error, pErrCode);
    const double ratio = payload.PosRatio;
    // Either pointer may be null, and the other value is still delivered.
    if (pMasterAxis != nullptr) *pMasterAxis = payload.MasterAxis;
    if (pPosRatio != nullptr) *pPosRatio = ratio;
    // The output values are logged only when the frame has a log, and only those the caller asked
    // for.
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (pMasterAxis != nullptr) _ecDlog_LogText(log, "MasterAxis=%d  ", payload.MasterAxis);
        if (pPosRatio != nullptr) _ecDlog_LogText(log, "PosRatio=%g  ", ratio);
    }
    return trace.Return(1, error, pErrCode);
}

VEXO_API int ecmMsCfg_SetTorqFollowMode(int nNetID, int nSlvAxisID, uint8_t Mode, int Value, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMsCfg_SetTorqFollowMode");
    _ecDlog_LogEnter(trace.Log(), "ecmMsCfg_SetTorqFollowMode (0x%x, %d, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nSlvAxisID, Mode, Value, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nSlvAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // This payload carries the axis as a 16-bit word, whereas the ratio, start and stop commands
    // carry it at full width. Mode and Value are passed on as given, without a range check.
    MsTorqFollowPayload payload{static_cast<std::uint16_t>(nSlvAxisID), kOpSet, Mode, Value};
    int error = 0;
    Send(nNetID, SafetyCmd::kMsTorqFollow, payload, &error);
    return trace.Return(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API int ecmMsCfg_GetTorqFollowMode(int nNetID, int nSlvAxisID, uint8_t* pMode, int* pValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmMsCfg_GetTorqFollowMode");
    _ecDlog_LogEnter(trace.Log(), "ecmMsCfg_GetTorqFollowMode (0x%x, %d, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nSlvAxisID, TraceAddr(pMode), TraceAddr(pValue),
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nSlvAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // The mode and value fields are placeholders for the answer. The set operation uses the same
    // command, so sending kOpSet here would write mode 0 and value 0 instead of reading.
    MsTorqFollowPayload payload{static_cast<std::uint16_t>(nSlvAxisID), kOpGet, 0, 0};
    int error = 0;
    Send(nNetID, SafetyCmd::kMsTorqFollow, payload, &error);
    // Returning before the assignments keeps the caller's mode and value unchanged after a
    // failure.
    if (error != 0) return trace.Return(0, error, pErrCode);
    if (pMode != nullptr) *pMode = payload.Mode;
    if (pValue != nullptr) *pValue = payload.Value;
    return trace.Return(1, error, pErrCode);
}

VEXO_API int ecmMsCtl_StartSlv(int nNetID, int nSlvAxisID, int* pErrCode) {
    // The precheck, the log entry and the error handling are all in SlvControl; this export adds
    // only its name and command code.
    return SlvControl("ecmMsCtl_StartSlv", SafetyCmd::kMsStartSlv, nNetID, nSlvAxisID, pErrCode);
}

VEXO_API int ecmMsCtl_StopSlv(int nNetID, int nSlvAxisID, int* pErrCode) {
    return SlvControl("ecmMsCtl_StopSlv", SafetyCmd::kMsStopSlv, nNetID, nSlvAxisID, pErrCode);
}

VEXO_API int ecmMsCtl_SynchSlv(int nNetID, int nSlvAxisID, double Value, uint8_t Option, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmMsCtl_SynchSlv");
    _ecDlog_LogEnter(trace.Log(), "ecmMsCtl_SynchSlv (0x%x, %d, %g, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nSlvAxisID, Value, Option, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nSlvAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // The value goes out without the cast to float that the position ratio gets.
    MsSynchPayload payload{nSlvAxisID, Value};
    int error = 0;
    Send(nNetID, SafetyCmd::kMsSynchSlv, payload, &error);
    return trace.Return(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmMsSt_IsSlvStarted(int nNetID, int nSlvAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmMsSt_IsSlvStarted");
    _ecDlog_LogEnter(trace.Log(), "ecmMsSt_IsSlvStarted (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nSlvAxisID, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nSlvAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Answered from the axis's motion state, with no master-slave command sent. Only the precheck
    // can yield an error code in this export; after it the answer is 1 for state 13 and 0 for any
    // other state.
    const bool following = _ecmSxSt_GetMotState(nNetID, nSlvAxisID, nullptr) == kMotStateFollowing;
    return trace.Return<uint8_t>(following ? 1 : 0, 0, pErrCode);
}
