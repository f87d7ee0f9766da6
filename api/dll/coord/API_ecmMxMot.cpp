// Multi-axis moves: several single axes started or stopped with one board
// command, each on its own profile, all in the same board cycle; the busy
// test and the waits over a list of axes. The commands go straight to the
// board: no router, no list motion.

#include <cstdint>
#include <span>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "ErrOut.h"
#include "ExportPrecheck.h"
#include "IndexChecks.h"
#include "MxPayload.h"
#include "motion/SxAxisStatus.h"
#include "VexoEcatSdk.h"
#include "network/IndexCompletion.h"

using namespace vexo;

namespace {

// How a list shows in the trace: its first element's text and whether it
// opens a continuation line or continues the current one.
struct ListText {
    // A printf format that also carries the list's name and opening brace. Its conversion must
    // match the element type: `%d` for ints, `%g` for doubles.
    const char* first;
    bool continuation;
};

// Writes the first value through `text.first` and the later ones through `next`; the closing brace
// is left to the caller. Axes 0 and 3 with `kAxisListText` and ", %d" give "[in] AxisList[] = {0,
// 3", and StartExport then adds "}, ".
template <class Value>
void TraceList(TApiCallLog* log, ListText text, const char* next, std::span<const Value> values) {
    if (log == nullptr || values.empty()) return;
    if (text.continuation) {
        _ecDlog_LogParam(log, text.first, values[0]);
    } else {
        _ecDlog_LogText(log, text.first, values[0]);
    }
    for (std::size_t i = 1; i < values.size(); ++i) _ecDlog_LogText(log, next, values[i]);
}

constexpr ListText kAxisListText{"[in] AxisList[] = {%d", true};

// A configured axis of 0-63 (the whole value, not a part of it).
bool IsListedAxisValid(int net, int axis) {
    // The range test has to come before the cast: cut to 16 bits, 65536 would become 0 and be
    // taken for axis 0.
    return axis >= 0 && axis < static_cast<int>(kMaxAxes) &&
           _ecmSx_IsValidAxis(net, static_cast<std::uint16_t>(axis), nullptr);
}

// Entry by entry: the axis (-30), then, for a start, its motion state
// (-1020 while it moves). 0 when every entry passes.
int CheckEntries(int net, std::span<const int> axes, bool start) {
    for (const int axis : axes) {
        if (!IsListedAxisValid(net, axis)) return ecErr_BadAxis;
        // The error output of the busy test is not asked for, so only its return value decides
        // here. A stop or a wait passes `start` as false and so accepts moving axes.
        if (start && _ecmSxSt_IsBusy(net, axis, nullptr)) return ecErr_AxisBusy;
    }
    return ecErr_None;
}

// The checks every export of the family makes before its work. Nothing
// when it may go on; otherwise how it ends: `silent` for an empty list
// (result 0, the error output left as it is).
struct ListCheck {
    int error = ecErr_None;
    bool silent = false;
    // True means "end now", not "failed": it also holds for the silent case, whose error is 0.
    // This lets an export write `if (const ListCheck check = ...)` and hand the check on to
    // EndEarly.
    explicit operator bool() const { return error != ecErr_None || silent; }
};

// The order of the tests decides what the caller sees. A bad network is reported even for an empty
// list, and an empty list ends silently even when its pointer is null. The span is built only
// after the count is known to be positive and the pointer not null.
ListCheck CheckList(int net, int count, const int* axes, int maxCount, bool start = false) {
    if (const int code = NetPrecheckCode(net)) return {code, false};
    // Negative counts are treated as an empty list too, which also keeps them out of the cast to
    // size_t below.
    if (count <= 0) return {ecErr_None, true};
    if (count > maxCount) return {ecErr_OutOfRange, false};
    if (axes == nullptr) return {ecErr_NullData, false};
    return {CheckEntries(net, std::span(axes, static_cast<std::size_t>(count)), start), false};
}

template <class Result>
Result EndEarly(CApiCallFrame& trace, const ListCheck& check, int* err) {
    // An error goes out through the frame, with result 0. The silent end writes only the exit line
    // of the trace: it shows Err=0, while the caller's error variable keeps its old value.
    if (!check.silent) return trace.ReturnEarly<Result>(0, check.error, err);
    _ecDlog_LogExit(trace.Log(), "Ret=%d, Err=%d\n", 0, 0);
    return 0;
}

// Selects the element type of `values`, the payload and the command code. Relative and absolute
// starts share one payload layout and differ only in the code, so the board tells distances from
// positions by the code alone.
enum class StartKind { Velocity, Relative, Absolute };

// What sets one start export apart from the others. `kind` must agree with the pointer the export
// passes on, since StartExport takes it as a void pointer and casts it by `kind`.
struct StartForm {
    const char* name;
    StartKind kind;
    // Picks the _FF sender; checks, payload and busy marking stay the same.
    bool fast;
    ListText axisText;
    ListText valueText;
};

// Builds, sends and confirms a start; `values` points at ints for the
// velocity starts and at doubles for the others.
int StartExport(const StartForm& form, int net, int count, const int* axisList, const void* values, int* err) {
    CApiCallFrame trace(kCallClassCommand, form.name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x, 0x%x): ", form.name, static_cast<unsigned>(net), count,
                     TraceAddr(axisList), TraceAddr(values), TraceAddr(err));
    // The velocity payload has one fixed size whatever the count, so its list is not limited here.
    // The payload of the other starts has a length that depends on the entries, so longer lists
    // are refused before it is filled.
    const int maxCount = form.kind == StartKind::Velocity ? INT32_MAX : kMaxMxEntries;
    if (const ListCheck check = CheckList(net, count, axisList, maxCount, true)) {
        return EndEarly<int>(trace, check, err);
    }
    // Tested after the list checks, so an empty list with null values still ends silently rather
    // than with an error.
    if (values == nullptr) return trace.ReturnEarly(0, ecErr_NullData, err);
    const std::span axes(axisList, static_cast<std::size_t>(count));

