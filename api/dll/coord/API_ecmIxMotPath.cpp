// Path moves of a map: the start of a built spline or multi-point line
// object, the two-axis move through a passing point, and a new passing
// point for that move while it runs.

#include <cstdint>

#include "IxCmdCodes.h"
#include "IxExportFrame.h"
#include "IxPayload.h"
#include "IxRouter.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Packs each path move into one payload, hands it to _ecmIx_SendCmd and returns the command index
// that comes back, or 0 when a check refuses the call. The steps run in a fixed order: open the
// trace frame, log the arguments, precheck network and map, test the pointers, then build and
// send. The spline and multi-point starts differ only in command code and name, so both pass
// through ObjectStartExport. The two-axis via move and its override carry coordinates and build
// their own payloads.
int ObjectStartExport(const char* name, std::uint16_t code, int net, int map, int value, std::uint8_t byteValue,
                      int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), map, value,
                     byteValue, TraceAddr(err));
    if (const int check = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, check, err);
    IxPathStartPayload payload{map, value, byteValue, {}};
    int error = 0;
    const std::uint32_t index = _ecmIx_SendCmd(net, map, false, IxCmd::kTarget, code, sizeof payload, &payload, &error);
    return trace.Return(static_cast<int>(index), error, err);
}

}  // namespace

VEXO_API int ecmIxMot_Spline_Start(int nNetID, int nMapID, int nValue, uint8_t bValue, int* pErrCode) {
    return ObjectStartExport("ecmIxMot_Spline_Start", IxCmd::kSplineStart, nNetID, nMapID, nValue, bValue, pErrCode);
}
VEXO_API int ecmIxMot_MPRLin2X_Start(int nNetID, int nMapID, int nValue, uint8_t bValue, int* pErrCode) {
    return ObjectStartExport("ecmIxMot_MPRLin2X_Start", IxCmd::kMprStart, nNetID, nMapID, nValue, bValue, pErrCode);
}

// P2 and P3 must each point to two doubles, one per axis. Their values are copied into the payload
// before the send, so the call keeps no pointer to the caller's arrays.
VEXO_API int ecmIxMot_MoveVia2X_Start(int nNetID, uint16_t nMapID, const double* P2, const double* P3,
                                      uint8_t bValue1, uint8_t bValue2, double Value1, double Value2, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxMot_MoveVia2X_Start");
    _ecDlog_LogEnter(trace.Log(), "ecmIxMot_MoveVia2X_Start (0x%x, %d, 0x%x, 0x%x, %d, %g, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, TraceAddr(P2), TraceAddr(P3), bValue1, Value1, Value2,
                     TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly(0, check, pErrCode);
    // This test has to stay ahead of the parameter log below, which already reads both elements of
    // each array.
    if (P2 == nullptr || P3 == nullptr) return trace.ReturnEarly(0, ecErr_NullData, pErrCode);
    _ecDlog_LogParam(trace.Log(), "[in] P2[] = {%g, %g},  P3[]={%g, %g}\n", P2[0], P2[1], P3[0], P3[1]);
    IxMoveViaPayload payload{nMapID, {P2[0], P2[1]}, {P3[0], P3[1]}, Value1, Value2, bValue1, bValue2, {}};
    int error = 0;
    const std::uint32_t index =
        _ecmIx_SendCmd(nNetID, nMapID, false, IxCmd::kTarget, IxCmd::kMoveVia, sizeof payload, &payload, &error);
    return trace.Return(static_cast<int>(index), error, pErrCode);
}

// Sends a replacement point of two doubles under its own command code. The return value is the
// command index, while the board's verdict on the new point comes back separately through pAnswer,
// so a caller has to look at both.
VEXO_API int ecmIxMot_MoveVia2X_OverrideTP(int nNetID, uint16_t nMapID, const double* TP_new, double Value,
                                           uint8_t* pAnswer, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxMot_MoveVia2X_OverrideTP");
    _ecDlog_LogEnter(trace.Log(), "ecmIxMot_MoveVia2X_OverrideTP (0x%x, %d, 0x%x, %g, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, TraceAddr(TP_new), Value, TraceAddr(pAnswer),
                     TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly(0, check, pErrCode);
    if (TP_new == nullptr) return trace.ReturnEarly(0, ecErr_NullData, pErrCode);
    _ecDlog_LogParam(trace.Log(), "[in] TP_new[] = {%g, %g}\n", TP_new[0], TP_new[1]);
    // The answer byte reads 0 unless the board answered it.
    IxOverrideTPPayload payload{nMapID, {TP_new[0], TP_new[1]}, Value, 0, {}};
    int error = 0;
    const std::uint32_t index =
        _ecmIx_SendCmd(nNetID, nMapID, false, IxCmd::kTarget, IxCmd::kOverrideVia, sizeof payload, &payload, &error);
    // Written after a failed send too, in which case the caller reads the 0 set above unless an
    // answer arrived. The early returns for a bad map or a null TP_new leave *pAnswer untouched.
    if (pAnswer != nullptr) *pAnswer = payload.Answer;
    return trace.Return(static_cast<int>(index), error, pErrCode);
}
