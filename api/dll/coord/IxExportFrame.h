#pragma once
// The checks every interpolation export makes first, in this order: the
// network number (-20), the network cycling unless a host-table build runs
// (-9), the map index 0-31 (-40).

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "NetCtxtConst.h"
#include "VexoEcatErrCode.h"

namespace vexo {

inline int IxPrecheckCode(int net, int map) {
    if (const int code = NetPrecheckCode(net)) return code;
    if (map < 0 || map >= static_cast<int>(kMaxIxMaps)) return ecErr_BadIxMap;
    return ecErr_None;
}

}  // namespace vexo
