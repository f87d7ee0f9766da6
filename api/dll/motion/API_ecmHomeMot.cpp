// Homing starts and status of single axes: homing of one axis or of a list
// of axes (all started by the board in the same cycle), with the waits for
// its end; whether an axis homes and its homing flags.

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "EcmAxisStatus.h"
#include "SxAxisRecord.h"
#include "SxAxisStatus.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "SxPayload.h"
#include "SxSettingCmdCodes.h"
#include "SxSettingPayload.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "network/IndexCompletion.h"
#include "network/PollingWait.h"

using namespace vexo;

namespace {

// Flg bits of homing: home found (the axis finishes), home switch, homing runs, homing done.
constexpr std::uint16_t kFlgHomeFound = 1u << 10;
constexpr std::uint16_t kFlgHomeSwitch = 1u << 9;
constexpr std::uint16_t kFlgHomingDone = 1u << 15;

// The axis's Flg without the export frame's checks: -20 for a bad network,
// -30 for an axis outside 0-63; an axis without a record reads 0, no error.
std::optional<std::uint16_t> HomingFlg(int net, int axis, int* err) {
    if (!WdmMgr().IsValidNet(net, nullptr)) {
        *err = ecErr_BadNet;
        return std::nullopt;
    }
    if (axis < 0 || axis >= static_cast<int>(kMaxAxes)) {
        *err = ecErr_BadAxis;
        return std::nullopt;
    }
    const auto record = AxisRecordView::Of(net, axis, nullptr);
    return record ? record->Flg() : std::uint16_t{0};
}

std::int32_t StartOne(const char* name, bool fast, int net, int axis, int argument, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, argument,
                     TraceAddr(err));
    if (const int code = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, code, err);
    if (_ecmSxSt_IsBusy(net, axis, nullptr)) return trace.ReturnEarly(0, ecErr_AxisBusy, err);
    SxAxisIntPayload payload{axis, argument};
    int error = 0;
    const std::int32_t index =
        fast ? _ecGn_SendDspCmd_FF(net, SxCmd::kAxisTarget, SxCmd::kHomeStart, sizeof payload, &payload, &error)
             : _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kHomeStart, sizeof payload, &payload, &error);
    if (!fast && error == 0) _ecmSxSt_SetMoveCmdBusy(net, axis, &error);
    return trace.Return(index, error, err);
}

std::int32_t StartList(const char* name, bool fast, int net, int count, const int* axes, const int* args, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), count,
                     TraceAddr(axes), TraceAddr(args), TraceAddr(err));
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly(0, code, err);
    // The board's list holds one entry per axis of the network.
    if (count < 1 || count > kMaxHomeListAxes || axes == nullptr || args == nullptr) {
        return trace.ReturnEarly(0, ecErr_OutOfRange, err);
    }
    for (int n = 0; n < count; ++n) {
        if (const int code = SxPrecheckCode(net, axes[n])) return trace.ReturnEarly(0, code, err);
        if (_ecmSxSt_IsBusy(net, axes[n], nullptr)) return trace.ReturnEarly(0, ecErr_AxisBusy, err);
    }
    std::array<std::uint8_t, 4 + 4 * kMaxHomeListAxes> payload{};
    const std::int32_t listed = count;
    std::memcpy(payload.data(), &listed, sizeof listed);
    for (int n = 0; n < count; ++n) {
        const HomeListEntry entry{static_cast<std::uint16_t>(axes[n]), static_cast<std::uint16_t>(args[n])};
        std::memcpy(payload.data() + 4 + 4 * n, &entry, sizeof entry);
    }
    const auto length = static_cast<std::uint16_t>(4 + 4 * count);
    int error = 0;
    const std::int32_t index =
        fast ? _ecGn_SendDspCmd_FF(net, SxCmd::kAxisTarget, SxCmd::kHomeStartList, length, payload.data(), &error)
             : _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kHomeStartList, length, payload.data(), &error);
    // Each listed axis reads busy before the start returns (the driver marks them).
    if (error == 0) {
        for (int n = 0; n < count; ++n) _ecmSxSt_SetMoveCmdBusy(net, axes[n], &error);
    }
    return trace.Return(index, error, err);
}

}  // namespace

// --- One axis.
VEXO_API int ecmHomeMot_MoveStart(int nNetID, int nAxisID, int nArg, int* pErrCode) {
    return StartOne("ecmHomeMot_MoveStart", false, nNetID, nAxisID, nArg, pErrCode);
}

VEXO_API int ecmHomeMot_MoveStart_FF(int nNetID, int nAxisID, int nArg, int* pErrCode) {
    return StartOne("ecmHomeMot_MoveStart_FF", true, nNetID, nAxisID, nArg, pErrCode);
}

VEXO_API uint8_t ecmHomeMot_Move(int nNetID, int nAxisID, int nArg, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeMot_Move");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeMot_Move (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     nArg, TraceAddr(pErrCode));
    int error = 0;
    const std::int32_t index = ecmHomeMot_MoveStart(nNetID, nAxisID, nArg, &error);
    if (index == 0) return trace.ReturnEarly<uint8_t>(0, error, pErrCode);
    error = 0;
    _ecNet_WaitCmdIdxCompt(nNetID, static_cast<std::uint32_t>(index), &error);
    const uint8_t ended = ecmHomeSt_WaitCompt(nNetID, nAxisID, &error);
    return trace.Return(ended, error, pErrCode);
}

