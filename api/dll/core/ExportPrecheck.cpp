#include "ExportPrecheck.h"

#include "ErrOut.h"
#include "NetFlags.h"
#include "WdmMgr.h"

namespace vexo {

std::atomic<bool> g_bBuildingHostTables{false};

int NetPrecheckCode(const CWdmMgr& mgr, int net) {
    const TWdmNetEntry* entry = mgr.GetNetEntry(net);
    if (entry == nullptr) return ecErr_BadNet;
    if (g_bBuildingHostTables.load(std::memory_order_relaxed)) return ecErr_None;
    if (entry->NetCtxt == nullptr || !TestBits(entry->NetCtxt->NetFlags, NetFlags::Cycling))
        return ecErr_NetNotCycling;
    return ecErr_None;
}

int NetPrecheckCode(int net) { return NetPrecheckCode(WdmMgr(), net); }

bool NetPrecheck(int net, int* err) {
    const int code = NetPrecheckCode(net);
    SetErr(err, code);
    return code == ecErr_None;
}

}  // namespace vexo
