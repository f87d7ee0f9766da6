// Sensor slow-down of a map's path (ecmIxSD_): the sensor input, slow-down
// speed, offset with its reference axis, latch mode, enable and the restore
// of the path's speed go straight to the board (never through the router
// or a list-motion queue); the two status readers look at the map's first
// axis in the input image.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "EcmAxisStatus.h"
#include "IndexChecks.h"
#include "IxExportFrame.h"
#include "IxRouter.h"
#include "NetCtxtConst.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "motion/SafetyPayload.h"
#include "motion/SxAxisStatus.h"
#include "motion/SxExportFrame.h"

using namespace vexo;

namespace {

// Sets and reads back a map's slow-down settings with small packed commands sent straight to the
// board. A setting uses one command code for both directions: the Sub byte says set or get, and a
// get finds its answer in the same payload that was sent. Exports precheck network and map first,
// then test their own arguments, then send. The two status readers send no command of their own;
// they resolve the map's first axis and ask for that axis's state.
constexpr int kTarget = 0;
constexpr std::uint16_t kCmdInput = 249;
constexpr std::uint16_t kCmdSpeed = 250;
constexpr std::uint16_t kCmdOffset = 251;
constexpr std::uint16_t kCmdLatch = 252;
constexpr std::uint16_t kCmdEnable = 253;
constexpr std::uint16_t kCmdRestore = 254;
constexpr std::uint8_t kSubSet = 0;
constexpr std::uint8_t kSubGet = 1;
// Lowest speed ecmIxSD_SetSpeed accepts, which keeps 0 and negative speeds from reaching the
// board.
constexpr double kMinSpeed = 1e-9;
// Payload value for "no reference axis". The exports show it to callers as a negative number: any
// negative RefAxis is sent as 255, and 255 is read back as -1.
constexpr std::uint8_t kNoRefAxis = 255;

#pragma pack(push, 1)
// Answer and request share this layout: 2 + 1 + 1 + 4 + 4 = 12 bytes. On a get the last three
// fields are sent as 0 and read after the command.
struct InputPayload {
    std::uint16_t Map;
    std::uint8_t Sub;
    std::uint8_t IsInvertLogic;
    std::uint32_t LogBitAddr;
    std::int32_t FilterCount;
};
// Reserved puts Speed at byte 4. Without the packing a compiler that aligns doubles to 8 would
// move it to byte 8 and the struct would grow from 12 to 16 bytes.
struct SpeedPayload {
    std::uint16_t Map;
    std::uint8_t Sub;
    std::uint8_t Reserved;
    double Speed;
};
// Offset starts at byte 4 and RefAxis follows at byte 12, 14 bytes in all. RefAxis is a single
// byte, so 255 is taken for "none" and cannot name an axis.
struct OffsetPayload {
    std::uint16_t Map;
    std::uint8_t Sub;
    std::uint8_t OffsetMode;
    double Offset;
    std::uint8_t RefAxis;
    std::uint8_t Reserved;
};
// Shared by the latch mode and the enable, whose settings are one byte each; only the command code
// tells them apart.
struct BytePayload {
    std::uint16_t Map;
    std::uint8_t Sub;
    std::uint8_t Value;
};
#pragma pack(pop)
static_assert(sizeof(InputPayload) == 12);
static_assert(sizeof(SpeedPayload) == 12);
static_assert(sizeof(OffsetPayload) == 14);
static_assert(sizeof(BytePayload) == 4);

template <class Payload>
void Send(int net, std::uint16_t code, Payload& payload, int* error) {
    // The payload is taken by non-const reference because a get reads its answer from it
    // afterwards. The sender's return value is not used: callers start error at 0 and judge the
    // outcome by it alone.
    _ecGn_SendDspCmd(net, kTarget, code, sizeof payload, &payload, error);
}

// Common body of the one-byte setters. The value is passed on without a range check, and the
// result is 1 only when the send left error at 0.
std::uint8_t SetByte(const char* name, std::uint16_t code, int net, int map, std::uint8_t value, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), map, value,
                     TraceAddr(err));
    if (const int code2 = IxPrecheckCode(net, map)) return trace.ReturnEarly<std::uint8_t>(0, code2, err);
    BytePayload payload{static_cast<std::uint16_t>(map), kSubSet, value};
    int error = 0;
    Send(net, code, payload, &error);
    return trace.Return<std::uint8_t>(error == 0 ? 1 : 0, error, err);
}

