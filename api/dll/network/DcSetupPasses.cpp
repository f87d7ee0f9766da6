#include "DcSetupPasses.h"

#include <algorithm>
#include <memory>

#include "Clock.h"
#include "DcMeasure.h"
#include "DcSetupIni.h"
#include "LibCfgTunes.h"
#include "NetCtxtConst.h"
#include "NetSlaveCount.h"
#include "ReverseConnections.h"
#include "SharedWord.h"
#include "TickMath.h"
#include "WdmMgr.h"

namespace vexo {

namespace {

constexpr std::uint32_t kMaxDcPositions = 0x10000;
constexpr unsigned kBeforeMeasureMs = 100;
constexpr unsigned kBeforeCachedMs = 500;
constexpr unsigned kHoldPeriodMs = 100;

// The board's set-up phase of one pass, from its accepted first step on.
class SetUpPhase {
 public:
    SetUpPhase(int net, std::uint32_t slaves, DcPassControl& control)
        : net_(net), slaves_(slaves), control_(control) {}

    // Whether a scan still finds the pass's slaves.
    bool SameSlaves() const {
        int error = 0;
        return _ecNet_ScanSlaves(net_, &error) == slaves_ && error == 0;
    }
    void Hold() const { _ecNet_DCStepCmd(net_, DcStep::Hold, Count(), nullptr, nullptr); }
    bool Going() const { return !control_.StopAsked(); }

    // The end of every pass: hold the phase, check the slaves once more,
    // hold it for DC_Setup_Delay after a success, and close it. True when
    // the pass succeeded and the board took the closing step.
    bool Close(bool succeeded) const {
        Hold();
        succeeded = SameSlaves() && succeeded;
        if (succeeded) {
            const std::uint32_t hold = _ecNet_DCSetup_HoldMs();
            const std::uint32_t start = win::timeGetTime();
            while (!HasTimedOut(start, win::timeGetTime(), hold)) {
                Hold();
                if (!control_.Sleep(kHoldPeriodMs)) {
                    succeeded = false;
                    break;
                }
            }
            succeeded = succeeded && SameSlaves();
        }
        const bool closed =
            _ecNet_DCStepCmd(net_, succeeded ? DcStep::EndSuccess : DcStep::EndFailure, Count(), nullptr, nullptr);
        return succeeded && closed;
    }

 private:
    std::int32_t Count() const { return static_cast<std::int32_t>(slaves_); }

