/*
 * Works through one network's duties, with the flag words of its shared context serving as the
 * list of what is due: a duty tests its bits, acts and clears them. The restart check runs before
 * the saved-configuration test, because clearing HostTablesBuilt there can make the download due
 * in the same pass. Slave marks and output synchronisation are also reachable through the urgent
 * path, which covers all mapped networks.
 */
#include "HouseKeepDuties.h"

#include "Clock.h"
#include "coord/OrphanChannels.h"
#include "network/HostCfgFlag.h"
#include "network/OutputSync.h"
#include "NetCtxtConst.h"
#include "NetFlags.h"
#include "PendingDutyHooks.h"
#include "SavedCfgDownload.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

constexpr std::uint32_t kServoAxisType = 1;

void DropCfgStartMark(WdmNetCtxt& ctxt) {
    if (!TestBits(ctxt.NetFlags, NetFlags::CfgStarted)) return;
    if (win::timeGetTime() - LoadShared(ctxt.CfgStartTime) > kCfgStartMarkMs)
        ClearBits(ctxt.NetFlags, NetFlags::CfgStarted);
}

// The board answers 0 once it lost the configuration the library took over.
void CheckRestart(int net, WdmNetCtxt& ctxt) {
    constexpr std::uint32_t kDue = NetFlags::RestartCheck | NetFlags::Cycling;
    if ((LoadShared(ctxt.NetFlags) & kDue) != kDue) return;
    int error = 0;
    const std::uint8_t boardHasTables = _ecNet_GetHostCfgFlag(net, &error);
    if (error != 0) return;  // tried again on the next pass
    // An answer of 0 clears both bits, so the tables count as not built; any other answer clears
    // only the check.
    ClearBits(ctxt.NetFlags, NetFlags::RestartCheck | (boardHasTables == 0 ? NetFlags::HostTablesBuilt : 0u));
}

bool SavedCfgDue(const WdmNetCtxt& ctxt) {
    const std::uint32_t flags = LoadShared(ctxt.NetFlags);
    return (flags & NetFlags::HostTablesBuilt) == 0 && (flags & NetFlags::Cycling) != 0 &&
           (flags & NetFlags::CfgFileLoading) == 0;
}

void RunSlaveMarks(int net, WdmNetCtxt& ctxt) {
    // The slave count comes from shared memory, so it is bounded before it indexes SlvTbl.
    const unsigned count = BoundedCount(LoadShared(ctxt.NumSlvs), kMaxSlaves);
    for (unsigned s = 0; s < count; ++s) {
        std::uint32_t& info = ctxt.SlvTbl[s].Info;
        const std::uint32_t word = LoadShared(info);
        // Mark and state come from one snapshot of the word. A mark seen while the slave is not in
        // OP stays set for a later pass.
        if ((word & SlvInfo::kEnteredOp) != 0 && SlvInfo::State.get(word) == SlvInfo::kAlOp) {
            if (SlvInfo::AxisType.get(word) == kServoAxisType) _ecmSx_ReinitDriveAxes(net, static_cast<int>(s));
            // Cleared for slaves of other axis types too, which need no re-initialisation.
            ClearBits(info, SlvInfo::kEnteredOp);
        }
        if ((word & SlvInfo::kLost) != 0 && SlvInfo::AlState.get(word) != 0) ClearBits(info, SlvInfo::kLost);
    }
}

}  // namespace

void _ecGn_RunUrgentDuties(const CWdmMgr& mgr) {
    for (const NetMapPair& pair : mgr.NetMap()) {
        if (WdmNetCtxt* ctxt = mgr.GetNetCtxt(pair.net, nullptr)) {
            RunSlaveMarks(pair.net, *ctxt);
            _ecNet_SyncPendingOutputs(pair.net, *ctxt);
        }
    }
}

void _ecGn_RunNetDuties(const CWdmMgr& mgr, int net, WdmNetCtxt& ctxt) {
    DropCfgStartMark(ctxt);
    CheckRestart(net, ctxt);
    if (SavedCfgDue(ctxt)) _ecGn_DownloadSavedCfg(mgr, net, ctxt);

    RunSlaveMarks(net, ctxt);
    _ecNet_SyncPendingOutputs(net, ctxt);

    _ecNet_PollEscErrCnt(net, ctxt);
    _ecmLmPtm_EndOrphans(net, ctxt);
}

}  // namespace vexo
