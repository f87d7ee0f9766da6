// Sensor slow-down of an axis, kept on the board: the sensor's input point
// (with inversion and filter), the slow-down speed, the offset, the latch
// mode, the enable and the restore of the speed; and the two states the
// axis's status record shows (the sensor input and the slow-down in effect).

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "ErrOut.h"
#include "SafetyPayload.h"
#include "SxAxisStatus.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

namespace SdCmd {
// Command codes. A setting's write and read share one code and differ in the payload's
// sub-operation; the restore carries no sub-operation at all.
constexpr std::uint16_t kInput = 940;
constexpr std::uint16_t kSpeed = 941;
constexpr std::uint16_t kOffset = 942;
constexpr std::uint16_t kLatchMode = 943;
constexpr std::uint16_t kEnable = 944;
constexpr std::uint16_t kRestore = 945;
// Passed by Send with each command of this family, in milliseconds.
constexpr std::uint16_t kTimeoutMs = 1000;
// Lowest speed ecmSxSD_SetSpeed accepts; being above zero, it shuts out zero and negative speeds.
constexpr double kMinSpeed = 1e-9;
// A count and not a highest value: modes 0 to 3 are accepted.
constexpr std::uint32_t kOffsetModes = 4;
}  // namespace SdCmd

#pragma pack(push, 1)
// Twelve bytes exchanged with the board in both directions: axis at offset 0, sub-operation at 2,
// inversion at 3, point address at 4, filter count at 8. The field order is the wire format and
// must not change.
struct SdInputPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t IsInvertLogic;
    std::uint32_t LogBitAddr;
    std::int32_t FilterCount;
};
// Packing matters here: Value sits at offset 4, whereas the usual 8-byte alignment of a double
// would move it to 8 and make the structure 16 bytes long.
struct SdDoublePayload {  // speed (941), offset (942: mode in byte 3)
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Mode;
    // The speed for command 941, or the offset's magnitude for 942.
    double Value;
};
// SetByte and GetByte use this one layout for both settings, so the command code alone decides
// which of them is meant.
struct SdBytePayload {  // latch mode (943), enable (944)
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Value;
};
#pragma pack(pop)
static_assert(sizeof(SdInputPayload) == 12);
static_assert(sizeof(SdDoublePayload) == 12);
static_assert(sizeof(SdBytePayload) == 4);

// Sends one slow-down command and turns its error into a success flag. The payload is both request
// and answer buffer, so the get functions read their result from it afterwards. Callers set the
// error to 0 first, because it is tested here whether or not the sender wrote to it.
bool Send(int net, std::uint16_t code, std::uint16_t length, void* payload, int* error) {
    _ecGn_SendDspCmd(net, 0, code, length, payload, error, SdCmd::kTimeoutMs);
    return *error == 0;
}

// Enter line for the functions whose arguments are just network, axis and error pointer; those
// with further arguments write their own so that these show in the log.
void EnterAxis(CApiCallFrame& trace, const char* name, int net, int axis, int* err) {
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, TraceAddr(err));
}

// Common body of the latch mode and enable writes. The value is not checked here: any byte from 0
// to 255 goes to the board as given. Returns 1 when the command succeeded.
std::uint8_t SetByte(std::uint16_t code, const char* name, int net, int axis, std::uint8_t value, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, value,
                     TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    SdBytePayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpSet, value};
    int error = 0;
    const bool ok = Send(net, code, sizeof payload, &payload, &error);
    return trace.Return<std::uint8_t>(ok ? 1 : 0, error, err);
}

// Common body of the latch mode and enable reads. A result of 0 can be the stored value or a
// failure, so a caller has to look at the error to tell them apart.
std::uint8_t GetByte(std::uint16_t code, const char* name, int net, int axis, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    EnterAxis(trace, name, net, axis, err);
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    SdBytePayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpGet, 0};
    int error = 0;
    const bool ok = Send(net, code, sizeof payload, &payload, &error);
    // The byte counts only after a successful command; on failure the payload's content is ignored
    // and 0 is returned.
    return trace.Return<std::uint8_t>(ok ? payload.Value : 0, error, err);
}

}  // namespace

