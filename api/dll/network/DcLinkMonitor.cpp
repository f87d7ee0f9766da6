// The distributed-clock and link monitor: for each network with a context,
// drops a stale set-up mark and sets the clocks up when the board has lost
// them (a network configured whose DC-ready bit is clear) or, when the
// cache holds the network, when the slaves' links changed: from the cache
// first, by measuring when a slave has no cached record.

#include "DcLinkMonitor.h"

#include <algorithm>

#include "Clock.h"
#include "DcSetupPasses.h"
#include "HouseKeep.h"
#include "HouseKeepDuties.h"
#include "LibRuntime.h"
#include "NetFlags.h"
#include "NetMarkHold.h"
#include "NetSlaveCount.h"
#include "PendingDutyHooks.h"
#include "SharedWord.h"
#include "SlaveAlState.h"
#include "TickMath.h"
#include "WdmMgr.h"

namespace vexo {

namespace {

constexpr std::uint32_t kDcReadyBit = 0x10;

// The passes of the house-keeping thread end early when it is asked to stop.
// While a pass waits (holding the set-up phase takes DC_Setup_Delay, 4 s by
// default), the duties that cannot wait are served on the thread's usual
// period: the output-synchronisation handshake (the board holds the outputs
// of a slave that asked for it until then, and takes nothing the
// application writes for them) and the re-initialisation of drives that
// entered OP (done late, it would switch a drive the board has begun homing
// back to the board's mode).
class HouseKeepWaits final : public DcPassControl {
 public:
    bool Sleep(unsigned ms) override {
        StoppableThread& thread = LibRuntimeThreads().HouseKeep;
        const win::DWORD start = win::timeGetTime();
        for (;;) {
            const win::DWORD waited = win::timeGetTime() - start;
            if (waited >= ms) return true;
            if (!thread.SleepFor(std::min<unsigned>(ms - waited, kHouseKeepPassMs))) return false;
            _ecGn_RunUrgentDuties(WdmMgr());
        }
    }
    bool StopAsked() const override { return LibRuntimeThreads().HouseKeep.StopRequested(); }
};

bool SetUpLost(int net, const WdmNetCtxt& ctxt) {
    const std::uint32_t flags = LoadShared(ctxt.NetFlags);
    return (flags & NetFlags::CfgStarted) == 0 && (flags & NetFlags::HostTablesBuilt) != 0 && !_ecNet_IsDcReady(net);
}

// Marks the network for a set-up of this process, for the life of the
// hold; false when another holds it.
bool Claim(WdmNetCtxt& ctxt, const NetMarkHold& setUp) {
    if (!setUp.Held()) return false;
    StoreShared(ctxt.DcSetupTime, win::timeGetTime());
    return true;
}

void MonitorNet(int net, WdmNetCtxt& ctxt, DcPassControl& waits) {
    if (TestBits(ctxt.NetFlags, NetFlags::DcSetupRunning) &&
        HasTimedOut(LoadShared(ctxt.DcSetupTime), win::timeGetTime(), kDcSetupMarkStaleMs)) {
        ClearBits(ctxt.NetFlags, NetFlags::DcSetupRunning);
    }
    if (_ecNet_DCSetup_HasIniData(net)) {
        if (!SetUpLost(net, ctxt) && !_ecNet_DCSetup_IsTopoChanged(net)) return;
        const NetMarkHold setUp(net, NetFlags::DcSetupRunning, NetMarkHold::Kind::Exclusive);
        if (!Claim(ctxt, setUp)) return;
        int result = 0;
        _ecNet_DCSetup_FromIni(net, &result, waits);
        if (result == -1 && !waits.StopAsked()) {
            StoreShared(ctxt.DcSetupTime, win::timeGetTime());
            _ecNet_DCSetup_Measure(net, waits);
        }
    } else {
        if (!SetUpLost(net, ctxt)) return;
        const NetMarkHold setUp(net, NetFlags::DcSetupRunning, NetMarkHold::Kind::Exclusive);
        if (!Claim(ctxt, setUp)) return;
        _ecNet_DCSetup_Measure(net, waits);
    }
}

}  // namespace

bool _ecNet_IsDcReady(int net) {
    std::uint32_t word = 0;
    if (!WdmMgr().ReadNetMem(net, 0, sizeof word, &word, nullptr)) return false;
    return (word & kDcReadyBit) != 0;
}

int _ecNet_CountPresentSlaves(int net) {
    const std::uint32_t configured = _ecNet_GetCfgSlaveCount(net, nullptr);
    int present = 0;
    for (std::uint32_t slave = 0; slave < configured && slave <= 0xFFFF; ++slave) {
        if (_ecSlv_GetAlState(net, static_cast<std::uint16_t>(slave), nullptr) != 0) ++present;
    }
    return present;
}

void _ecNet_MonitorDcLink() {
    CWdmMgr& mgr = WdmMgr();
    HouseKeepWaits waits;
    for (const NetMapPair& pair : mgr.NetMap()) {
        if (waits.StopAsked()) return;
        if (WdmNetCtxt* ctxt = mgr.GetNetCtxt(pair.net, nullptr)) MonitorNet(pair.net, *ctxt, waits);
    }
}

}  // namespace vexo
