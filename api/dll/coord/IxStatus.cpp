/*
 * Builds a map's wait and trace from per-axis calls over the list that the router reads. After a
 * blocking start the command index is waited for before the axes, since axes still idle from
 * before the command would otherwise look like a finished move.
 */
#include "IxStatus.h"

#include <cstdio>

#include "ErrOut.h"
#include "IndexChecks.h"
#include "IxRouter.h"
#include "motion/SxAxisStatus.h"
#include "motion/SxAxisTrace.h"
#include "network/IndexCompletion.h"

namespace vexo {
namespace {

template <bool (*Wait)(int, int, int*)>
bool WaitAll(int net, int map, int* err) {
    std::uint16_t axes[kMaxAxes];
    const int count = _ecmIx_GetAxisList(net, map, axes);
    bool ok = true;
    int error = 0;
    for (int i = 0; i < count; ++i) {
        int axisError = 0;
        // A failing axis does not end the loop: the remaining ones are still waited for, and a
        // later failure replaces the error. A map without axes gives true and error 0.
        if (!Wait(net, axes[i], &axisError)) {
            ok = false;
            error = axisError;
        }
    }
    SetErr(err, error);
    return ok;
}

}  // namespace

bool _ecmIxSt_WaitCompt(int net, int map, int* err) { return WaitAll<&_ecmSxSt_WaitCompt>(net, map, err); }
bool _ecmIxSt_WaitCompt_NB(int net, int map, int* err) { return WaitAll<&_ecmSxSt_WaitCompt_NB>(net, map, err); }

std::int32_t _ecmIx_WaitMoveEnd(IxForm form, int net, int map, std::uint32_t index, int& error) {
    if (_ecmIx_IsLmMapped(net, map, nullptr)) return error == 0 ? 1 : 0;  // only queued: nothing to wait for
    if (form == IxForm::Pumped) {
        _ecNet_WaitCmdIdxCompt_NB(net, index, nullptr);
        // Replaces the start's error with that of the axis waits, which alone decide the result.
        return _ecmIxSt_WaitCompt_NB(net, map, &error) ? 1 : 0;
    }
    _ecNet_WaitCmdIdxCompt(net, index, nullptr);
    return _ecmIxSt_WaitCompt(net, map, &error) ? 1 : 0;
}

void _ecmIx_TraceMapAxes(TApiCallLog* log, const char* label, int net, int map) {
    if (log == nullptr) return;
    std::uint16_t axes[kMaxAxes];
    const int count = _ecmIx_GetAxisList(net, map, axes);
    for (int i = 0; i < count; ++i) {
        // Entries that are not valid axes are left out of the trace.
        if (!_ecmSx_IsValidAxis(net, axes[i], nullptr)) continue;
        char text[48];
        std::snprintf(text, sizeof text, "%s(Axis%d)", label, axes[i]);
        _ecmSx_TraceAxisState(log, text, net, axes[i]);
    }
}

}  // namespace vexo