// Sends point, inversion and filter in a single command, so the three settings are changed
// together and a caller has to supply them all.
VEXO_API uint8_t ecmSxSD_SetInputEnv(int nNetID, int nAxisID, uint32_t LogBitAddr, uint8_t IsInvertLogic,
                                     int32_t FilterCount, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxSD_SetInputEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSD_SetInputEnv (0x%x, %d, 0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, LogBitAddr, IsInvertLogic, FilterCount, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // A point outside the image is refused here, before the board sees it. Inversion and filter
    // count go out as given.
    if (!IsPointInImage(LogBitAddr)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    SdInputPayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpSet, IsInvertLogic, LogBitAddr, FilterCount};
    int error = 0;
    const bool ok = Send(nNetID, SdCmd::kInput, sizeof payload, &payload, &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// The three output pointers are optional: a null one is skipped both when writing and in the
// trace. If the precheck fails, the function returns before it touches them.
VEXO_API uint8_t ecmSxSD_GetInputEnv(int nNetID, int nAxisID, uint32_t* pLogBitAddr, uint8_t* pIsInvertLogic,
                                     int32_t* pFilterCount, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxSD_GetInputEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSD_GetInputEnv (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pLogBitAddr), TraceAddr(pIsInvertLogic),
                     TraceAddr(pFilterCount), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The setting fields start at zero and are filled by the board's answer.
    SdInputPayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpGet, 0, 0, 0};
    int error = 0;
    const bool ok = Send(nNetID, SdCmd::kInput, sizeof payload, &payload, &error);
    // Written whatever Send returned, so the return value and the error decide whether the outputs
    // count.
    if (pLogBitAddr != nullptr) *pLogBitAddr = payload.LogBitAddr;
    if (pIsInvertLogic != nullptr) *pIsInvertLogic = payload.IsInvertLogic;
    if (pFilterCount != nullptr) *pFilterCount = payload.FilterCount;
    // The log pointer can be null, in which case no output line is built. The values are taken
    // from the payload, so the caller's memory is not read back.
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (pLogBitAddr != nullptr) _ecDlog_LogText(log, "*LogBitAddr=0x%x  ", payload.LogBitAddr);
        if (pIsInvertLogic != nullptr) _ecDlog_LogText(log, "IsInvertLogic=%d  ", payload.IsInvertLogic);
        if (pFilterCount != nullptr) _ecDlog_LogText(log, "FilterCount=%d  ", payload.FilterCount);
        _ecDlog_LogText(log, "\n");
    }
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// The mode is passed on unchecked through SetByte.
VEXO_API uint8_t ecmSxSD_SetLatchMode(int nNetID, int nAxisID, uint8_t LatchMode, int* pErrCode) {
    return SetByte(SdCmd::kLatchMode, "ecmSxSD_SetLatchMode", nNetID, nAxisID, LatchMode, pErrCode);
}
// Returns 0 on failure as well, as GetByte does.
VEXO_API uint8_t ecmSxSD_GetLatchMode(int nNetID, int nAxisID, int* pErrCode) {
    return GetByte(SdCmd::kLatchMode, "ecmSxSD_GetLatchMode", nNetID, nAxisID, pErrCode);
}

// Takes speeds from kMinSpeed upwards; there is no upper limit here, so even infinity passes the
// test and goes to the board.
VEXO_API uint8_t ecmSxSD_SetSpeed(int nNetID, int nAxisID, double Speed, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxSD_SetSpeed");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSD_SetSpeed (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     Speed, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // NaN fails the test as well.
    if (!(Speed >= SdCmd::kMinSpeed)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // The mode byte has no meaning for the speed and is sent as 0.
    SdDoublePayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpSet, 0, Speed};
    int error = 0;
    const bool ok = Send(nNetID, SdCmd::kSpeed, sizeof payload, &payload, &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// Gives 0.0 on any failure. Since ecmSxSD_SetSpeed refuses 0, that value does not come from a
// speed set through it.
VEXO_API double ecmSxSD_GetSpeed(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxSD_GetSpeed");
    EnterAxis(trace, "ecmSxSD_GetSpeed", nNetID, nAxisID, pErrCode);
    if (const int check = SxPrecheckCode(nNetID, nAxisID))
        return ReturnWithText(trace, 0.0, 0, check, pErrCode, "Ret=%d, Err=%d\n");
    SdDoublePayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpGet, 0, 0.0};
    int error = 0;
    // The payload is read only after Send has succeeded, since the answer is placed there by that
    // call.
    const double speed = Send(nNetID, SdCmd::kSpeed, sizeof payload, &payload, &error) ? payload.Value : 0.0;
    // The integer from TraceInt is for the log text alone; the caller gets the unrounded double.
    return ReturnWithText(trace, speed, TraceInt(speed), error, pErrCode, "Ret=%d, Err=%d\n\n");
}

// Mode and offset travel in one payload, so neither can be changed without sending the other.
VEXO_API uint8_t ecmSxSD_SetOffset(int nNetID, int nAxisID, int32_t OffsetMode, double Offset, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxSD_SetOffset");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSD_SetOffset (0x%x, %d, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     OffsetMode, Offset, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295 and is refused
    // just like 4.
    if (static_cast<std::uint32_t>(OffsetMode) >= SdCmd::kOffsetModes)
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // Just the magnitude is sent: an offset of -2.5 goes out as 2.5, so the sign a caller passes
    // has no effect. The mode fits the byte because it was limited to 0 to 3 above.
    SdDoublePayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpSet, static_cast<std::uint8_t>(OffsetMode),
                            std::fabs(Offset)};
    int error = 0;
    const bool ok = Send(nNetID, SdCmd::kOffset, sizeof payload, &payload, &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// Both output pointers are optional, and a failed precheck leaves them untouched.
VEXO_API uint8_t ecmSxSD_GetOffset(int nNetID, int nAxisID, int32_t* pOffsetMode, double* pOffset, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxSD_GetOffset");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSD_GetOffset (0x%x, %d, 0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, TraceAddr(pOffsetMode), TraceAddr(pOffset), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SdDoublePayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpGet, 0, 0.0};
    int error = 0;
    const bool ok = Send(nNetID, SdCmd::kOffset, sizeof payload, &payload, &error);
    // The mode byte is widened to the caller's 32-bit integer. As in ecmSxSD_GetInputEnv, the
    // outputs are filled whether or not the command succeeded.
    if (pOffsetMode != nullptr) *pOffsetMode = payload.Mode;
    if (pOffset != nullptr) *pOffset = payload.Value;
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (pOffsetMode != nullptr) _ecDlog_LogText(log, "*OffsetMode=%d  ", payload.Mode);
        if (pOffset != nullptr) _ecDlog_LogText(log, "*Offset=%g  ", payload.Value);
        _ecDlog_LogText(log, "\n");
    }
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// IsEnable goes out as the byte given; it is not reduced to 0 or 1.
VEXO_API uint8_t ecmSxSD_SetEnable(int nNetID, int nAxisID, uint8_t IsEnable, int* pErrCode) {
    return SetByte(SdCmd::kEnable, "ecmSxSD_SetEnable", nNetID, nAxisID, IsEnable, pErrCode);
}
// Asks the board for the stored enable, which is separate from whether a slow-down is in effect;
// ecmSxSD_GetActStatus answers that.
VEXO_API uint8_t ecmSxSD_GetEnable(int nNetID, int nAxisID, int* pErrCode) {
    return GetByte(SdCmd::kEnable, "ecmSxSD_GetEnable", nNetID, nAxisID, pErrCode);
}

// A one-time command without a value and without a matching read.
VEXO_API uint8_t ecmSxSD_RestoreSpeed(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxSD_RestoreSpeed");
    EnterAxis(trace, "ecmSxSD_RestoreSpeed", nNetID, nAxisID, pErrCode);
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The payload is the bare two-byte axis number, so none of the structures above fits this
    // command.
    std::uint16_t payload = static_cast<std::uint16_t>(nAxisID);
    int error = 0;
    const bool ok = Send(nNetID, SdCmd::kRestore, sizeof payload, &payload, &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// Sends no command to the board: the state comes from the axis's status record, which suits a call
// that is polled often.
VEXO_API uint8_t ecmSxSD_GetInputStatus(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSD_GetInputStatus");
    EnterAxis(trace, "ecmSxSD_GetInputStatus", nNetID, nAxisID, pErrCode);
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The error is a fixed 0 here, so after the precheck a result of 0 simply means that the input
    // is off.
    return trace.Return<uint8_t>(_ecmSxSt_IsSensorInputOn(nNetID, nAxisID) ? 1 : 0, 0, pErrCode);
}

// Works like ecmSxSD_GetInputStatus but reports the slow-down itself, so the two can differ, for
// instance when the input is on while slow-down is disabled.
VEXO_API uint8_t ecmSxSD_GetActStatus(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSD_GetActStatus");
    EnterAxis(trace, "ecmSxSD_GetActStatus", nNetID, nAxisID, pErrCode);
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    return trace.Return<uint8_t>(_ecmSxSt_IsSlowedDown(nNetID, nAxisID) ? 1 : 0, 0, pErrCode);
}
