// Moves of single axes: relative and absolute, by the axis's speed pattern
// or in a given time, each in four forms (start, fast start, blocking,
// message-pumping); overrides of the running move's speed, distance and
// target; the smart move that starts or retargets; and the stop.

#include <cstdint>
#include <optional>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "SxAxisStatus.h"
#include "SxAxisTrace.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "SxMoveSenders.h"
#include "SxPayload.h"
#include "VexoEcatSdk.h"
#include "network/IndexCompletion.h"

using namespace vexo;

namespace {

// How a move export sends and what it waits for.
enum class Form {
    Start,         // sends, returns the command index
    Fast,          // the same through the fast sender
    Blocking,      // starts, then waits until the axis is idle
    PumpedByIndex, // starts, waits for the command, then waits pumping messages
    Pumped,        // starts, then waits pumping messages
};

// One move as its export describes it. The time is present exactly for the two in-time codes;
// SendMove reads it for these without a check, so a code and its time have to be changed together.
struct Move {
    const char* name;
    std::uint16_t code;
    double value;
    std::optional<double> time;
};

std::int32_t SendMove(const Move& move, int net, int axis, bool fast, int* err) {
    switch (move.code) {
        case SxCmd::kMoveRel:
            return _ecmSxMot_SendMove(net, axis, move.value, err, fast);
        case SxCmd::kMoveAbs:
            return _ecmSxMot_SendMoveTo(net, axis, move.value, err, fast);
        case SxCmd::kMoveRelInTime:
            return _ecmSxMot_SendMoveInTime(net, axis, move.value, *move.time, err, fast);
        // Stands for the absolute move in a given time. A new move code needs its own case above,
        // or it would end up here and read a time that may be absent.
        default:
            return _ecmSxMot_SendMoveToInTime(net, axis, move.value, *move.time, err, fast);
    }
}

// All sixteen plain move exports run through here. The start forms return the command index at
// once; the waiting forms return 1 when the wait ended well and 0 otherwise, with the reason in
// err.
std::int32_t MoveExport(Form form, const Move& move, int net, int axis, int* err) {
    const bool waits = form == Form::Blocking || form == Form::PumpedByIndex || form == Form::Pumped;
    CApiCallFrame trace(kCallClassCommand, move.name);
    // The presence of the time picks the log line, so that the format always matches the number of
    // arguments.
    if (move.time) {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %g, %g, 0x%x): ", move.name, static_cast<unsigned>(net), axis,
                         move.value, *move.time, TraceAddr(err));
    } else {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %g, 0x%x): ", move.name, static_cast<unsigned>(net), axis,
                         move.value, TraceAddr(err));
    }
    if (const int code = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, code, err);
    // Traced before the send, so that the log shows the state the move starts from.
    _ecmSx_TraceAxisState(trace.Log(), "Before Move", net, axis);
    int error = 0;
    // Only the Fast form uses the fast sender; the three waiting forms start through the normal
    // one.
    const std::int32_t index = SendMove(move, net, axis, form == Form::Fast, &error);
    if (!waits) return trace.Return(index, error, err);

    // PumpedByIndex judges the start by the index alone, the other two waiting forms by the error
    // alone. So an index of 7 together with an error goes on for PumpedByIndex and ends here for
    // Blocking and Pumped.
    if (form == Form::PumpedByIndex ? index == 0 : error != 0) return trace.ReturnEarly(0, error, err);
    bool ended = true;
    if (_ecmSxSt_IsLmMapped(net, axis, nullptr)) {
        // Only queued for list motion: nothing to wait for.
        ended = form != Form::PumpedByIndex || index != 0;
    } else {
        if (form == Form::PumpedByIndex) {
            // This form passed the test above by its index, so error may still hold something from
            // the send. It is cleared so that the result reflects the waits only.
            error = 0;
            // The command is waited for first, then the axis: until the command has been carried
            // out, the axis state may still be the one from before the move.
            _ecNet_WaitCmdIdxCompt(net, static_cast<std::uint32_t>(index), &error);
        }
        // Blocking is the only form that waits without pumping messages; both pumped forms share
        // the other wait.
        ended = form == Form::Blocking ? _ecmSxSt_WaitCompt(net, axis, &error) : _ecmSxSt_WaitCompt_NB(net, axis, &error);
    }
    _ecmSx_TraceAxisState(trace.Log(), "After Move", net, axis);
    return trace.Return(ended ? 1 : 0, error, err);
}

