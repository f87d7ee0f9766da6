// A map's path speed: its speed pattern (by rates, by times, or as a ratio
// of the master axis's speed), the master weights of its axes and its jerk
// ratio. The setters pass the router (queued under list motion); the
// getters ask the board directly.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "DspCmdSender.h"
#include "EcmIxMap.h"
#include "IxCmdCodes.h"
#include "IxExportFrame.h"
#include "IxPayload.h"
#include "IxRouter.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "motion/SxExportFrame.h"
#include "motion/SxRounding.h"

using namespace vexo;

namespace {

// A working speed (or master ratio) of 0, as the board receives it, moves no
// path: a pattern with it is refused where it is set, not at the next start.
bool IsMovingSpeed(double vWork) { return static_cast<float>(vWork) != 0.0f; }

// Packs the pattern into the board's payload and hands it to the router. The five doubles are
// narrowed to float here, which is why callers test the work speed with IsMovingSpeed first: 1e-50
// is non-zero as a double but 0 as a float. No range check happens at this level; SetPattExport,
// SetRatioExport and ecmIxCfg_SetSpeedPatt_Time each do their own before calling.
std::uint32_t SetSpeedPatt(bool fast, int net, int map, std::uint16_t isVector, std::uint16_t spdMode, double vIni,
                           double vEnd, double vWork, double acc, double dec, int* err) {
    IxSpeedPattPayload payload{map,
                               isVector,
                               spdMode,
                               static_cast<float>(vIni),
                               static_cast<float>(vEnd),
                               static_cast<float>(vWork),
                               static_cast<float>(acc),
                               static_cast<float>(dec)};
    // The result is the router's command index, which the exports return to their caller. fast is
    // passed on unchanged and is the one thing that tells the _FF exports from the plain ones.
    return _ecmIx_SendCmd(net, map, fast, IxCmd::kTarget, IxCmd::kSetSpeedPatt, sizeof payload, &payload, err);
}

// The seven fields from the board; nothing written on failure.
bool GetSpeedPatt(int net, int map, int* isVector, int* spdMode, double* vIni, double* vEnd, double* vWork,
                  double* acc, double* dec, int* err) {
    // The same struct serves as request and reply: only the map number means something on the way
    // out, and the board's answer is read from the other fields afterwards.
    IxSpeedPattPayload payload{map, 0, 0, 0, 0, 0, 0, 0};
    // A result of 0 means the command failed. Leaving here, before the first put, is what keeps
    // the caller's variables untouched on failure.
    if (_ecGn_SendDspCmd(net, IxCmd::kTarget, IxCmd::kGetSpeedPatt, sizeof payload, &payload, err) == 0) return false;
    // Each output is optional. A null pointer skips that field, which lets
    // ecmIxCfg_GetSpeedPatt_MR ask for two of the seven.
    const auto put = [](auto* out, auto value) {
        if (out != nullptr) *out = value;
    };
    // Going through int16_t keeps the sign when the 16-bit field is widened: 0xFFFF reads back as
    // -1, not 65535. The values 0 to 2 that the setters accept are the same either way.
    put(isVector, static_cast<int>(static_cast<std::int16_t>(payload.IsVector)));
    put(spdMode, static_cast<int>(static_cast<std::int16_t>(payload.SpdMode)));
    put(vIni, static_cast<double>(payload.VIni));
    put(vEnd, static_cast<double>(payload.VEnd));
    put(vWork, static_cast<double>(payload.VWork));
    put(acc, static_cast<double>(payload.Acc));
    put(dec, static_cast<double>(payload.Dec));
    return true;
}

// Common body of ecmIxCfg_SetSpeedPatt and its _FF twin: trace the call, check network and map,
// check the ranges, send. The accelerations are passed on as rates; the variant that takes times
// converts them itself and does not come through here.
int SetPattExport(const char* name, bool fast, int net, int map, std::uint32_t isVector, std::uint32_t spdMode,
                  double vIni, double vEnd, double vWork, double acc, double dec, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %u, %u, %g, %g, %g, %g, %g, 0x%x): ", name,
                     static_cast<unsigned>(net), map, isVector, spdMode, vIni, vEnd, vWork, acc, dec, TraceAddr(err));
    // This check runs before the range checks, so a call with both a bad map and a bad mode
    // reports the map's code.
    if (const int code = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, code, err);
    // The range is tested on the full 32-bit values, before the casts to 16 bits below. In the
    // other order an IsVector of 65536 would be cut to 0 and pass as valid.
    if (isVector >= 3 || spdMode >= 3 || !IsMovingSpeed(vWork)) return trace.ReturnEarly(0, ecErr_OutOfRange, err);
    // The send writes to a local error, and trace.Return gets both that and the caller's pointer,
    // so the code that is logged and the code that is handed back come from one value.
    int error = 0;
    const std::uint32_t index = SetSpeedPatt(fast, net, map, static_cast<std::uint16_t>(isVector),
                                             static_cast<std::uint16_t>(spdMode), vIni, vEnd, vWork, acc, dec, &error);
    return trace.Return(static_cast<int>(index), error, err);
}