    TraceList(trace.Log(), form.axisText, ", %d", axes);
    _ecDlog_LogText(trace.Log(), "}, ");
    int error = 0;
    std::int32_t index = 0;
    // Both senders take the same arguments, so the choice is made once here. The lambda writes
    // `index` and `error` of the enclosing function, which the code below then reads.
    const auto send = [&](std::uint16_t code, std::uint16_t length, void* payload) {
        index = form.fast ? _ecGn_SendDspCmd_FF(net, MxCmd::kTarget, code, length, payload, &error)
                          : _ecGn_SendDspCmd(net, MxCmd::kTarget, code, length, payload, &error);
    };
    if (form.kind == StartKind::Velocity) {
        const std::span directions(static_cast<const int*>(values), axes.size());
        TraceList(trace.Log(), form.valueText, ", %d", directions);
        _ecDlog_LogText(trace.Log(), "}\n");
        MxVelocityPayload payload = MxVelocityPayloadOf(axes, directions);
        send(MxCmd::kVelocity, sizeof payload, &payload);
    } else {
        const std::span positions(static_cast<const double*>(values), axes.size());
        TraceList(trace.Log(), form.valueText, ", %g", positions);
        _ecDlog_LogText(trace.Log(), "}\n");
        MxValuesPayload payload;
        // The length sent is the one the builder returns, not the size of the whole struct as in
        // the velocity branch.
        const std::uint16_t length = MxValuesPayloadOf(axes, positions, payload);
        send(form.kind == StartKind::Relative ? MxCmd::kRelative : MxCmd::kAbsolute, length, &payload);
    }
    // Axes are marked only once the sender has reported no error, so a refused start leaves them
    // unmarked. Marking reports into the same `error`, so an error at the caller does not prove
    // that the command was never sent.
    if (error == 0) {
        for (const int axis : axes) _ecmSxSt_SetMoveCmdBusy(net, axis, &error);
    }
    return trace.Return(static_cast<int>(index), error, err);
}

// These texts continue the line the axis list stands on, hence the leading space and the false
// flag: "{0, 3}, " is followed by " DirList[] = {1, ...".
constexpr ListText kDirText{" DirList[] = {%d", false};
constexpr ListText kDistText{" DistList[] = {%g", false};
constexpr ListText kPosText{" PosList[] = {%g", false};