// This and the next three functions pair each command code with the presence or absence of the
// time, which keeps the rule SendMove relies on. Exports should build their moves through them.
std::int32_t Relative(const char* name, Form form, int net, int axis, double distance, int* err) {
    return MoveExport(form, {name, SxCmd::kMoveRel, distance, std::nullopt}, net, axis, err);
}
std::int32_t Absolute(const char* name, Form form, int net, int axis, double position, int* err) {
    return MoveExport(form, {name, SxCmd::kMoveAbs, position, std::nullopt}, net, axis, err);
}
std::int32_t RelativeInTime(const char* name, Form form, int net, int axis, double distance, double time, int* err) {
    return MoveExport(form, {name, SxCmd::kMoveRelInTime, distance, time}, net, axis, err);
}
std::int32_t AbsoluteInTime(const char* name, Form form, int net, int axis, double position, double time, int* err) {
    return MoveExport(form, {name, SxCmd::kMoveAbsInTime, position, time}, net, axis, err);
}

// The distance (164) or target (165) override through the normal sender,
// with the board's answered ignored flag.
std::int32_t SendOverride(int net, int axis, std::uint16_t code, double value, std::uint8_t* ignored, int* err) {
    // The flag starts at 0, so a send that brings back no answer does not read as an ignored
    // override.
    SxOverridePayload payload{axis, value, 0, {}};
    const std::int32_t index = _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, code, sizeof payload, &payload, err);
    // Read after the send, because the answer comes back in the same payload.
    if (ignored != nullptr) *ignored = payload.IsIgnored;
    return index;
}

// For commands whose whole payload is the 32-bit axis number. The local copy gives the sender a
// buffer it may write to.
std::int32_t SendAxisOnly(int net, int axis, std::uint16_t code, int* err) {
    std::int32_t payload = axis;
    return _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, code, sizeof payload, &payload, err);
}

// Shared by the distance and target overrides, which differ only in their code. An ignored
// override is not turned into an error here: the index is returned as usual, and only *pIgnored
// tells the caller that the move was left as it was.
int OverrideExport(const char* name, std::uint16_t code, int net, int axis, double value, uint8_t* pIgnored, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %g, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), axis, value,
                     TraceAddr(pIgnored), TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, check, err);
    _ecmSx_TraceAxisState(trace.Log(), "Before Override", net, axis);
    int error = 0;
    // A local flag takes the answer, so the caller may pass a null pIgnored. When the precheck
    // refuses the call, *pIgnored is not touched.
    std::uint8_t ignored = 0;
    const std::int32_t index = SendOverride(net, axis, code, value, &ignored, &error);
    if (pIgnored != nullptr) {
        *pIgnored = ignored;
        _ecDlog_LogParam(trace.Log(), "*IsIgnored = %d, ", ignored);
    }
    return trace.Return(index, error, err);
}

// Both stops return the command index, also after a successful wait, unlike the waiting moves,
// which return 1. Only the normal stop can wait; the fast one ignores wait.
int StopExport(const char* name, bool fast, int net, int axis, int mode, int wait, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    // The fast export has no wait parameter, so its log line leaves it out.
    if (fast) {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, mode,
                         TraceAddr(err));
    } else {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, mode,
                         wait, TraceAddr(err));
    }
    if (const int code = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, code, err);
    SxByteAxisPayload payload{static_cast<std::uint8_t>(axis), static_cast<std::uint8_t>(mode)};
    int error = 0;
    std::int32_t result =
        fast ? _ecGn_SendDspCmd_FF(net, SxCmd::kAxisTarget, SxCmd::kStop, sizeof payload, &payload, &error)
             : _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kStop, sizeof payload, &payload, &error);
    // The fast form leaves before any status is read or traced, which keeps it short.
    if (fast) return trace.Return(result, error, err);
    // Waits only when the stop was sent. A failed wait changes the result to 0, so a caller who
    // asked to wait can take a nonzero result as sent and ended.
    if (error == 0 && wait != 0 && !_ecmSxSt_WaitCompt(net, axis, &error)) result = 0;
    // Without a wait the axis may still be slowing down, so the state is labelled as the one
    // before the stop.
    _ecmSx_TraceAxisState(trace.Log(), wait != 0 ? "After Stop" : "Before Stop", net, axis);
    return trace.Return(result, error, err);
}

}  // namespace

