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

// The duties of every network that cannot wait: part of every pass, and run
// on the pass's period while a long duty (a distributed-clock set-up holding
// the clocks for DC_Setup_Delay) keeps the pass from coming round. These are
// the output-synchronisation handshake (a slave whose outputs the board
// holds gets them copied into the output image and is marked done; until
// then the board does not take what the application writes) and the slave
// marks: a drive that entered OP gets its mode of operation before an
// application starts it moving, not seconds later in the middle of a homing.
void _ecGn_RunUrgentDuties(const CWdmMgr& mgr);

}  // namespace vexo
