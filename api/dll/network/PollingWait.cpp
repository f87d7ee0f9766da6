#include "network/PollingWait.h"

#include "NetFlags.h"
#include "SharedWord.h"
#include "WdmMgr.h"

namespace vexo {

bool IsNetCycling(int net) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    return ctxt != nullptr && TestBits(ctxt->NetFlags, NetFlags::Cycling);
}

}  // namespace vexo