int StopExport(const char* name, bool fast, int net, int count, const int* axisList, int mode, int wait, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    // The _FF export has no wait parameter, so its header line leaves it out.
    if (fast) {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), count,
                         TraceAddr(axisList), mode, TraceAddr(err));
    } else {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), count,
                         TraceAddr(axisList), mode, wait, TraceAddr(err));
    }
    // Busy axes pass, as a stop is meant for axes that move. The length of the list is not
    // limited, because the payload holds axis masks and does not grow with the count.
    if (const ListCheck check = CheckList(net, count, axisList, INT32_MAX)) return EndEarly<int>(trace, check, err);
    const std::span axes(axisList, static_cast<std::size_t>(count));
    MxStopPayload payload{MxMasksOf(axes), static_cast<std::uint8_t>(mode), {}};
    int error = 0;
    std::int32_t index = 0;
    if (fast) {
        index = _ecGn_SendDspCmd_FF(net, MxCmd::kTarget, MxCmd::kStop, sizeof payload, &payload, &error);
    } else {
        TraceList(trace.Log(), kAxisListText, ", %d", axes);
        _ecDlog_LogText(trace.Log(), "}\n");
        index = _ecGn_SendDspCmd(net, MxCmd::kTarget, MxCmd::kStop, sizeof payload, &payload, &error);
        // The command's own completion is awaited first, then each axis, so the axes are not
        // looked at before the stop command is through. Both waits drop their errors: the result
        // tells about the send, not about how the waits ended. With index 0 there is nothing to
        // wait for.
        if (index != 0 && wait != 0) {
            _ecNet_WaitCmdIdxCompt(net, static_cast<std::uint32_t>(index), nullptr);
            for (const int axis : axes) _ecmSxSt_WaitCompt(net, axis, nullptr);
        }
    }
    return trace.Return(static_cast<int>(index), error, err);
}

// Waits for the axes one after another in list order and goes on after a failed wait, so it
// returns only when each axis has had its turn. The result is 1 only if each wait reported an end.
// An empty list gives 0 as well, with the error output untouched.
std::uint8_t WaitExport(const char* name, bool pumped, int net, int count, const int* axisList, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), count,
                     TraceAddr(axisList), TraceAddr(err));
    if (const ListCheck check = CheckList(net, count, axisList, INT32_MAX)) {
        return EndEarly<std::uint8_t>(trace, check, err);
    }
    int error = 0;
    bool allEnded = true;
    for (const int axis : std::span(axisList, static_cast<std::size_t>(count))) {
        // A fresh variable for each axis keeps a later success from wiping out an earlier error:
        // errors 0, -5, 0 leave -5. Of several errors the last one in the list is returned.
        int axisError = 0;
        const bool ended =
            pumped ? _ecmSxSt_WaitCompt_NB(net, axis, &axisError) : _ecmSxSt_WaitCompt(net, axis, &axisError);
        if (!ended) allEnded = false;
        if (axisError != 0) error = axisError;
    }
    return trace.Return<std::uint8_t>(allEnded ? 1 : 0, error, err);
}

}  // namespace