// --- Relative moves.
VEXO_API int ecmSxMot_MoveStart(int nNetID, int nAxisID, double Dist, int* pErrCode) {
    return Relative("ecmSxMot_MoveStart", Form::Start, nNetID, nAxisID, Dist, pErrCode);
}
VEXO_API int ecmSxMot_MoveStart_FF(int nNetID, int nAxisID, double Dist, int* pErrCode) {
    return Relative("ecmSxMot_MoveStart_FF", Form::Fast, nNetID, nAxisID, Dist, pErrCode);
}
VEXO_API uint8_t ecmSxMot_Move(int nNetID, int nAxisID, double Dist, int* pErrCode) {
    // Narrowing to 8 bits loses nothing, since the waiting forms return 0 or 1. It would not do
    // for a start form, where command index 256 would become 0.
    return static_cast<uint8_t>(Relative("ecmSxMot_Move", Form::Blocking, nNetID, nAxisID, Dist, pErrCode));
}
VEXO_API uint8_t ecmSxMot_Move_NB(int nNetID, int nAxisID, double Dist, int* pErrCode) {
    // The relative pumped moves use PumpedByIndex and so wait for the command before the axis; the
    // absolute ones use Pumped and wait for the axis only.
    return static_cast<uint8_t>(Relative("ecmSxMot_Move_NB", Form::PumpedByIndex, nNetID, nAxisID, Dist, pErrCode));
}

// --- Absolute moves.
VEXO_API int ecmSxMot_MoveToStart(int nNetID, int nAxisID, double Pos, int* pErrCode) {
    return Absolute("ecmSxMot_MoveToStart", Form::Start, nNetID, nAxisID, Pos, pErrCode);
}
VEXO_API int ecmSxMot_MoveToStart_FF(int nNetID, int nAxisID, double Pos, int* pErrCode) {
    return Absolute("ecmSxMot_MoveToStart_FF", Form::Fast, nNetID, nAxisID, Pos, pErrCode);
}
VEXO_API uint8_t ecmSxMot_MoveTo(int nNetID, int nAxisID, double Pos, int* pErrCode) {
    return static_cast<uint8_t>(Absolute("ecmSxMot_MoveTo", Form::Blocking, nNetID, nAxisID, Pos, pErrCode));
}
VEXO_API uint8_t ecmSxMot_MoveTo_NB(int nNetID, int nAxisID, double Pos, int* pErrCode) {
    return static_cast<uint8_t>(Absolute("ecmSxMot_MoveTo_NB", Form::Pumped, nNetID, nAxisID, Pos, pErrCode));
}

// --- Relative moves in a given time.
VEXO_API int ecmSxMot_MoveStart_InTime(int nNetID, int nAxisID, double Dist, double Time, int* pErrCode) {
    return RelativeInTime("ecmSxMot_MoveStart_InTime", Form::Start, nNetID, nAxisID, Dist, Time, pErrCode);
}
VEXO_API int ecmSxMot_MoveStart_InTime_FF(int nNetID, int nAxisID, double Dist, double Time, int* pErrCode) {
    return RelativeInTime("ecmSxMot_MoveStart_InTime_FF", Form::Fast, nNetID, nAxisID, Dist, Time, pErrCode);
}
VEXO_API uint8_t ecmSxMot_Move_InTime(int nNetID, int nAxisID, double Dist, double Time, int* pErrCode) {
    return static_cast<uint8_t>(
        RelativeInTime("ecmSxMot_Move_InTime", Form::Blocking, nNetID, nAxisID, Dist, Time, pErrCode));
}
VEXO_API uint8_t ecmSxMot_Move_InTime_NB(int nNetID, int nAxisID, double Dist, double Time, int* pErrCode) {
    return static_cast<uint8_t>(
        RelativeInTime("ecmSxMot_Move_InTime_NB", Form::PumpedByIndex, nNetID, nAxisID, Dist, Time, pErrCode));
}

// --- Absolute moves in a given time.
VEXO_API int ecmSxMot_MoveToStart_InTime(int nNetID, int nAxisID, double Pos, double Time, int* pErrCode) {
    return AbsoluteInTime("ecmSxMot_MoveToStart_InTime", Form::Start, nNetID, nAxisID, Pos, Time, pErrCode);
}
VEXO_API int ecmSxMot_MoveToStart_InTime_FF(int nNetID, int nAxisID, double Pos, double Time, int* pErrCode) {
    return AbsoluteInTime("ecmSxMot_MoveToStart_InTime_FF", Form::Fast, nNetID, nAxisID, Pos, Time, pErrCode);
}
VEXO_API uint8_t ecmSxMot_MoveTo_InTime(int nNetID, int nAxisID, double Pos, double Time, int* pErrCode) {
    return static_cast<uint8_t>(
        AbsoluteInTime("ecmSxMot_MoveTo_InTime", Form::Blocking, nNetID, nAxisID, Pos, Time, pErrCode));
}
VEXO_API uint8_t ecmSxMot_MoveTo_InTime_NB(int nNetID, int nAxisID, double Pos, double Time, int* pErrCode) {
    // Judged by the error and without a wait for the command, as in MoveTo_NB and unlike
    // Move_InTime_NB.
    return static_cast<uint8_t>(
        AbsoluteInTime("ecmSxMot_MoveTo_InTime_NB", Form::Pumped, nNetID, nAxisID, Pos, Time, pErrCode));
}

