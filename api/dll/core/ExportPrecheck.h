#pragma once
// The network precheck every export that addresses a network runs before
// anything else: the number must be valid (-20) and, unless a host-table
// build runs in this process, the network must be cycling (-9).

#include <atomic>

class CWdmMgr;

namespace vexo {

// Set for the time a host-table build runs; the cycling test is then skipped
// for every network of the process.
extern std::atomic<bool> g_bBuildingHostTables;

// 0 when the export may go on, else the code it reports. An export's frame
// uses it as
//   if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly(0, code, err);
int NetPrecheckCode(const CWdmMgr& mgr, int net);
int NetPrecheckCode(int net);

// Writes the outcome through err (0 when it passes); true to go on.
bool NetPrecheck(int net, int* err);

}  // namespace vexo
