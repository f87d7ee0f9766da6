// Line moves of a map: one distance or target per map axis, in the four
// forms (start, fast start, blocking, message-pumping), and the speed
// override of the running line.

#include <cstdint>
#include <cstring>

#include "ErrOut.h"
#include "IxCmdCodes.h"
#include "IxExportFrame.h"
#include "IxPayload.h"
#include "IxRouter.h"
#include "IxStatus.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// How the list shows in the trace: the first element's text and whether it
// is a continuation line.
struct ListLabel {
    // A printf format, not finished text: it takes the first element as its %g. SendLine adds the
    // remaining elements and the closing brace.
    const char* first;
    // Chooses the log call for the first element: _ecDlog_LogParam when true, _ecDlog_LogText when
    // false.
    bool continuation;
};

// Builds and sends command 230 or 231 (the router's result), tracing the
// list and the axes before the move.
std::uint32_t SendLine(int net, int map, std::uint16_t code, bool fast, const double* values, ListLabel label,
                       int* err, TApiCallLog* log) {
    std::uint16_t axes[kMaxAxes];
    const int count = _ecmIx_GetAxisList(net, map, axes);
    // With no axes there is nothing to read, so a null list is then let through. Returning 0 makes
    // the waiting forms in LineExport stop before their wait.
    if (values == nullptr && count > 0) {
        SetErr(err, ecErr_NullData);
        return 0;
    }
    IxLinePayload payload{map, {}};
    // Reads one double per map axis, so the caller's array must be at least that long. The count
    // is tested first because a negative one would become huge in the cast to size_t.
    if (count > 0) std::memcpy(payload.Values, values, sizeof(double) * static_cast<std::size_t>(count));
    // The list is traced after the null check and only with at least one element, since values[0]
    // is read unconditionally in both branches.
    if (log != nullptr && count > 0) {
        if (label.continuation) {
            _ecDlog_LogParam(log, label.first, values[0]);
        } else {
            _ecDlog_LogText(log, label.first, values[0]);
        }
        for (int i = 1; i < count; ++i) _ecDlog_LogText(log, ", %g", values[i]);
        _ecDlog_LogText(log, "}\n");
    }
    _ecmIx_TraceMapAxes(log, "Before Move", net, map);
    // Sends only the filled part of the payload: 4 bytes for the map and 8 per axis, so 20 bytes
    // for two axes. Distances and targets share this layout; code alone tells the board which they
    // are.
    return _ecmIx_SendCmd(net, map, fast, IxCmd::kTarget, code, static_cast<std::uint16_t>(4 + 8 * count), &payload,
                          err);
}

// Common body of the eight line exports. The checks come first, then SendLine, and then the form
// decides whether the command index or the result of a wait is returned.
std::int32_t LineExport(const char* name, IxForm form, std::uint16_t code, ListLabel label, int net, int map,
                        const double* values, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), map,
                     TraceAddr(values), TraceAddr(err));
    if (const int check = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, check, err);
    int error = 0;
    const std::uint32_t index = SendLine(net, map, code, form == IxForm::Fast, values, label, &error, trace.Log());
    if (form == IxForm::Start || form == IxForm::Fast) return trace.Return(static_cast<std::int32_t>(index), error, err);
    // An index of 0 means nothing was sent, so a wait would have no move to follow.
    if (index == 0) return trace.ReturnEarly(0, error, err);
    const std::int32_t result = _ecmIx_WaitMoveEnd(form, net, map, index, error);
    // Pairs with the "Before Move" trace in SendLine. Only the waiting forms write it, because for
    // the others the move may still be running when the export returns.
    _ecmIx_TraceMapAxes(trace.Log(), "After Move", net, map);
    return trace.Return(result, error, err);
}

// The labels differ in their leading space as well as in the continuation flag, and both reach the
// log, so changing one alters the text that the exports using it write.
constexpr ListLabel kDistLabel{" [in] DistList[] = {%g", false};
constexpr ListLabel kDistFastLabel{"[in] DistList[] = {%g", true};
constexpr ListLabel kPosLabel{"[in] PosList[] = {%g", true};
constexpr ListLabel kPosFastLabel{" [in] PosList[] = {%g", true};