// Common body of the two ratio setters. There are two names because they differ for the fast form:
// name goes to the call frame, traceName is what the ENTER line prints, and the _FF export passes
// the name without its suffix there.
int SetRatioExport(const char* name, const char* traceName, bool fast, int net, int map, std::uint32_t speedMode,
                   double ratio, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, %g, 0x%x): ", traceName, static_cast<unsigned>(net), map,
                     static_cast<int>(speedMode), ratio, TraceAddr(err));
    if (const int code = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, code, err);
    // The ratio travels in the work speed's slot, so it is held to the same rule: it must still be
    // non-zero once narrowed to float.
    if (speedMode >= 3 || !IsMovingSpeed(ratio)) return trace.ReturnEarly(0, ecErr_OutOfRange, err);
    int error = 0;
    // A ratio is stored as an ordinary speed pattern with IsVector 2. The ratio takes the VWork
    // place, initial and end speed are 0 and both rates are 1. A ratio of 0.5 with mode 1 is
    // therefore sent as {map, 2, 1, 0, 0, 0.5, 1, 1}. ecmIxCfg_GetSpeedPatt_MR relies on this
    // layout when it reads VWork back.
    const std::uint32_t index =
        SetSpeedPatt(fast, net, map, 2, static_cast<std::uint16_t>(speedMode), 0.0, 0.0, ratio, 1.0, 1.0, &error);
    return trace.Return(static_cast<int>(index), error, err);
}

// Common body of the two jerk ratio setters. The ENTER text is fixed to the plain name, so a fast
// call shows as ecmIxCfg_SetJerkRatio on that line, while the call frame still gets the real name.
int SetJerkExport(const char* name, bool fast, int net, int map, double ratio, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_SetJerkRatio (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(net), map,
                     ratio, TraceAddr(err));
    if (const int code = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, code, err);
    // The test is written as a negated "inside the range" so that NaN is refused too: every
    // ordered comparison with NaN is false, and ratio < 0 || ratio > 1 would let it through. The
    // limits 0 and 1 themselves are accepted.
    if (!(ratio >= 0.0 && ratio <= 1.0)) return trace.ReturnEarly(0, ecErr_OutOfRange, err);
    // The value goes through RoundToMillionth before it is narrowed to float, and
    // ecmIxCfg_GetJerkRatio applies the same helper after widening it again, so both directions
    // treat the ratio alike.
    IxJerkRatioPayload payload{map, static_cast<float>(RoundToMillionth(ratio))};
    int error = 0;
    const std::uint32_t index =
        _ecmIx_SendCmd(net, map, fast, IxCmd::kTarget, IxCmd::kSetJerkRatio, sizeof payload, &payload, &error);
    return trace.Return(static_cast<int>(index), error, err);
}

// The map's record as the driver mirrored it: nothing for a map never mapped.
const TEcmIxMap* MappedRecord(int net, int map) {
    // Indexes the map table without checking the number, so callers run IxPrecheckCode on net and
    // map first. The pointer refers to the driver's shared record, not to a copy, which is why its
    // fields are read through LoadShared.
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr || LoadShared(ctxt->IxMapTbl[map].Mapped) == 0) return nullptr;
    return &ctxt->IxMapTbl[map];
}

