// Collision avoidance (ecmCollA_): the sixteen axis pairs a network's board
// watches, their set-up, enable and stop modes. The board evaluates the
// pairs; these exports only configure and read them.

#include <cstdint>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "ExportPrecheck.h"
#include "IndexChecks.h"
#include "SafetyPayload.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// The first byte of each payload tells the board whether to store or to report, so one command
// code serves both the setter and the getter.
constexpr std::uint8_t kOpSet = 0;
constexpr std::uint8_t kOpGet = 1;
// Pairs run from 0 to 15, so the payloads can narrow a checked index to a byte without loss.
constexpr std::uint16_t kPairs = 16;

// The frame's network checks, then the pair index (its low 16 bits).
int PairPrecheckCode(int net, int pair) {
    // The network comes first, so a call with both a bad network and a bad pair reports the
    // network's error.
    if (const int code = NetPrecheckCode(net)) return code;
    return static_cast<std::uint16_t>(pair) < kPairs ? ecErr_None : ecErr_OutOfRange;
}

// The range test has to precede the cast: 65536 would otherwise be cut to 0 and looked up as axis
// 0. It also keeps the axis within the payload's byte. The lookup's own error is dropped, because
// the caller reports ecErr_BadAxis for either reason.
bool IsConfiguredAxis(int net, int axis) {
    return axis >= 0 && axis < 64 && _ecmSx_IsValidAxis(net, static_cast<std::uint16_t>(axis), nullptr);
}

// Sends one payload struct and, for a get, receives the answer in the same object, hence the
// non-const reference. The length comes from the type, so the argument has to be the struct
// itself, not a pointer to it. The exports ignore the returned value and judge by the error.
template <class Payload>
int Send(int net, std::uint16_t code, Payload& payload, int* error) {
    return _ecGn_SendDspCmd(net, SafetyCmd::kTarget, code, sizeof payload, &payload, error);
}

}  // namespace

// Returns 1 when the command ended without error, otherwise 0. The axes, both selectors and the
// limit travel in one command, so changing Limit alone means repeating the others.
VEXO_API int ecmCollA_SetEnv(int nNetID, uint16_t Pair, int MasterAxis, int SlvAxis, uint8_t SubOrAdd,
                             uint8_t LessOrGreater, double Limit, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmCollA_SetEnv");
    // Logged ahead of the checks, so that a refused call still shows its arguments.
    _ecDlog_LogEnter(trace.Log(), "ecmCollA_SetEnv (0x%x, %d, %d, %d, %d, %d, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), Pair, MasterAxis, SlvAxis, SubOrAdd, LessOrGreater, Limit,
                     TraceAddr(pErrCode));
    if (const int code = PairPrecheckCode(nNetID, Pair)) return trace.ReturnEarly(0, code, pErrCode);
    if (!IsConfiguredAxis(nNetID, MasterAxis) || !IsConfiguredAxis(nNetID, SlvAxis)) {
        return trace.ReturnEarly(0, ecErr_BadAxis, pErrCode);
    }
    // Filled by position, so the order here has to follow the struct's fields; the empty braces
    // zero the member ahead of Limit.
    CollAEnvPayload payload{kOpSet,
                            static_cast<std::uint8_t>(Pair),
                            static_cast<std::uint8_t>(MasterAxis),
                            static_cast<std::uint8_t>(SlvAxis),
                            SubOrAdd,
                            LessOrGreater,
                            {},
                            Limit};
    int error = 0;
    Send(nNetID, SafetyCmd::kCollAEnv, payload, &error);
    return trace.Return(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API int ecmCollA_GetEnv(int nNetID, uint16_t Pair, int* pMasterAxis, int* pSlvAxis, int* pSubOrAdd,
                             int* pLessOrGreater, double* pLimit, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmCollA_GetEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmCollA_GetEnv (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), Pair, TraceAddr(pMasterAxis), TraceAddr(pSlvAxis),
                     TraceAddr(pSubOrAdd), TraceAddr(pLessOrGreater), TraceAddr(pLimit), TraceAddr(pErrCode));
    if (const int code = PairPrecheckCode(nNetID, Pair)) return trace.ReturnEarly(0, code, pErrCode);
    // Only the operation and the pair carry information here; the zeroed fields are where the
    // answer is read from after the send.
    CollAEnvPayload payload{kOpGet, static_cast<std::uint8_t>(Pair), 0, 0, 0, 0, {}, 0.0};
    int error = 0;
    Send(nNetID, SafetyCmd::kCollAEnv, payload, &error);
    // A failed command leaves the caller's values as they were.
    if (error != 0) return trace.Return(0, error, pErrCode);
    // A caller interested in some of the values may pass null for the others.
    if (pMasterAxis != nullptr) *pMasterAxis = payload.MasterAxis;
    if (pSlvAxis != nullptr) *pSlvAxis = payload.SlvAxis;
    if (pSubOrAdd != nullptr) *pSubOrAdd = payload.SubOrAdd;
    if (pLessOrGreater != nullptr) *pLessOrGreater = payload.LessOrGreater;
    const double limit = payload.Limit;
    if (pLimit != nullptr) *pLimit = limit;
    // Traced from the payload rather than through the caller's pointers, so a value appears even
    // where null was passed.
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        _ecDlog_LogText(log, "*MasterAxis=%d, *SlvAxis=%d, *SubOrAdd=%d, *LessOrGreater=%d, ", payload.MasterAxis,
                        payload.SlvAxis, payload.SubOrAdd, payload.LessOrGreater);
        _ecDlog_LogText(log, "*Limit=%g, ", limit);
    }
    return trace.Return(1, error, pErrCode);
}

