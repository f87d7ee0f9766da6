#include "LmPtmSlotHooks.h"

#include <chrono>
#include <thread>

#include "DspCmdSender.h"
#include "EcmQueCtl.h"
#include "NetFlags.h"
#include "WdmMgr.h"
#include "coord/LmChannel.h"
#include "Clock.h"

namespace vexo {
namespace {

void ResetSlot(TEcmLmHostSlot& slot) {
    std::lock_guard lock(slot.Lock);
    slot.CmdList.clear();
    slot.Cancel.store(false);
    slot.PumpBusy.store(false);
}

// Ends channel `idx` of a network when this process owns it, then drops the
// commands still queued on the host side. Nothing happens for a network that
// is invalid or not cycling.
void EndOwnedChannel(CWdmMgr& mgr, int net, int idx, TEcmLmCtl& ctl, TEcmLmHostSlot& slot,
                     std::uint16_t endCode, bool releaseLmAxes) {
    WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
    if (ctxt == nullptr || !TestBits(ctxt->NetFlags, NetFlags::Cycling)) return;

    const bool owned = TestBits(ctl.Flags, QueCtlFlags::kActive) &&
                       LoadShared(ctl.OwnerPid) == win::GetCurrentProcessId();
    if (owned) {
        ClearBits(ctl.Flags, QueCtlFlags::kActive);
        StoreShared(ctl.OwnerPid, std::uint32_t{0});
        if (releaseLmAxes) {
            for (TEcmAxisInfo& axis : ctxt->AxisTbl) {
                if (AxisFlags::SignedLmIdx(LoadShared(axis.Flags)) == idx)
                    StoreField(axis.Flags, AxisFlags::LmIdx, AxisFlags::kLmIdxNone);
            }
        }
        std::int32_t payload = idx;
        SendDspCmd(mgr, net, kDspTargetNet, endCode, sizeof payload, &payload, nullptr, kDspDefaultTimeoutMs);
    }

    slot.Cancel.store(true);
    while (slot.PumpBusy.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ResetSlot(slot);
}

}  // namespace

void _ecmLm_InitSlot(TWdmNetEntry& entry, int lmIdx) { ResetSlot(entry.LmSlots[lmIdx]); }
void _ecmLm_DeleteSlot(TWdmNetEntry& entry, int lmIdx) { ResetSlot(entry.LmSlots[lmIdx]); }
void _ecmLm_OnBoardOpen(int, int) {}

// The channel ends when this process owns it; its host queue empties.
void _ecmLm_OnBoardClose(CWdmMgr&, int net, int lmIdx) { _ecmLmCtl_End(net, lmIdx, true, nullptr); }

}  // namespace vexo