// Writes the weights as one trace line, for example "[in] MastWeightList[] = {1, 0.5, 2}". The
// first weight is printed with the opening brace and the rest with a leading comma, so an empty
// list has to be turned away before weights[0] is read.
void TraceWeights(TApiCallLog* log, const char* label, const double* weights, int count) {
    if (log == nullptr || count <= 0) return;
    _ecDlog_LogParam(log, "%s MastWeightList[] = {%g", label, weights[0]);
    for (int i = 1; i < count; ++i) _ecDlog_LogText(log, ", %g", weights[i]);
    _ecDlog_LogText(log, "}\n");
}

}  // namespace

// Passes the caller's accelerations through as rates. Returns the command index, with the error
// code going to pErrCode.
VEXO_API int ecmIxCfg_SetSpeedPatt(int nNetID, int nMapID, uint32_t IsVector, uint32_t SpdMode, double VIni,
                                   double VEnd, double VWork, double Acc, double Dec, int* pErrCode) {
    return SetPattExport("ecmIxCfg_SetSpeedPatt", false, nNetID, nMapID, IsVector, SpdMode, VIni, VEnd, VWork, Acc,
                         Dec, pErrCode);
}
// Same pattern and same checks as the plain setter; only the fast flag given to the router
// differs.
VEXO_API int ecmIxCfg_SetSpeedPatt_FF(int nNetID, int nMapID, uint32_t IsVector, uint32_t SpdMode, double VIni,
                                      double VEnd, double VWork, double Acc, double Dec, int* pErrCode) {
    return SetPattExport("ecmIxCfg_SetSpeedPatt_FF", true, nNetID, nMapID, IsVector, SpdMode, VIni, VEnd, VWork, Acc,
                         Dec, pErrCode);
}

// Returns 1 when the board answered and 0 otherwise. Unlike the setters it bypasses the router, so
// it needs no command index. Each output pointer may be null.
VEXO_API uint8_t ecmIxCfg_GetSpeedPatt(int nNetID, int nMapID, int* pIsVector, int* pSpdMode, double* pVIni,
                                       double* pVEnd, double* pVWork, double* pAcc, double* pDec, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxCfg_GetSpeedPatt");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_GetSpeedPatt (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, TraceAddr(pIsVector), TraceAddr(pSpdMode),
                     TraceAddr(pVIni), TraceAddr(pVEnd), TraceAddr(pVWork), TraceAddr(pAcc), TraceAddr(pDec),
                     TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    // The caller's pointers go straight to GetSpeedPatt, so on this failure path none of them has
    // been written and no [out] line is traced.
    if (!GetSpeedPatt(nNetID, nMapID, pIsVector, pSpdMode, pVIni, pVEnd, pVWork, pAcc, pDec, &error)) {
        return trace.Return<uint8_t>(0, error, pErrCode);
    }
    // The values are logged by reading the caller's variables back, so every pointer has to be
    // tested again before it is dereferenced.
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (pIsVector) _ecDlog_LogText(log, "*IsVector=%d  ", *pIsVector);
        if (pSpdMode) _ecDlog_LogText(log, "*SpdMode=%d  ", *pSpdMode);
        if (pVIni) _ecDlog_LogText(log, "*VIni=%g  ", *pVIni);
        if (pVEnd) _ecDlog_LogText(log, "*VEnd=%g  ", *pVEnd);
        if (pVWork) _ecDlog_LogText(log, "*VWork=%g  ", *pVWork);
        if (pAcc) _ecDlog_LogText(log, "*Acc=%g  ", *pAcc);
        if (pDec) _ecDlog_LogText(log, "*Dec=%g  ", *pDec);
    }
    return trace.Return<uint8_t>(1, error, pErrCode);
}

