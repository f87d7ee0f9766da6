// The automatic torque limit of single axes: its value and value mode,
// limit record, enables and indexed table, kept and used by the board.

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

// Count of value modes, so modes 0 and 1 pass the check and 2 is refused.
constexpr int kValueModes = 2;
// Upper bound of the value in mode 1 only, itself included: 1000 is accepted and 1001 is not.
constexpr int kMaxValueOfMode1 = 1000;

// The payloads here carry the axis as a 16-bit word. The callers run the precheck on the full
// number before this cast.
std::uint16_t AxisWord(int axis) { return static_cast<std::uint16_t>(axis); }

// Common end of the exports that answer 1 or 0. The error itself goes on unchanged, so the caller
// can still see why the result was 0.
uint8_t Done(CApiCallFrame& trace, int error, int* err) { return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, err); }

// The value with its mode as the board answers it.
SxAutoTorqValuePayload ReadValue(int net, int axis, int* error) {
    // One read serves both getters, since the answer holds the mode and the value together. Both
    // fields start at 0, and the payload is returned even after an error, so the callers must pass
    // the error on with it.
    SxAutoTorqValuePayload payload{AxisWord(axis), SxCmd::kSubOpGet, 0, 0};
    *error = SendAxisDirect(net, SxCmd::kAutoTorqValue, payload);
    return payload;
}

}  // namespace

VEXO_API uint8_t ecmSxCfg_AutoTorq_SetValMode(int nNetID, int nAxisID, int nValMode, int nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_AutoTorq_SetValMode");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_AutoTorq_SetValMode (0x%x, %d, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, nValMode, nValue, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The value is checked only against mode 1: mode 1 with 1001 is refused here, while mode 0
    // with 5000 goes on to the board.
    if (nValMode >= kValueModes || (nValMode == 1 && nValue > kMaxValueOfMode1)) {
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    }
    // The value travels as a signed 16-bit word, so 40000 is sent with the bits of -25536. The
    // getters read such bits back in two ways, see ecmSxCfg_AutoTorq_GetValMode.
    SxAutoTorqValuePayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, static_cast<std::uint8_t>(nValMode),
                                   static_cast<std::int16_t>(nValue)};
    // Setting the mode has its own command code, although the mode is read back with the code of
    // the value.
    return Done(trace, SendAxisDirect(nNetID, SxCmd::kAutoTorqValMode, payload), pErrCode);
}

VEXO_API int ecmSxCfg_AutoTorq_GetValMode(int nNetID, int nAxisID, int* pValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_AutoTorq_GetValMode");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_AutoTorq_GetValMode (0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pValue), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, check, pErrCode);
    int error = 0;
    // The mode becomes the return value and the value goes out through pValue, both from one
    // answer, so they belong together.
    const SxAutoTorqValuePayload payload = ReadValue(nNetID, nAxisID, &error);
    // The same bits read differently in the two getters: a stored -100 gives 65436 here and -100
    // from ecmSxCfg_AutoTorq_GetValue. The assignment also happens after an error, so the caller
    // should test the error code before using the value.
    if (pValue != nullptr) *pValue = static_cast<std::uint16_t>(payload.Value);  // zero-extended
    return trace.Return(static_cast<int>(payload.ValMode), error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_AutoTorq_SetValue(int nNetID, int nAxisID, int nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_AutoTorq_SetValue");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_AutoTorq_SetValue (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, nValue, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The mode field goes out as 0 because this export takes no mode; ecmSxCfg_AutoTorq_SetValMode
    // is the one that sends mode and value together. The value is cut to 16 signed bits here too.
    SxAutoTorqValuePayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, 0, static_cast<std::int16_t>(nValue)};
    return Done(trace, SendAxisDirect(nNetID, SxCmd::kAutoTorqValue, payload), pErrCode);
}

VEXO_API int ecmSxCfg_AutoTorq_GetValue(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_AutoTorq_GetValue");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_AutoTorq_GetValue (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, check, pErrCode);
    int error = 0;
    // The mode in the answer is dropped; ecmSxCfg_AutoTorq_GetValMode returns it.
    const SxAutoTorqValuePayload payload = ReadValue(nNetID, nAxisID, &error);
    return trace.Return(static_cast<int>(payload.Value), error, pErrCode);  // sign-extended
}

VEXO_API uint8_t ecmSxCfg_AutoTorq_SetLimit(int nNetID, int nAxisID, uint32_t LimitWord, double Limit1, double Limit2,
                                            int nLimitParam, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_AutoTorq_SetLimit");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_AutoTorq_SetLimit (0x%x, %d, 0x%x, %g, %g, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, LimitWord, Limit1, Limit2, nLimitParam,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The record is filled by position, so these arguments must follow the field order of the
    // payload type. The limits go out as given, with no range check or unit conversion on the way.
    SxAutoTorqLimitPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, 0, LimitWord, Limit1, Limit2, nLimitParam};
    return Done(trace, SendAxisDirect(nNetID, SxCmd::kAutoTorqLimit, payload), pErrCode);
}