// --- A list of axes.
VEXO_API int ecmHomeMot_MoveStartAll(int nNetID, int nNumAxes, const int* pAxes, const int* pArgs, int* pErrCode) {
    return StartList("ecmHomeMot_MoveStartAll", false, nNetID, nNumAxes, pAxes, pArgs, pErrCode);
}

VEXO_API int ecmHomeMot_MoveStartAll_FF(int nNetID, int nNumAxes, const int* pAxes, const int* pArgs, int* pErrCode) {
    return StartList("ecmHomeMot_MoveStartAll_FF", true, nNetID, nNumAxes, pAxes, pArgs, pErrCode);
}

VEXO_API uint8_t ecmHomeMot_MoveAll(int nNetID, int nNumAxes, const int* pAxes, const int* pArgs, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeMot_MoveAll");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeMot_MoveAll (0x%x, %d, 0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nNumAxes, TraceAddr(pAxes), TraceAddr(pArgs), TraceAddr(pErrCode));
    int error = 0;
    const std::int32_t index = ecmHomeMot_MoveStartAll(nNetID, nNumAxes, pAxes, pArgs, &error);
    if (index == 0) return trace.ReturnEarly<uint8_t>(0, error, pErrCode);
    error = 0;
    _ecNet_WaitCmdIdxCompt(nNetID, static_cast<std::uint32_t>(index), &error);
    bool all = true;
    int lastFailure = ecErr_None;
    for (int n = 0; n < nNumAxes; ++n) {
        int waited = 0;
        if (ecmHomeSt_WaitCompt(nNetID, pAxes[n], &waited) == 0) {
            all = false;
            lastFailure = waited;
        }
    }
    return trace.Return<uint8_t>(all ? 1 : 0, lastFailure, pErrCode);
}

// --- Status.
VEXO_API uint8_t ecmHomeSt_IsBusy(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmHomeSt_IsBusy");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeSt_IsBusy (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    int error = 0;
    const auto flags = HomingFlg(nNetID, nAxisID, &error);
    if (!flags) return trace.ReturnEarly<uint8_t>(0, error, pErrCode);
    // The motion state and the flags are two reads, which an image that
    // arrives in between may part: the start's mark over the flags of
    // before, then the homing state with them. Either word showing the
    // start or the homing is busy, so that no such pair reads as its end.
    const int state = _ecmSxSt_GetMotState(nNetID, nAxisID, nullptr);
    const bool busy = state == AxisSts::kMstMovePosted || state == AxisSts::kMstHoming ||
                      (*flags & AxisSts::kFlgHoming) != 0;
    return trace.Return<uint8_t>(busy ? 1 : 0, ecErr_None, pErrCode);
}

VEXO_API uint8_t ecmHomeSt_WaitCompt(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHomeSt_WaitCompt");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeSt_WaitCompt (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // A network that stopped cycling, or that exchanges no process data,
    // never ends the homing its image shows, nor shows the end of one.
    int refusal = ecErr_None;
    const bool ended = WaitPolling(WaitMessages::Blocked, [&]() -> std::optional<bool> {
        refusal = ImageWaitRefusal(nNetID);
        if (refusal != ecErr_None) return false;
        if (const OwnStartWait own = _ecmSxSt_OwnStartWait(nNetID, nAxisID); own != OwnStartWait::ImageTells)
            return own == OwnStartWait::Ended ? std::optional(true) : std::nullopt;
        if (ecmHomeSt_IsBusy(nNetID, nAxisID, nullptr) == 0) return true;
        return std::nullopt;
    });
    if (!ended) return trace.Return<uint8_t>(0, refusal, pErrCode);
    const int state = _ecmSxSt_GetEndState(nNetID, nAxisID);
    if (state < 0) return trace.Return<uint8_t>(0, state, pErrCode);
    // A homing stopped before it found home ends without an error state, and
    // without the axis homed.
    int error = 0;
    const auto flags = HomingFlg(nNetID, nAxisID, &error);
    if (!flags || (*flags & kFlgHomingDone) == 0) return trace.Return<uint8_t>(0, ecErr_HomingNotDone, pErrCode);
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

VEXO_API uint16_t ecmHomeSt_GetFlags(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmHomeSt_GetFlags");
    _ecDlog_LogEnter(trace.Log(), "ecmHomeSt_GetFlags (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    int error = 0;
    const auto flags = HomingFlg(nNetID, nAxisID, &error);
    if (!flags) return trace.ReturnEarly<uint16_t>(0, error, pErrCode);
    const bool homing = (*flags & AxisSts::kFlgHoming) != 0;
    const std::uint16_t homeFlags = static_cast<std::uint16_t>(
        (homing && (*flags & kFlgHomeFound) == 0 ? 0x1 : 0) | (homing ? 0x2 : 0) |
        ((*flags & kFlgHomingDone) != 0 ? 0x4 : 0) | ((*flags & kFlgHomeSwitch) != 0 ? 0x8 : 0));
    return trace.Return(homeFlags, ecErr_None, pErrCode);
}