// Takes ramp times instead of rates and converts them, since the payload holds rates only. With
// VIni 0, VEnd 200, VWork 1000, AccTime 0.5 and DecTime 0.2 the board receives Acc = 1000 / 0.5 =
// 2000 and Dec = 800 / 0.2 = 4000.
VEXO_API int ecmIxCfg_SetSpeedPatt_Time(int nNetID, int nMapID, uint32_t IsVector, uint32_t SpdMode, double VIni,
                                        double VEnd, double VWork, double AccTime, double DecTime, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxCfg_SetSpeedPatt_Time");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_SetSpeedPatt_Time (0x%x, %d, %u, %u, %g, %g, %g, %g, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, IsVector, SpdMode, VIni, VEnd, VWork, AccTime, DecTime,
                     TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly(0, code, pErrCode);
    if (IsVector >= 3 || SpdMode >= 3 || !IsMovingSpeed(VWork)) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    // The sign of a time is dropped before the small-value test below. Without this, -0.5 would
    // count as less than 0.0001 and be sent as a rate of 0.
    AccTime = std::fabs(AccTime);
    DecTime = std::fabs(DecTime);
    // A time under 0.0001 gives a rate of 0 instead of a division by zero or a huge quotient. The
    // outer absolute value keeps the rate positive when the path slows down to its work speed:
    // VIni 1000, VWork 400 and 0.5 give 1200, not -1200.
    const double acc = AccTime < 0.0001 ? 0.0 : std::fabs((VWork - VIni) / AccTime);
    const double dec = DecTime < 0.0001 ? 0.0 : std::fabs((VWork - VEnd) / DecTime);
    int error = 0;
    const std::uint32_t index = SetSpeedPatt(false, nNetID, nMapID, static_cast<std::uint16_t>(IsVector),
                                             static_cast<std::uint16_t>(SpdMode), VIni, VEnd, VWork, acc, dec, &error);
    return trace.Return(static_cast<int>(index), error, pErrCode);
}

// The inverse of ecmIxCfg_SetSpeedPatt_Time: reads the stored rates and works the times out from
// the speed differences. The times are derived on each call, so a pattern set by rates can be read
// this way as well.
VEXO_API uint8_t ecmIxCfg_GetSpeedPatt_Time(int nNetID, int nMapID, int* pIsVector, int* pSpdMode, double* pVIni,
                                            double* pVEnd, double* pVWork, double* pAccTime, double* pDecTime,
                                            int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxCfg_GetSpeedPatt_Time");
    _ecDlog_LogEnter(trace.Log(),
                     "ecmIxCfg_GetSpeedPatt_Time (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, TraceAddr(pIsVector), TraceAddr(pSpdMode),
                     TraceAddr(pVIni), TraceAddr(pVEnd), TraceAddr(pVWork), TraceAddr(pAccTime), TraceAddr(pDecTime),
                     TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Speeds and rates are read into locals because the times need all of them, even when the
    // caller passes null for some. They start at 0, so after a failed read the double outputs
    // below are set to 0.
    double vIni = 0, vEnd = 0, vWork = 0, acc = 0, dec = 0;
    int error = 0;
    // The two integers go directly to the caller and stay unwritten when the read fails, unlike
    // the doubles. The result is kept for the trace and for the return value instead of leaving
    // here.
    const bool read = GetSpeedPatt(nNetID, nMapID, pIsVector, pSpdMode, &vIni, &vEnd, &vWork, &acc, &dec, &error);
    if (pVIni) *pVIni = vIni;
    if (pVEnd) *pVEnd = vEnd;
    if (pVWork) *pVWork = vWork;
    // A rate below 1e-7 gives a time of 0, which avoids dividing by zero and matches the setter,
    // where a tiny time became a rate of 0. Otherwise vIni 0, vWork 1000 and acc 2000 give back
    // 0.5.
    if (pAccTime) *pAccTime = std::fabs(acc) < 1e-7 ? 0.0 : std::fabs((vWork - vIni) / std::fabs(acc));
    // Without an absolute value: an end speed above the work speed gives a negative time.
    if (pDecTime) *pDecTime = std::fabs(dec) < 1e-7 ? 0.0 : (vWork - vEnd) / std::fabs(dec);
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        // Only the two integers depend on read: after a failure they hold whatever the caller had
        // there, possibly nothing initialised, while the doubles have been written in either case.
        if (read && pIsVector) _ecDlog_LogText(log, "*IsVector=%d  ", *pIsVector);
        if (read && pSpdMode) _ecDlog_LogText(log, "*SpdMode=%d  ", *pSpdMode);
        if (pVIni) _ecDlog_LogText(log, "*VIni=%g  ", *pVIni);
        if (pVEnd) _ecDlog_LogText(log, "*VEnd=%g  ", *pVEnd);
        if (pVWork) _ecDlog_LogText(log, "*VWork=%g  ", *pVWork);
        if (pAccTime) _ecDlog_LogText(log, "*AccTime=%g  ", *pAccTime);
        if (pDecTime) _ecDlog_LogText(log, "*DecTime=%g  ", *pDecTime);
    }
    return trace.Return<uint8_t>(read ? 1 : 0, error, pErrCode);
}