// Common body of the one-byte getters. A failed read returns 0, which is also a possible setting,
// so only the error code tells the two apart.
std::uint8_t GetByte(const char* name, std::uint16_t code, int net, int map, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), map, TraceAddr(err));
    if (const int code2 = IxPrecheckCode(net, map)) return trace.ReturnEarly<std::uint8_t>(0, code2, err);
    // The value is sent as 0 and replaced by the answer; kSubGet is what makes the same command
    // code a read.
    BytePayload payload{static_cast<std::uint16_t>(map), kSubGet, 0};
    int error = 0;
    Send(net, code, payload, &error);
    return trace.Return<std::uint8_t>(error == 0 ? payload.Value : 0, error, err);
}

// The map's first axis (mapping order) when it is configured.
bool FirstAxis(int net, int map, std::uint16_t& axis) {
    // The list call is given no length, so the array must have room for kMaxAxes entries.
    std::uint16_t list[kMaxAxes] = {};
    // An empty map or a failed lookup ends here with axis unchanged. Callers therefore use axis
    // only after a true result.
    if (_ecmIx_GetAxisList(net, map, list) <= 0) return false;
    axis = list[0];
    return _ecmSx_IsValidAxis(net, axis, nullptr);
}

}  // namespace

// Selects the input bit, its logic and the filter count in one command, so the three cannot be
// changed one at a time; a caller who wants to change one reads the others first with
// ecmIxSD_GetInputEnv.
VEXO_API uint8_t ecmIxSD_SetInputEnv(int nNetID, int nMapID, uint32_t LogBitAddr, uint8_t IsInvertLogic,
                                     int FilterCount, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxSD_SetInputEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmIxSD_SetInputEnv (0x%x, %d, 0x%x, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, LogBitAddr, IsInvertLogic, FilterCount,
                     TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The bit address is tested against the image here, so one outside it gives ecErr_OutOfRange
    // and nothing is sent.
    if (!IsPointInImage(LogBitAddr)) {
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    }
    InputPayload payload{static_cast<std::uint16_t>(nMapID), kSubSet, IsInvertLogic, LogBitAddr, FilterCount};
    int error = 0;
    Send(nNetID, kCmdInput, payload, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Each output pointer may be null, and a null one is just skipped. The outputs are written only
// after the error test, so they change together or not at all.
VEXO_API uint8_t ecmIxSD_GetInputEnv(int nNetID, int nMapID, uint32_t* pLogBitAddr, uint8_t* pIsInvertLogic,
                                     int* pFilterCount, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxSD_GetInputEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmIxSD_GetInputEnv (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, TraceAddr(pLogBitAddr), TraceAddr(pIsInvertLogic),
                     TraceAddr(pFilterCount), TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    InputPayload payload{static_cast<std::uint16_t>(nMapID), kSubGet, 0, 0, 0};
    int error = 0;
    Send(nNetID, kCmdInput, payload, &error);
    // A failed command leaves the caller's values as they were.
    if (error != 0) return trace.Return<uint8_t>(0, error, pErrCode);
    if (pLogBitAddr != nullptr) *pLogBitAddr = payload.LogBitAddr;
    if (pIsInvertLogic != nullptr) *pIsInvertLogic = payload.IsInvertLogic;
    if (pFilterCount != nullptr) *pFilterCount = payload.FilterCount;
    // The values are logged from the payload, not through the caller's pointers, so they show up
    // even when a pointer is null. The block is skipped when the frame has no log.
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        _ecDlog_LogText(log, "*LogBitAddr=0x%x  ", payload.LogBitAddr);
        _ecDlog_LogText(log, "IsInvertLogic=%d  ", payload.IsInvertLogic);
        _ecDlog_LogText(log, "FilterCount=%d  ", payload.FilterCount);
    }
    return trace.Return<uint8_t>(1, error, pErrCode);
}

VEXO_API uint8_t ecmIxSD_SetLatchMode(int nNetID, int nMapID, uint8_t LatchMode, int* pErrCode) {
    return SetByte("ecmIxSD_SetLatchMode", kCmdLatch, nNetID, nMapID, LatchMode, pErrCode);
}

VEXO_API uint8_t ecmIxSD_GetLatchMode(int nNetID, int nMapID, int* pErrCode) {
    return GetByte("ecmIxSD_GetLatchMode", kCmdLatch, nNetID, nMapID, pErrCode);
}

VEXO_API uint8_t ecmIxSD_SetSpeed(int nNetID, int nMapID, double Speed, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxSD_SetSpeed");
    _ecDlog_LogEnter(trace.Log(), "ecmIxSD_SetSpeed (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID), nMapID,
                     Speed, TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Written as a negated comparison so that NaN is refused as well: NaN >= 1e-9 is false,
    // whereas a plain Speed < kMinSpeed would let it through.
    if (!(Speed >= kMinSpeed)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    SpeedPayload payload{static_cast<std::uint16_t>(nMapID), kSubSet, 0, Speed};
    int error = 0;
    Send(nNetID, kCmdSpeed, payload, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// The speed is the return value itself, so 0.0 stands for a failure. SetSpeed refuses anything
// below 1e-9, which keeps 0.0 from being a speed set through this interface.
VEXO_API double ecmIxSD_GetSpeed(int nNetID, int nMapID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxSD_GetSpeed");
    _ecDlog_LogEnter(trace.Log(), "ecmIxSD_GetSpeed (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nMapID,
                     TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) {
        // A double result goes back through ReturnWithText, which takes the returned value and the
        // integer shown in the trace separately.
        return ReturnWithText(trace, 0.0, 0, code, pErrCode, "Ret=%d, Err=%d\n");
    }
    SpeedPayload payload{static_cast<std::uint16_t>(nMapID), kSubGet, 0, 0.0};
    int error = 0;
    Send(nNetID, kCmdSpeed, payload, &error);
    const double speed = error == 0 ? static_cast<double>(payload.Speed) : 0.0;
    return ReturnWithText(trace, speed, TraceInt(speed), error, pErrCode, "Ret=%d, Err=%d\n\n");
}

// Refuses a bad mode or axis before anything is sent. The offset's sign is dropped, so a read
// after setting -2.5 is expected to give 2.5.
VEXO_API uint8_t ecmIxSD_SetOffset(int nNetID, int nMapID, int OffsetMode, double Offset, int RefAxis,
                                   int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxSD_SetOffset");
    _ecDlog_LogEnter(trace.Log(), "ecmIxSD_SetOffset (0x%x, %d, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID),
                     nMapID, OffsetMode, Offset, TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The cast folds both range ends into one test: modes 0 to 3 pass, and -1 becomes a huge
    // unsigned number and is refused like 4.
    if (static_cast<unsigned>(OffsetMode) >= 4u) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // Only 1 to 254 are looked up as axes. A negative value means no reference axis and must not
    // be refused as a bad one.
    if (RefAxis >= 1 && RefAxis <= 254 && !_ecmSx_IsValidAxis(nNetID, static_cast<std::uint16_t>(RefAxis), nullptr)) {
        return trace.ReturnEarly<uint8_t>(0, ecErr_BadAxis, pErrCode);
    }
    // A worked case: map 2, mode 1, offset -2.5 and RefAxis -1 go out as 2, kSubSet, 1, 2.5, 255,
    // 0.
    OffsetPayload payload{static_cast<std::uint16_t>(nMapID),
                          kSubSet,
                          static_cast<std::uint8_t>(OffsetMode),
                          std::fabs(Offset),
                          RefAxis < 0 ? kNoRefAxis : static_cast<std::uint8_t>(RefAxis),
                          0};
    int error = 0;
    Send(nNetID, kCmdOffset, payload, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmIxSD_GetOffset(int nNetID, int nMapID, int* pOffsetMode, double* pOffset, int* pRefAxis,
                                   int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxSD_GetOffset");
    _ecDlog_LogEnter(trace.Log(), "ecmIxSD_GetOffset (0x%x, %d, 0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nMapID, TraceAddr(pOffsetMode), TraceAddr(pOffset), TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    OffsetPayload payload{static_cast<std::uint16_t>(nMapID), kSubGet, 0, 0.0, 0, 0};
    int error = 0;
    Send(nNetID, kCmdOffset, payload, &error);
    if (error != 0) return trace.Return<uint8_t>(0, error, pErrCode);
    // Copied out first because the packed struct puts the double at byte 4, off its natural
    // alignment; the plain local serves both the output and the log.
    const double offset = payload.Offset;
    if (pOffsetMode != nullptr) *pOffsetMode = payload.OffsetMode;
    if (pOffset != nullptr) *pOffset = offset;
    // Turns the payload's 255 back into -1, the reverse of the conversion in ecmIxSD_SetOffset.
    // Axis 3 comes back as 3.
    if (pRefAxis != nullptr) *pRefAxis = payload.RefAxis == kNoRefAxis ? -1 : payload.RefAxis;
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        _ecDlog_LogText(log, "*OffsetMode=%d  ", payload.OffsetMode);
        _ecDlog_LogText(log, "*Offset=%g  ", offset);
    }
    return trace.Return<uint8_t>(1, error, pErrCode);
}

VEXO_API uint8_t ecmIxSD_SetEnable(int nNetID, int nMapID, uint8_t IsEnable, int* pErrCode) {
    return SetByte("ecmIxSD_SetEnable", kCmdEnable, nNetID, nMapID, IsEnable, pErrCode);
}

VEXO_API uint8_t ecmIxSD_GetEnable(int nNetID, int nMapID, int* pErrCode) {
    return GetByte("ecmIxSD_GetEnable", kCmdEnable, nNetID, nMapID, pErrCode);
}

// Takes no value and has no matching read, so this command carries no Sub byte.
VEXO_API uint8_t ecmIxSD_RestoreSpeed(int nNetID, int nMapID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxSD_RestoreSpeed");
    _ecDlog_LogEnter(trace.Log(), "ecmIxSD_RestoreSpeed (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nMapID,
                     TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    std::uint16_t map = static_cast<std::uint16_t>(nMapID);
    int error = 0;
    // The payload is the bare 16-bit map number, so just 2 bytes are sent.
    Send(nNetID, kCmdRestore, map, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Returns 0 with error 0 both when the input is off and when the map has no configured first axis,
// so a 0 alone does not prove that the map is set up.
VEXO_API uint8_t ecmIxSD_GetInputStatus(int nNetID, int nMapID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmIxSD_GetInputStatus");
    _ecDlog_LogEnter(trace.Log(), "ecmIxSD_GetInputStatus (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nMapID,
                     TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    std::uint16_t axis = 0;
    // The && order matters: axis holds a real axis number only once FirstAxis has returned true.
    const bool input = FirstAxis(nNetID, nMapID, axis) && _ecmSxSt_IsSensorInputOn(nNetID, axis);
    return trace.Return<uint8_t>(input ? 1 : 0, 0, pErrCode);
}

// Tells whether the slow-down is acting, as opposed to the sensor input being on, which
// ecmIxSD_GetInputStatus reports. It looks at the first axis only and gives 0 with error 0 when
// there is none.
VEXO_API uint8_t ecmIxSD_GetActStatus(int nNetID, int nMapID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmIxSD_GetActStatus");
    _ecDlog_LogEnter(trace.Log(), "ecmIxSD_GetActStatus (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nMapID,
                     TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    std::uint16_t axis = 0;
    const bool slowing = FirstAxis(nNetID, nMapID, axis) && _ecmSxSt_IsSlowedDown(nNetID, axis);
    return trace.Return<uint8_t>(slowing ? 1 : 0, 0, pErrCode);
}
