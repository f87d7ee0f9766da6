#include "network/PollingWait.h"

#include "EcSlvEntry.h"
#include "ErrOut.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "WdmMgr.h"
#include "network/NetAlState.h"

namespace vexo {

bool IsNetCycling(int net) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    return ctxt != nullptr && TestBits(ctxt->NetFlags, NetFlags::Cycling);
}

int ImageWaitRefusal(int net) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr || !TestBits(ctxt->NetFlags, NetFlags::Cycling)) return ecErr_NetNotCycling;
    if (TestBits(ctxt->NetFlags, NetFlags::ProcessData)) return ecErr_None;
    // The driver notes the state at each cycle: a network that reached
    // SAFE-OP a moment ago may not show it yet, the board already does.
    int err = ecErr_None;
    const std::uint8_t state = _ecNet_GetAlState(net, &err);
    return err == ecErr_None && (state & 0x0F) >= SlvInfo::kAlSafeOp ? ecErr_None : ecErr_NoProcessData;
}

}  // namespace vexo