// Both names are the same here; only the _FF twin below needs them to differ.
VEXO_API int ecmIxCfg_SetSpeedPatt_MR(int nNetID, int nMapID, uint32_t SpeedMode, double MasterRatio, int* pErrCode) {
    return SetRatioExport("ecmIxCfg_SetSpeedPatt_MR", "ecmIxCfg_SetSpeedPatt_MR", false, nNetID, nMapID, SpeedMode,
                          MasterRatio, pErrCode);
}
VEXO_API int ecmIxCfg_SetSpeedPatt_MR_FF(int nNetID, int nMapID, uint32_t SpeedMode, double MasterRatio,
                                         int* pErrCode) {
    // The call frame gets the _FF name while the ENTER line prints the plain one.
    return SetRatioExport("ecmIxCfg_SetSpeedPatt_MR_FF", "ecmIxCfg_SetSpeedPatt_MR", true, nNetID, nMapID, SpeedMode,
                          MasterRatio, pErrCode);
}

// Reads the ordinary speed pattern and picks two fields from it; there is no separate command for
// the ratio.
VEXO_API uint8_t ecmIxCfg_GetSpeedPatt_MR(int nNetID, int nMapID, int* pSpeedMode, double* pMasterRatio,
                                          int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxCfg_GetSpeedPatt_MR");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_GetSpeedPatt_MR (0x%x, %d, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, TraceAddr(pSpeedMode), TraceAddr(pMasterRatio),
                     TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    // The ratio sits in the VWork slot, where SetRatioExport put it. IsVector is not asked for, so
    // the value is handed over whatever kind of pattern the map holds.
    if (!GetSpeedPatt(nNetID, nMapID, nullptr, pSpeedMode, nullptr, nullptr, pMasterRatio, nullptr, nullptr, &error)) {
        return trace.Return<uint8_t>(0, error, pErrCode);
    }
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (pSpeedMode) _ecDlog_LogText(log, "*SpeedMode=%d  ", *pSpeedMode);
        if (pMasterRatio) _ecDlog_LogText(log, "*MasterRatio=%g  ", *pMasterRatio);
    }
    return trace.Return<uint8_t>(1, error, pErrCode);
}

// Sends one weight per axis of the map. The list carries no length: the count comes from the
// driver's record, so the caller's array must hold at least as many elements as the map has axes.
VEXO_API int ecmIxCfg_SetMastWeight(int nNetID, int nMapID, double* MastWeightList, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxCfg_SetMastWeight");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_SetMastWeight (0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nMapID, TraceAddr(MastWeightList), TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly(0, code, pErrCode);
    const TEcmIxMap* record = MappedRecord(nNetID, nMapID);
    if (record == nullptr) {
        // Nothing to weigh: nothing sent, the caller's error left as it is.
        _ecDlog_LogExit(trace.Log(), "Ret=%d, Err=%d\n\n", 0, 0);
        return 0;
    }
    // The axis count is shared data, so it is read once and capped at the payload's capacity; the
    // loop below then cannot run past Weights.
    const int count = std::min<int>(LoadShared(record->AxisCount), static_cast<int>(kMaxIxMapAxes));
    // A null list is an error only if there is something to read from it. A mapped record with no
    // axes goes on and sends a payload without weights.
    if (MastWeightList == nullptr && count > 0) return trace.ReturnEarly(0, ecErr_NullData, pErrCode);
    // The empty braces zero the whole array. The payload is sent at its full size, so the places
    // beyond the map's axes go out as 0 and not as leftover stack contents.
    IxMastWeightPayload payload{nMapID, IxCmd::kSubOpSet, {}};
    for (int i = 0; i < count; ++i) {
        // The check must come before std::max, which returns its first argument when that is NaN
        // and would let it into the payload. Sending waits until the loop is done, so one bad
        // element anywhere means that no weight is sent.
        if (!std::isfinite(MastWeightList[i])) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
        // Weights below 1e-7 go to the board raised to it; the caller's list stays as it is.
        payload.Weights[i] = std::max(MastWeightList[i], 1e-7);
    }
    // Traces the caller's figures, not the payload's: a weight of 0 is logged as 0 although 1e-7
    // is sent.
    TraceWeights(trace.Log(), "[in]", MastWeightList, count);
    int error = 0;
    const std::uint32_t index =
        _ecmIx_SendCmd(nNetID, nMapID, false, IxCmd::kTarget, IxCmd::kMastWeight, sizeof payload, &payload, &error);
    return trace.Return(static_cast<int>(index), error, pErrCode);
}

