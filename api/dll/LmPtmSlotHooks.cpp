#include "LmPtmSlotHooks.h"

#include "coord/LmChannel.h"

namespace vexo {
namespace {

void ResetSlot(TEcmLmHostSlot& slot) {
    std::lock_guard lock(slot.Lock);
    slot.CmdList.clear();
    slot.Cancel.store(false);
    slot.PumpBusy.store(false);
}

}  // namespace

void _ecmLm_InitSlot(TWdmNetEntry& entry, int lmIdx) { ResetSlot(entry.LmSlots[lmIdx]); }
void _ecmLm_DeleteSlot(TWdmNetEntry& entry, int lmIdx) { ResetSlot(entry.LmSlots[lmIdx]); }
void _ecmLm_OnBoardOpen(int, int) {}

// The channel ends when this process owns it; its host queue empties.
void _ecmLm_OnBoardClose(CWdmMgr&, int net, int lmIdx) { _ecmLmCtl_End(net, lmIdx, true, nullptr); }

}  // namespace vexo