// --- Overrides of the running move.
VEXO_API int ecmSxMot_OverrideSpeed(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxMot_OverrideSpeed");
    _ecDlog_LogEnter(trace.Log(), "ecmSxMot_OverrideSpeed (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    _ecmSx_TraceAxisState(trace.Log(), "Before Override", nNetID, nAxisID);
    int error = 0;
    const std::int32_t index = SendAxisOnly(nNetID, nAxisID, SxCmd::kOverrideSpeed, &error);
    return trace.Return(index, error, pErrCode);
}

VEXO_API int ecmSxMot_OverrideMove(int nNetID, int nAxisID, double Dist, uint8_t* pIsIgnored, int* pErrCode) {
    return OverrideExport("ecmSxMot_OverrideMove", SxCmd::kOverrideMove, nNetID, nAxisID, Dist, pIsIgnored, pErrCode);
}

VEXO_API int ecmSxMot_OverrideMoveTo(int nNetID, int nAxisID, double Pos, uint8_t* pIsIgnored, int* pErrCode) {
    return OverrideExport("ecmSxMot_OverrideMoveTo", SxCmd::kOverrideMoveTo, nNetID, nAxisID, Pos, pIsIgnored,
                          pErrCode);
}

// Brings the axis to Pos whether it stands or moves: an idle axis gets a new absolute move, a
// moving one gets its target overridden, and in both cases a speed override follows. *pIsIgnored
// is only ever set to 1 here, never to 0, so the caller clears it before the call.
VEXO_API int ecm_ODM_SxMot_SmartMoveToStart(int nNetID, int nAxisID, double Pos, uint8_t* pIsIgnored, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecm_ODM_SxMot_SmartMoveToStart");
    _ecDlog_LogEnter(trace.Log(), "ecm_ODM_SxMot_SmartMoveToStart (0x%x, %d, %g, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, Pos, TraceAddr(pIsIgnored), TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    _ecmSx_TraceAxisState(trace.Log(), "Before Override", nNetID, nAxisID);
    int error = 0;
    std::int32_t result = 0;
    // State 0 means idle. The query gets no error pointer, so a failure to read the state is not
    // reported by itself; only the returned state counts.
    if (_ecmSxSt_GetMotState(nNetID, nAxisID, nullptr) == 0) {
        result = _ecmSxMot_SendMoveTo(nNetID, nAxisID, Pos, &error);
    } else {
        std::uint8_t ignored = 0;
        result = SendOverride(nNetID, nAxisID, SxCmd::kOverrideMoveTo, Pos, &ignored, &error);
        if (pIsIgnored != nullptr && _ecmSxSt_GetMotState(nNetID, nAxisID, nullptr) == 0) {
            // The move ended before the new target reached it: a new move goes there.
            _ecDlog_LogParam(trace.Log(), "*IsIgnored = %d, ", *pIsIgnored);
            result = _ecmSxMot_SendMoveTo(nNetID, nAxisID, Pos, &error);
        } else if (pIsIgnored != nullptr && error == 0 && ignored != 0) {
            // The running move keeps its old target: the caller learns so.
            *pIsIgnored = 1;
        }
    }
    // A failed move or target override ends the call before the speed override, and is reported as
    // ignored because the axis did not take the new target.
    if (error != 0) {
        if (pIsIgnored != nullptr) *pIsIgnored = 1;
        return trace.Return(result, error, pErrCode);
    }
    // Its index replaces the one of the move, so the caller gets the index of the last command
    // sent. If this send fails, the error is returned although the new target was already sent,
    // and *pIsIgnored stays as it is.
    result = SendAxisOnly(nNetID, nAxisID, SxCmd::kOverrideSpeed, &error);
    return trace.Return(result, error, pErrCode);
}

// --- Stops.
VEXO_API int ecmSxMot_Stop(int nNetID, int nAxisID, int nStopMode, int nIsWaitCompt, int* pErrCode) {
    // Any nonzero nIsWaitCompt makes the call block until the axis has stopped or the wait fails.
    return StopExport("ecmSxMot_Stop", false, nNetID, nAxisID, nStopMode, nIsWaitCompt, pErrCode);
}

VEXO_API int ecmSxMot_Stop_FF(int nNetID, int nAxisID, int nStopMode, int* pErrCode) {
    // The 0 only fills the wait parameter, which the fast form does not use.
    return StopExport("ecmSxMot_Stop_FF", true, nNetID, nAxisID, nStopMode, 0, pErrCode);
}
