#pragma once
// The network duties the elected house-keeping process runs on every pass,
// for one network: configuration start mark, restart check, saved
// configuration, slave marks (drive re-initialisation, lost mark, output
// synchronisation) and the ESC error-counter poll.

class CWdmMgr;
struct WdmNetCtxt;

namespace vexo {

// A configuration start mark is dropped this long after CfgStartTime.
inline constexpr unsigned kCfgStartMarkMs = 10;

void _ecGn_RunNetDuties(const CWdmMgr& mgr, int net, WdmNetCtxt& ctxt);

}  // namespace vexo