VEXO_API int ecmCollA_SetEnable(int nNetID, uint16_t Pair, uint8_t Enable, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmCollA_SetEnable");
    _ecDlog_LogEnter(trace.Log(), "ecmCollA_SetEnable (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), Pair,
                     Enable, TraceAddr(pErrCode));
    if (const int code = PairPrecheckCode(nNetID, Pair)) return trace.ReturnEarly(0, code, pErrCode);
    // Enable goes to the board as given, not reduced to 0 or 1.
    CollAEnablePayload payload{kOpSet, static_cast<std::uint8_t>(Pair), Enable};
    int error = 0;
    Send(nNetID, SafetyCmd::kCollAEnable, payload, &error);
    return trace.Return(error == 0 ? 1 : 0, error, pErrCode);
}

// The state itself is the return value, so 0 means either a disabled pair or a failed call; only
// the error code tells them apart.
VEXO_API uint8_t ecmCollA_GetEnable(int nNetID, uint16_t Pair, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmCollA_GetEnable");
    _ecDlog_LogEnter(trace.Log(), "ecmCollA_GetEnable (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), Pair,
                     TraceAddr(pErrCode));
    if (const int code = PairPrecheckCode(nNetID, Pair)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    CollAEnablePayload payload{kOpGet, static_cast<std::uint8_t>(Pair), 0};
    int error = 0;
    Send(nNetID, SafetyCmd::kCollAEnable, payload, &error);
    return trace.Return<uint8_t>(error == 0 ? payload.Enable : 0, error, pErrCode);
}

// Both flags travel in one command, so neither can be changed alone: to keep one, read it first
// with ecmCollA_GetStopMode and pass it back.
VEXO_API int ecmCollA_SetStopMode(int nNetID, uint16_t Pair, uint8_t IsDecelStop_M, uint8_t IsDecelStop_S,
                                  int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmCollA_SetStopMode");
    _ecDlog_LogEnter(trace.Log(), "ecmCollA_SetStopMode (0x%x, %d, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     Pair, IsDecelStop_M, IsDecelStop_S, TraceAddr(pErrCode));
    if (const int code = PairPrecheckCode(nNetID, Pair)) return trace.ReturnEarly(0, code, pErrCode);
    CollAStopModePayload payload{kOpSet, static_cast<std::uint8_t>(Pair), IsDecelStop_M, IsDecelStop_S};
    int error = 0;
    Send(nNetID, SafetyCmd::kCollAStopMode, payload, &error);
    return trace.Return(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API int ecmCollA_GetStopMode(int nNetID, uint16_t Pair, uint8_t* pIsDecelStop_M, uint8_t* pIsDecelStop_S,
                                  int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmCollA_GetStopMode");
    _ecDlog_LogEnter(trace.Log(), "ecmCollA_GetStopMode (0x%x, %d, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), Pair, TraceAddr(pIsDecelStop_M), TraceAddr(pIsDecelStop_S),
                     TraceAddr(pErrCode));
    if (const int code = PairPrecheckCode(nNetID, Pair)) return trace.ReturnEarly(0, code, pErrCode);
    CollAStopModePayload payload{kOpGet, static_cast<std::uint8_t>(Pair), 0, 0};
    int error = 0;
    Send(nNetID, SafetyCmd::kCollAStopMode, payload, &error);
    // Leaving here keeps both outputs untouched and the zeros of the request out of the trace.
    if (error != 0) return trace.Return(0, error, pErrCode);
    if (pIsDecelStop_M != nullptr) *pIsDecelStop_M = payload.IsDecelStop_M;
    if (pIsDecelStop_S != nullptr) *pIsDecelStop_S = payload.IsDecelStop_S;
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        _ecDlog_LogText(log, "*IsDecelStop_M=%d, *IsDecelStop_S=%d, ", payload.IsDecelStop_M, payload.IsDecelStop_S);
    }
    return trace.Return(1, error, pErrCode);
}