// Uses the same command code as the setter; the sub-operation in the payload tells the board which
// way the weights go. The caller's array must have room for one double per axis.
VEXO_API uint8_t ecmIxCfg_GetMastWeight(int nNetID, int nMapID, double* MastWeightList, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxCfg_GetMastWeight");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_GetMastWeight (0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nMapID, TraceAddr(MastWeightList), TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    IxMastWeightPayload payload{nMapID, IxCmd::kSubOpGet, {}};
    int error = 0;
    // The board is asked before the record is looked at, and its result is held until the end,
    // where it decides between 1 and 0.
    const std::int32_t index =
        _ecGn_SendDspCmd(nNetID, IxCmd::kTarget, IxCmd::kMastWeight, sizeof payload, &payload, &error);
    const TEcmIxMap* record = MappedRecord(nNetID, nMapID);
    // Without a mapped record the number of weights is unknown, so nothing is copied, and the
    // command's own error is reported.
    if (record == nullptr) return trace.Return<uint8_t>(0, error, pErrCode);
    const int count = std::min<int>(LoadShared(record->AxisCount), static_cast<int>(kMaxIxMapAxes));
    if (MastWeightList == nullptr && count > 0) return trace.Return<uint8_t>(0, ecErr_NullData, pErrCode);
    // Only the places that belong to the map's axes are copied; the rest of the payload is not
    // handed out.
    for (int i = 0; i < count; ++i) MastWeightList[i] = payload.Weights[i];
    TraceWeights(trace.Log(), "[out]", MastWeightList, count);
    return trace.Return<uint8_t>(index != 0 ? 1 : 0, error, pErrCode);
}

// JerkRatio must lie between 0 and 1, both included; anything else is refused with
// ecErr_OutOfRange before a command is sent.
VEXO_API int ecmIxCfg_SetJerkRatio(int nNetID, int nMapID, double JerkRatio, int* pErrCode) {
    return SetJerkExport("ecmIxCfg_SetJerkRatio", false, nNetID, nMapID, JerkRatio, pErrCode);
}
VEXO_API int ecmIxCfg_SetJerkRatio_FF(int nNetID, int nMapID, double JerkRatio, int* pErrCode) {
    return SetJerkExport("ecmIxCfg_SetJerkRatio_FF", true, nNetID, nMapID, JerkRatio, pErrCode);
}

// Returns the ratio itself, so 0.0 stands both for a stored ratio of 0 and for a failure; pErrCode
// tells them apart.
VEXO_API double ecmIxCfg_GetJerkRatio(int nNetID, int nMapID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxCfg_GetJerkRatio");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_GetJerkRatio (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nMapID,
                     TraceAddr(pErrCode));
    // The returned value is a double but the trace text prints an integer, so ReturnWithText takes
    // the two separately: 0.0 for the caller, 0 for the log.
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return ReturnWithText(trace, 0.0, 0, code, pErrCode, "Ret=%d, Err=%d\n");
    IxJerkRatioPayload payload{nMapID, 0.0f};
    int error = 0;
    double ratio = 0.0;
    if (_ecGn_SendDspCmd(nNetID, IxCmd::kTarget, IxCmd::kGetJerkRatio, sizeof payload, &payload, &error) != 0) {
        // Widening a float shows its binary error: 0.3 comes back as about 0.300000012. Rounding
        // removes that tail, so that the caller sees the figure that was set.
        ratio = RoundToMillionth(static_cast<double>(payload.JerkRatio));
    }
    return ReturnWithText(trace, ratio, TraceInt(ratio), error, pErrCode, "Ret=%d, Err=%d\n\n");
}
