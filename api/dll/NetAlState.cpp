/*
 * Asks the driver for a network's AL state by board and port; a failed request returns 0, whatever
 * the reply byte holds.
 */
#include "NetAlState.h"

#include "ErrOut.h"
#include "WdmMgr.h"

namespace vexo {

std::uint8_t GetAlState(const CWdmMgr& mgr, int net, int* err) {
    std::uint8_t state = 0;
    const std::int32_t result =
        mgr.DrvRequest(mgr.GetBoardIdx(net), &state, sizeof state, WdmReqCode::GetAlState, mgr.GetPortIdx(net));
    SetErr(err, result);
    return result == 0 ? state : 0;
}

std::uint8_t _ecNet_GetAlState(int net, int* err) { return GetAlState(WdmMgr(), net, err); }

}  // namespace vexo
