/*
 * Reads a slave's state field for an index given as int, so negative values are turned away as
 * well as those past the table.
 */
#include "SlvAlState.h"

#include "EcSlvEntry.h"
#include "ErrOut.h"
#include "NetCtxtConst.h"
#include "WdmMgr.h"

namespace vexo {

std::uint8_t _ecSlv_GetAlState(int net, int slvIdx, int* err) {
    SetErr(err, ecErr_None);
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, err);
    if (ctxt == nullptr || slvIdx < 0 || slvIdx >= static_cast<int>(kMaxSlaves)) return 0;
    return static_cast<std::uint8_t>(LoadField(ctxt->SlvTbl[slvIdx].Info, SlvInfo::State));
}

}  // namespace vexo
