// The first axis settings: unit distance and unit speed (cached in the
// shared axis table), motion-I/O properties and the operation mode.

#include <cmath>
#include <cstdint>

#include "ApiCallFrame.h"
#include "AxisUnits.h"
#include "DspCmdSender.h"
#include "SxAxisCmdRouter.h"
#include "SxAxisReads.h"
#include "SxAxisStatus.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "SxPayload.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// Unit values closer to 0 than this are refused.
constexpr double kMinUnit = 1e-10;

// Infinity would pass the magnitude test, so finiteness is checked as well. The sign plays no
// part: -0.5 is usable, 1e-10 just passes and 1e-11 does not.
bool IsUsableUnit(double value) { return std::isfinite(value) && std::fabs(value) >= kMinUnit; }

// The getters end here once the cache has been read. The error goes to the caller's variable when
// there is one, and to the call record in either case, so a null err loses nothing in the trace.
double ReturnUnit(CApiCallFrame& trace, double value, int error, int* err) {
    if (err != nullptr) *err = error;
    _ecDlog_LogExit(trace.Log(), "Ret=%d, Err=%d\n\n", TraceInt(value), error);
    trace.SetError(error);
    return value;
}

// Used when the precheck refuses the call. It differs from ReturnUnit only in the log text, which
// ends with one line break instead of two.
double ReturnUnitEarly(CApiCallFrame& trace, double value, int error, int* err) {
    if (err != nullptr) *err = error;
    _ecDlog_LogExit(trace.Log(), "Ret=%d, Err=%d\n", TraceInt(value), error);
    trace.SetError(error);
    return value;
}

using CacheReader = double (*)(int, std::uint16_t, int*);

// Sends a new unit value through the router unless the cache holds it
// already, and caches it once the board (or the list-motion queue) took it.
// A value that went nowhere (the axis's list-motion channel belongs to
// another process) is not cached, so that the same value is sent again by
// the next call.
uint8_t SetUnit(CApiCallFrame& trace, int net, int axis, double value, CacheReader readCache, std::uint16_t code,
                double TEcmAxisInfo::*cache, int* err) {
    int error = 0;
    const double cached = readCache(net, static_cast<std::uint16_t>(axis), &error);
    // The comparison is exact, so a value that differs in the last bit is sent again. A failed
    // cache read does not end the call; it only rules out this shortcut, and the value is then
    // sent.
    if (error == 0 && cached == value) return trace.Return<uint8_t>(1, ecErr_None, err);

    SxUnitPayload payload{axis, value};
    const std::int32_t result = _ecmSx_SendAxisCmd(net, axis, false, code, sizeof payload, &payload, &error);
    // Both tests are needed: a result of 0 without an error is the case of a value that went
    // nowhere, and caching it would make the next call stop at the shortcut above.
    if (error == 0 && result != 0) {
        // The pointer to member passed by the export picks the field to store, which lets one
        // routine serve both distance and speed.
        if (WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, &error); ctxt != nullptr)
            StoreShared(ctxt->AxisTbl[axis].*cache, value);
    }
    // Success follows the send result alone, while the error code is reported beside it.
    return trace.Return<uint8_t>(result != 0 ? 1 : 0, error, err);
}

}  // namespace

