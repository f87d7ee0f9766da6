/*
 * Puts one axis's positions, motion state, flags and inputs into a single trace line.
 */
#include "SxAxisTrace.h"

#include "SxAxisStatus.h"

namespace vexo {

void _ecmSx_TraceAxisState(TApiCallLog* log, const char* label, int net, int axis) {
    // Without a log nothing is read, which spares an untraced call the status lookups below.
    if (log == nullptr) return;
    const double command = _ecmSxSt_GetPosition(net, axis, 0, nullptr);
    const double feedback = _ecmSxSt_GetPosition(net, axis, 1, nullptr);
    _ecDlog_LogParam(log, "%s: CP=%g, FP=%g, Mst=%d, Flg=0x%x, DI=0x%x\n", label, command, feedback,
                     _ecmSxSt_GetMotState(net, axis, nullptr), _ecmSxSt_GetFlags(net, axis, nullptr),
                     _ecmSxSt_GetDI(net, axis, nullptr));
}

}  // namespace vexo