VEXO_API int ecmMxMot_VMoveStart(int nNetID, int nCount, const int* AxisList, const int* DirList, int* pErrCode) {
    static constexpr StartForm form{"ecmMxMot_VMoveStart", StartKind::Velocity, false, kAxisListText, kDirText};
    return StartExport(form, nNetID, nCount, AxisList, DirList, pErrCode);
}
VEXO_API int ecmMxMot_VMoveStart_FF(int nNetID, int nCount, const int* AxisList, const int* DirList, int* pErrCode) {
    static constexpr StartForm form{"ecmMxMot_VMoveStart_FF", StartKind::Velocity, true, kAxisListText, kDirText};
    return StartExport(form, nNetID, nCount, AxisList, DirList, pErrCode);
}
VEXO_API int ecmMxMot_MoveStart(int nNetID, int nCount, const int* AxisList, const double* DistList, int* pErrCode) {
    // Unlike the other forms, this one puts the axis list on the header line instead of opening a
    // line of its own, so `kAxisListText` does not fit here.
    static constexpr StartForm form{"ecmMxMot_MoveStart", StartKind::Relative, false,
                                    {" [in] AxisList[] = {%d", false}, kDistText};
    return StartExport(form, nNetID, nCount, AxisList, DistList, pErrCode);
}
VEXO_API int ecmMxMot_MoveStart_FF(int nNetID, int nCount, const int* AxisList, const double* DistList,
                                   int* pErrCode) {
    static constexpr StartForm form{"ecmMxMot_MoveStart_FF", StartKind::Relative, true, kAxisListText, kDistText};
    return StartExport(form, nNetID, nCount, AxisList, DistList, pErrCode);
}
VEXO_API int ecmMxMot_MoveToStart(int nNetID, int nCount, const int* AxisList, const double* PosList, int* pErrCode) {
    static constexpr StartForm form{"ecmMxMot_MoveToStart", StartKind::Absolute, false, kAxisListText, kPosText};
    return StartExport(form, nNetID, nCount, AxisList, PosList, pErrCode);
}
VEXO_API int ecmMxMot_MoveToStart_FF(int nNetID, int nCount, const int* AxisList, const double* PosList,
                                     int* pErrCode) {
    static constexpr StartForm form{"ecmMxMot_MoveToStart_FF", StartKind::Absolute, true, kAxisListText, kPosText};
    return StartExport(form, nNetID, nCount, AxisList, PosList, pErrCode);
}

VEXO_API int ecmMxMot_Stop(int nNetID, int nCount, const int* AxisList, int StopMode, int IsWaitCompt,
                           int* pErrCode) {
    // Any nonzero IsWaitCompt makes the call block until the waits on the listed axes have
    // returned.
    return StopExport("ecmMxMot_Stop", false, nNetID, nCount, AxisList, StopMode, IsWaitCompt, pErrCode);
}
VEXO_API int ecmMxMot_Stop_FF(int nNetID, int nCount, const int* AxisList, int StopMode, int* pErrCode) {
    // The 0 for the wait only fills the parameter; the fast path neither reads nor traces it.
    return StopExport("ecmMxMot_Stop_FF", true, nNetID, nCount, AxisList, StopMode, 0, pErrCode);
}

// Gives 1 as soon as one listed axis is busy. A failed check and an empty list also give 0, so a
// caller must look at the error, and at its own count, before taking 0 for "all at rest".
VEXO_API uint8_t ecmMxSt_IsBusy(int nNetID, int nCount, const int* AxisList, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmMxSt_IsBusy");
    _ecDlog_LogEnter(trace.Log(), "ecmMxSt_IsBusy (0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID), nCount,
                     TraceAddr(AxisList), TraceAddr(pErrCode));
    if (const ListCheck check = CheckList(nNetID, nCount, AxisList, INT32_MAX)) {
        return EndEarly<std::uint8_t>(trace, check, pErrCode);
    }
    bool busy = false;
    int error = 0;
    // The loop does not stop at the first busy axis, so errors of later axes are still picked up.
    // As in the waits, the last nonzero error wins.
    for (const int axis : std::span(AxisList, static_cast<std::size_t>(nCount))) {
        int state = 0;
        if (_ecmSxSt_IsBusy(nNetID, axis, &state)) busy = true;
        if (state != 0) error = state;
    }
    return trace.Return<std::uint8_t>(busy ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmMxSt_WaitCompt(int nNetID, int nCount, const int* AxisList, int* pErrCode) {
    return WaitExport("ecmMxSt_WaitCompt", false, nNetID, nCount, AxisList, pErrCode);
}
// Differs from ecmMxSt_WaitCompt only in the wait used for each axis; result and error are
// gathered the same way.
VEXO_API uint8_t ecmMxSt_WaitCompt_NB(int nNetID, int nCount, const int* AxisList, int* pErrCode) {
    return WaitExport("ecmMxSt_WaitCompt_NB", true, nNetID, nCount, AxisList, pErrCode);
}
