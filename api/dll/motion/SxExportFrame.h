#pragma once
// The checks every single-axis export makes before its work, in this order:
// the network number (-20), the network cycling unless a host-table build
// runs (-9), the axis 0-63 and configured (-30, whatever the axis check
// itself says).

#include "ExportPrecheck.h"
#include "IndexChecks.h"
#include "NetCtxtConst.h"
#include "VexoEcatErrCode.h"

namespace vexo {

inline int SxPrecheckCode(int net, int axis) {
    if (const int code = NetPrecheckCode(net)) return code;
    if (axis < 0 || axis >= static_cast<int>(kMaxAxes) || !_ecmSx_IsValidAxis(net, static_cast<std::uint16_t>(axis), nullptr))
        return ecErr_BadAxis;
    return ecErr_None;
}

}  // namespace vexo
