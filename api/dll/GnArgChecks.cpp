/*
 * Tests a device index against the board count at the time of the call, so while that count is 0
 * even index 0 fails.
 */
#include "GnArgChecks.h"

#include "EcErrCode.h"
#include "WdmMgr.h"

namespace vexo {

int _ecGn_DevIdxCheckCode(int dev) {
    return dev >= 0 && dev < WdmMgr().GetBoardCount() ? ecErr_None : ecErr_BadDevIndex;
}

int _ecGn_BoardMemCheckCode(int dev, int region, int offset) {
    if (const int code = _ecGn_DevIdxCheckCode(dev)) return code;
    return region >= 0 && region < kNumBoardRegions && offset >= 0 ? ecErr_None : ecErr_OutOfRange;
}

}  // namespace vexo
