#pragma once
// The network precheck every export that addresses a network runs before
// anything else: the number must be valid (-20) and, unless a host-table
// build runs in this process, the network must be cycling (-9).

#include <atomic>

#include "EcErrCode.h"
#include "NetFlags.h"
#include "WdmMgr.h"

namespace vexo {

// Set for the time a host-table build runs; the cycling test is then skipped
// for every network of the process.
extern std::atomic<bool> g_bBuildingHostTables;

// 0 when the export may go on, else the code it reports, for the network's
// entry (null for a number that names none). Inline: the process-image
// exports run it on every call of an application's polling loop.
inline int NetPrecheckCode(const TWdmNetEntry* entry) {
    if (entry == nullptr) [[unlikely]] return ecErr_BadNet;
    if (g_bBuildingHostTables.load(std::memory_order_relaxed)) [[unlikely]] return ecErr_None;
    const WdmNetCtxt* ctxt = entry->NetCtxt;
    if (ctxt == nullptr || !TestBits(ctxt->NetFlags, NetFlags::Cycling)) [[unlikely]] return ecErr_NetNotCycling;
    return ecErr_None;
}

// An export's frame uses it as
//   if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly(0, code, err);
inline int NetPrecheckCode(const CWdmMgr& mgr, int net) { return NetPrecheckCode(mgr.GetNetEntry(net)); }
inline int NetPrecheckCode(int net) { return NetPrecheckCode(WdmMgr(), net); }

// Writes the outcome through err (0 when it passes); true to go on.
bool NetPrecheck(int net, int* err);

}  // namespace vexo