VEXO_API uint8_t ecmSxCfg_SetUnitDist(int nNetID, int nAxisID, double UnitDist, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetUnitDist");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetUnitDist (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     UnitDist, TraceAddr(pErrCode));
    // A nonzero code ends the call before the axis number is narrowed to 16 bits or used as an
    // index into the shared axis table.
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // A negative distance is accepted and keeps its sign on the way to the board and the cache,
    // unlike a speed.
    if (!IsUsableUnit(UnitDist)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    return SetUnit(trace, nNetID, nAxisID, UnitDist, &_ecmSxCfg_GetUnitDistCache, SxCmd::kSetUnitDist,
                   &TEcmAxisInfo::UnitDist, pErrCode);
}

VEXO_API double ecmSxCfg_GetUnitDist(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetUnitDist");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetUnitDist (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    // A refused call yields 1.0, which is also a possible real unit, so the caller has to look at
    // the error code to tell them apart.
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return ReturnUnitEarly(trace, 1.0, code, pErrCode);
    int error = 0;
    // SetUnit compares against this same reader, so the value returned here is the one that a
    // repeated set would be measured by.
    const double value = _ecmSxCfg_GetUnitDistCache(nNetID, static_cast<std::uint16_t>(nAxisID), &error);
    return ReturnUnit(trace, value, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_SetUnitSpeed(int nNetID, int nAxisID, double UnitSpeed, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetUnitSpeed");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetUnitSpeed (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, UnitSpeed, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The sign is dropped before the check, the send and the cache comparison. Setting -2.5 sends
    // and caches 2.5, and a following call with 2.5 or -2.5 finds it in the cache.
    const double magnitude = std::fabs(UnitSpeed);
    if (!IsUsableUnit(magnitude)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    return SetUnit(trace, nNetID, nAxisID, magnitude, &_ecmSxCfg_GetUnitSpeedCache, SxCmd::kSetUnitSpeed,
                   &TEcmAxisInfo::UnitSpeed, pErrCode);
}

VEXO_API double ecmSxCfg_GetUnitSpeed(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetUnitSpeed");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetUnitSpeed (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    // Here a refusal yields 0.0, a value that the setter turns down because it lies below
    // kMinUnit.
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return ReturnUnitEarly(trace, 0.0, code, pErrCode);
    int error = 0;
    const double value = _ecmSxCfg_GetUnitSpeedCache(nNetID, static_cast<std::uint16_t>(nAxisID), &error);
    return ReturnUnit(trace, value, error, pErrCode);
}

VEXO_API int ecmSxCfg_SetMioProp(int nNetID, int nAxisID, int nPropID, int nPropVal, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetMioProp");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetMioProp (0x%x, %d, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, nPropID, nPropVal, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);

    SxMioPropPayload payload{static_cast<std::uint16_t>(nAxisID), static_cast<std::uint16_t>(nPropID), nPropVal};
    int error = 0;
    const std::int32_t result =
        _ecmSx_SendAxisCmd(nNetID, nAxisID, false, SxCmd::kSetMioProp, sizeof payload, &payload, &error);
    // Other properties need no work on this side; only the record type changes where the status
    // records lie.
    if (error == 0 && nPropID == SxCmd::kMioPropStsRecType) {
        // The board lays every record out anew: the records behind this
        // axis's move with it.
        if (WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, nullptr); ctxt != nullptr) {
            // Only the low four bits go into the flag field, so 0x13 is stored as 3, while the
            // board was sent the full value. The type is stored before the records are placed
            // again. Both helper calls take a null error pointer, so the caller sees only the
            // outcome of the send.
            StoreField(ctxt->AxisTbl[nAxisID].Flags, AxisFlags::StsRecType, static_cast<std::uint32_t>(nPropVal) & 0xF);
            _ecmSxSt_PlaceStatusRecords(nNetID, nullptr);
        }
    }
    return trace.Return(result, error, pErrCode);
}

VEXO_API int ecmSxCfg_GetMioProp(int nNetID, int nAxisID, int nPropID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetMioProp");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetMioProp (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     nPropID, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    int error = 0;
    const std::int32_t value = _ecmSxCfg_ReadMioProp(nNetID, nAxisID, nPropID, &error);
    return trace.Return(value, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_SetOperMode(int nNetID, int nAxisID, int nOperMode, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetOperMode");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetOperMode (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, nOperMode, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The middle byte selects the direction: 0 sets the mode, 1 in the getter reads it. Both use
    // the same command code.
    SxOperModePayload payload{static_cast<std::uint8_t>(nAxisID), 0, static_cast<std::uint8_t>(nOperMode)};
    int error = 0;
    // This goes straight to the board command sender and not through the axis router that the unit
    // and property setters use.
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kOperMode, sizeof payload, &payload, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API int ecmSxCfg_GetOperMode(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetOperMode");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetOperMode (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // The mode starts at 0 and is filled in by the reply, which arrives in the same payload.
    SxOperModePayload payload{static_cast<std::uint8_t>(nAxisID), 1, 0};
    int error = 0;
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kOperMode, sizeof payload, &payload, &error);
    // The mode byte counts only when the command succeeded. A failure returns 0, so the error code
    // decides whether the number means anything.
    return trace.Return(error == 0 ? static_cast<int>(payload.Mode) : 0, error, pErrCode);
}