// Common body of the two override exports. It takes no speed argument: the command carries nothing
// but the map.
int OverrideExport(const char* name, int net, int map, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), map, TraceAddr(err));
    if (const int check = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, check, err);
    // The whole payload is this one 32-bit map number, so a plain integer is sent in place of a
    // struct.
    std::int32_t payload = map;
    int error = 0;
    const std::uint32_t index =
        _ecmIx_SendCmd(net, map, false, IxCmd::kTarget, IxCmd::kLineOverrideSpeed, sizeof payload, &payload, &error);
    return trace.Return(static_cast<int>(index), error, err);
}

}  // namespace

// Returns the command index as soon as the command is handed over; a non-zero result does not mean
// that the line is finished.
VEXO_API int ecmIxMot_LineStart(int nNetID, int nMapID, const double* DistList, int* pErrCode) {
    return LineExport("ecmIxMot_LineStart", IxForm::Start, IxCmd::kLine, kDistLabel, nNetID, nMapID, DistList, pErrCode);
}
VEXO_API int ecmIxMot_LineStart_FF(int nNetID, int nMapID, const double* DistList, int* pErrCode) {
    return LineExport("ecmIxMot_LineStart_FF", IxForm::Fast, IxCmd::kLine, kDistFastLabel, nNetID, nMapID, DistList,
                      pErrCode);
}
// Returns only after the wait, with its result cut to 8 bits; the command index is not handed out.
VEXO_API uint8_t ecmIxMot_Line(int nNetID, int nMapID, const double* DistList, int* pErrCode) {
    return static_cast<uint8_t>(
        LineExport("ecmIxMot_Line", IxForm::Blocking, IxCmd::kLine, kDistLabel, nNetID, nMapID, DistList, pErrCode));
}
VEXO_API uint8_t ecmIxMot_Line_NB(int nNetID, int nMapID, const double* DistList, int* pErrCode) {
    return static_cast<uint8_t>(
        LineExport("ecmIxMot_Line_NB", IxForm::Pumped, IxCmd::kLine, kDistLabel, nNetID, nMapID, DistList, pErrCode));
}
// PosList holds targets, sent with kLineTo; the path through the code is that of the distance
// forms.
VEXO_API int ecmIxMot_LineToStart(int nNetID, int nMapID, const double* PosList, int* pErrCode) {
    return LineExport("ecmIxMot_LineToStart", IxForm::Start, IxCmd::kLineTo, kPosLabel, nNetID, nMapID, PosList,
                      pErrCode);
}
VEXO_API int ecmIxMot_LineToStart_FF(int nNetID, int nMapID, const double* PosList, int* pErrCode) {
    return LineExport("ecmIxMot_LineToStart_FF", IxForm::Fast, IxCmd::kLineTo, kPosFastLabel, nNetID, nMapID, PosList,
                      pErrCode);
}
VEXO_API uint8_t ecmIxMot_LineTo(int nNetID, int nMapID, const double* PosList, int* pErrCode) {
    return static_cast<uint8_t>(
        LineExport("ecmIxMot_LineTo", IxForm::Blocking, IxCmd::kLineTo, kPosLabel, nNetID, nMapID, PosList, pErrCode));
}
VEXO_API uint8_t ecmIxMot_LineTo_NB(int nNetID, int nMapID, const double* PosList, int* pErrCode) {
    return static_cast<uint8_t>(
        LineExport("ecmIxMot_LineTo_NB", IxForm::Pumped, IxCmd::kLineTo, kPosLabel, nNetID, nMapID, PosList, pErrCode));
}
VEXO_API int ecmIxMot_Line_OverrideSpeed(int nNetID, int nMapID, int* pErrCode) {
    return OverrideExport("ecmIxMot_Line_OverrideSpeed", nNetID, nMapID, pErrCode);
}
// Sends the same command as ecmIxMot_Line_OverrideSpeed; the two differ only in the name that is
// traced.
VEXO_API int ecmIxMot_LineTo_OverrideSpeed(int nNetID, int nMapID, int* pErrCode) {
    return OverrideExport("ecmIxMot_LineTo_OverrideSpeed", nNetID, nMapID, pErrCode);
}
