#pragma once
// The trace lines that show an axis's state around a move, an override, a
// stop or a wait: "<label>: CP=%g, FP=%g, Mst=%d, Flg=0x%x, DI=0x%x\n"
// with the command and feedback positions in user units, the motion state,
// the flags and the inputs. Only while the call is traced.

#include "ApiCallLog.h"

namespace vexo {

void _ecmSx_TraceAxisState(TApiCallLog* log, const char* label, int net, int axis);

}  // namespace vexo