    int net_;
    std::uint32_t slaves_;
    DcPassControl& control_;
};

bool ReadAll(int net, TEcDcTopo& topo) {
    for (TEcDcSlvWork& slave : topo.Slaves) {
        if (!_ecNet_DC_ReadSlvEscInfo(net, slave.Position, slave)) return false;
    }
    return true;
}

// Scans, creates the records, waits and opens the set-up phase; nothing
// when the scan failed, found fewer than 2 slaves or the board refused.
std::unique_ptr<TEcDcTopo> Begin(int net, unsigned waitMs, DcPassControl& control) {
    int error = 0;
    const std::uint32_t found = _ecNet_ScanSlaves(net, &error);
    if (error != 0 || found < 2 || found > kMaxDcPositions) return nullptr;
    auto topo = std::make_unique<TEcDcTopo>(found);
    if (!control.Sleep(waitMs)) return nullptr;
    if (!_ecNet_DCStepCmd(net, DcStep::Begin, static_cast<std::int32_t>(found), nullptr, nullptr)) return nullptr;
    return topo;
}

// Reads every slave and latches the receive times while a scan keeps
// finding the same slaves.
bool ReadAndLatch(int net, TEcDcTopo& topo, const SetUpPhase& phase) {
    return phase.SameSlaves() && ReadAll(net, topo) && phase.SameSlaves() && _ecNet_DC_LatchRecvTimes(net, topo);
}

// The loop byte of the slave's DL status, or `previous` when it cannot be read.
std::uint8_t LoopsOr(int net, std::uint32_t position, std::uint8_t previous) {
    std::uint8_t loops = 0;
    return _ecNet_ReadRegByPos(net, position, DcReg::DlStatusLoops, 1, &loops, nullptr) ? loops : previous;
}

}  // namespace

bool DcPassPlainWaits::Sleep(unsigned ms) {
    win::Sleep(ms);
    return true;
}

std::uint32_t _ecNet_DCSetup_HoldMs() { return static_cast<std::uint32_t>(std::max(0, _ecGn_GetDcSetupDelay())); }

bool _ecNet_DCSetup_Measure(int net, DcPassControl& control) {
    const auto topo = Begin(net, kBeforeMeasureMs, control);
    if (!topo) return false;
    const SetUpPhase phase(net, topo->Count(), control);
    DcLineList lines;
    bool ok = ReadAndLatch(net, *topo, phase);
    phase.Hold();
    _ecNet_DC_FindRedundLines(*topo, lines);
    ok = phase.SameSlaves() && ok && phase.Going();
    if (ok && (lines.Count() > 0 || _ecNet_DetectReverseConnections(net, *topo, false) > 0)) {
        // A ring or a slave connected in reverse: the measured total spread
        // evenly over the positions.
        const std::uint32_t step = _ecNet_DC_EvenSpreadTotal(*topo) / (topo->Count() - 1);
        for (TEcDcSlvWork& slave : topo->Slaves) slave.PropDelay = static_cast<std::int32_t>(step * slave.Position);
        ok = _ecNet_DC_WriteDelays(net, *topo);
    } else if (ok) {
        _ecNet_DC_BuildTopologyFromRoot(*topo);
        phase.Hold();
        // A slave without a distributed clock leaves the delays unwritten.
        if (_ecNet_DC_CalcDelays(*topo, false)) ok = _ecNet_DC_WriteDelays(net, *topo);
    }
    lines.Clear();
    return phase.Close(ok && phase.Going());
}

bool _ecNet_DCSetup_FromIni(int net, int* result, DcPassControl& control) {
    if (result != nullptr) *result = 0;
    const auto topo = Begin(net, kBeforeCachedMs, control);
    if (!topo) return false;
    const SetUpPhase phase(net, topo->Count(), control);
    bool ok = ReadAndLatch(net, *topo, phase) && phase.Going();
    if (ok) {
        const DcIniRecords cache(net);
        for (TEcDcSlvWork& slave : topo->Slaves) {
            TEcDCMeasSlvInfo info{};
            if (!cache.Find(slave.StaAddr, &info)) {
                ok = false;
                if (result != nullptr) *result = -1;
                continue;
            }
            for (int port = 0; port < kDcPorts; ++port) slave.Ports[port].LinkDelay = info.LinkDelay[port];
            slave.PropDelay = info.PropDelay;
        }
        ok = ok && _ecNet_DC_WriteDelays(net, *topo);
    }
    if (ok) {
        // The slaves' loop states as the set-up found them, for the
        // topology-change test.
        WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
        std::uint8_t loops = 0;
        for (const TEcDcSlvWork& slave : topo->Slaves) {
            loops = LoopsOr(net, slave.Position, loops);
            if (ctxt != nullptr && slave.Position < kMaxSlaves) StoreShared(ctxt->SlvDlSts[slave.Position], loops);
        }
    }
    return phase.Close(ok && phase.Going());
}

bool _ecNet_DCSetup_IsTopoChanged(int net) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) return false;
    const std::uint32_t configured = std::min<std::uint32_t>(_ecNet_GetCfgSlaveCount(net, nullptr), kMaxSlaves);
    std::uint8_t loops = 0;
    for (std::uint32_t position = 0; position < configured; position += 2) {
        loops = LoopsOr(net, position, loops);
        if (loops != LoadShared(ctxt->SlvDlSts[position])) return true;
    }
    return false;
}

bool _ecNet_DCSetup_HasIniData(int net) { return _ecNet_DCSetup_ReadIniSlave(net, 0, nullptr); }

}  // namespace vexo
