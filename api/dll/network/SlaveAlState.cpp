/*
 * Reads a slave's state field from the shared slave table, giving 0 without a context or, with no
 * error of its own, for an index past the table.
 */
#include "network/SlaveAlState.h"

#include "EcSlvEntry.h"
#include "ErrOut.h"
#include "NetCtxtConst.h"
#include "WdmMgr.h"

namespace vexo {

std::uint8_t _ecSlv_GetAlState(int net, std::uint16_t slvIdx, int* err) {
    SetErr(err, ecErr_None);
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, err);
    if (ctxt == nullptr || slvIdx >= kMaxSlaves) return 0;
    return static_cast<std::uint8_t>(LoadField(ctxt->SlvTbl[slvIdx].Info, SlvInfo::State));
}

}  // namespace vexo