VEXO_API uint8_t ecmSxCfg_AutoTorq_GetLimit(int nNetID, int nAxisID, uint32_t* pLimitWord, double* pLimit1,
                                            double* pLimit2, int* pLimitParam, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_AutoTorq_GetLimit");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_AutoTorq_GetLimit (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pLimitWord), TraceAddr(pLimit1),
                     TraceAddr(pLimit2), TraceAddr(pLimitParam), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Only the axis and the get code matter in the request. The zeros are what the caller receives
    // if the command fails without filling the record.
    SxAutoTorqLimitPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0, 0.0, 0.0, 0};
    const int error = SendAxisDirect(nNetID, SxCmd::kAutoTorqLimit, payload);
    // The four outputs are written whether or not the command succeeded, and a null pointer skips
    // just its own field. A caller that wants to keep old values after a failure must read into
    // temporaries.
    if (pLimitWord != nullptr) *pLimitWord = payload.LimitWord;
    if (pLimit1 != nullptr) *pLimit1 = payload.Limit1;
    if (pLimit2 != nullptr) *pLimit2 = payload.Limit2;
    if (pLimitParam != nullptr) *pLimitParam = payload.LimitParam;
    return Done(trace, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_AutoTorq_SetEnable(int nNetID, int nAxisID, uint8_t Enable, uint8_t Enable2,
                                             int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_AutoTorq_SetEnable");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_AutoTorq_SetEnable (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Enable, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Both enables travel in one record, so neither can be set alone. To change one, read the pair
    // with ecmSxCfg_AutoTorq_GetEnable and send the other back as it was. The bytes are not
    // reduced to 0 or 1.
    SxAutoTorqEnablePayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, Enable, Enable2, 0};
    return Done(trace, SendAxisDirect(nNetID, SxCmd::kAutoTorqEnable, payload), pErrCode);
}

VEXO_API uint8_t ecmSxCfg_AutoTorq_GetEnable(int nNetID, int nAxisID, uint8_t* pEnable2, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_AutoTorq_GetEnable");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_AutoTorq_GetEnable (0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pEnable2), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SxAutoTorqEnablePayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0, 0};
    const int error = SendAxisDirect(nNetID, SxCmd::kAutoTorqEnable, payload);
    // The second enable is available only through this pointer; the first one is the return value.
    if (pEnable2 != nullptr) *pEnable2 = payload.Enable2;
    // Returns the enable byte, not a success flag. A 0 can mean a disabled limit or a failed read,
    // and only the error code tells them apart.
    return trace.Return(payload.Enable, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_AutoTorq_SetMultiVal(int nNetID, int nAxisID, int nIndex, int nValue, int nParam,
                                               int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_AutoTorq_SetMultiVal");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_AutoTorq_SetMultiVal (0x%x, %d, %d, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, nIndex, nValue, nParam, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // One table entry is written per call, so filling entries 0 to 3 takes four calls. The index
    // and the value are cut to 16 bits, the value signed, while the parameter keeps its full
    // width.
    SxAutoTorqEntryPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, 0, static_cast<std::uint16_t>(nIndex),
                                   static_cast<std::int16_t>(nValue), nParam};
    return Done(trace, SendAxisDirect(nNetID, SxCmd::kAutoTorqMultiVal, payload), pErrCode);
}

VEXO_API uint8_t ecmSxCfg_AutoTorq_GetMultiVal(int nNetID, int nAxisID, int nIndex, int* pValue, int* pParam,
                                               int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_AutoTorq_GetMultiVal");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_AutoTorq_GetMultiVal (0x%x, %d, %d, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, nIndex, TraceAddr(pValue), TraceAddr(pParam),
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The index is part of the request and selects the entry; the two zeros after it are replaced
    // by that entry's value and parameter.
    SxAutoTorqEntryPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, static_cast<std::uint16_t>(nIndex), 0, 0};
    const int error = SendAxisDirect(nNetID, SxCmd::kAutoTorqMultiVal, payload);
    // Written after an error as well, in which case it may be no more than the initial 0, so the
    // result has to be checked first.
    if (pValue != nullptr) *pValue = payload.Value;  // sign-extended
    if (pParam != nullptr) *pParam = payload.Param;
    return Done(trace, error, pErrCode);
}
