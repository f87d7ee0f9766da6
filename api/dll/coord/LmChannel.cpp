#include "coord/LmChannel.h"

#include <vector>

#include "ApiCallFrame.h"
#include "Clock.h"
#include "DspCmdSender.h"
#include "EcmQueCtl.h"
#include "ErrOut.h"
#include "ExportPrecheck.h"
#include "HostQueue.h"
#include "TimerResol.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

constexpr int kEndWaitMs = 2;

TEcmLmHostSlot* SlotOf(CWdmMgr& mgr, int net, int lmIdx) {
    TWdmNetEntry* entry = mgr.GetNetEntry(net);
    if (entry == nullptr || lmIdx < 0 || lmIdx >= static_cast<int>(kNumLmChans)) return nullptr;
    return &entry->LmSlots[static_cast<std::size_t>(lmIdx)];
}

// The oldest queued command, or null; the pointer stays valid until the
// feeder itself unlinks the command (appends never move it, and the queue
// is emptied only once a running pass has ended).
TEcmQueCmd* Oldest(TEcmLmHostSlot& slot) {
    std::lock_guard lock(slot.Lock);
    return slot.CmdList.empty() ? nullptr : &slot.CmdList.front();
}

// Waits for a running feeder pass of this process to stop, then drops the
// queued commands.
void CancelAndEmpty(TEcmLmHostSlot& slot) {
    {
        const TimerResolScope timerPeriod;
        slot.Cancel.store(true);
        while (slot.PumpBusy.load()) win::Sleep(kEndWaitMs);
    }
    std::lock_guard lock(slot.Lock);
    slot.CmdList.clear();
    slot.Cancel.store(false);
}

}  // namespace

bool _ecmLm_IsActive(int net, int lmIdx) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr || lmIdx < 0 || lmIdx >= static_cast<int>(kNumLmChans)) return false;
    return TestBits(ctxt->LmCtl[lmIdx].Flags, QueCtlFlags::kActive);
}

std::uint8_t _ecmLmCtl_End(int net, int lmIdx, bool ownerOnly, int* err) {
    CApiCallFrame trace(kCallClassCommand, "_ecmLmCtl_End");
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly<std::uint8_t>(0, code, err);
    CWdmMgr& mgr = WdmMgr();
    int error = 0;
    WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, &error);
    TEcmLmHostSlot* slot = SlotOf(mgr, net, lmIdx);
    if (ctxt == nullptr || slot == nullptr)
        return trace.ReturnEarly<std::uint8_t>(0, ctxt == nullptr ? error : ecErr_BadLmPtmChan, err);

    TEcmLmCtl& ctl = ctxt->LmCtl[lmIdx];
    bool ended = false;
    if (TestBits(ctl.Flags, QueCtlFlags::kActive) && (!ownerOnly || IsChannelOwner(ctl))) {
        ClearBits(ctl.Flags, QueCtlFlags::kActive);
        StoreShared(ctl.OwnerPid, std::uint32_t{0});
        for (TEcmAxisInfo& axis : ctxt->AxisTbl) {
            if (AxisFlags::SignedLmIdx(LoadShared(axis.Flags)) == lmIdx)
                StoreField(axis.Flags, AxisFlags::LmIdx, AxisFlags::kLmIdxNone);
        }
        ended = true;
    }
    CancelAndEmpty(*slot);

    std::uint8_t result = 1;
    error = 0;
    if (ended) {
        std::int32_t payload = lmIdx;
        _ecGn_SendDspCmd(net, LmCmd::kTarget, LmCmd::kEnd, sizeof payload, &payload, &error);
        result = error == 0 ? 1 : 0;
    }
    return trace.Return(result, error, err);
}

void _ecmLm_FlushCmdList(int net, int lmIdx) {
    CWdmMgr& mgr = WdmMgr();
    WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
    TEcmLmHostSlot* slot = SlotOf(mgr, net, lmIdx);
    if (ctxt == nullptr || slot == nullptr) return;
    const TEcmLmCtl& ctl = ctxt->LmCtl[lmIdx];

    // The sender writes the board's answer over the payload it sends: it
    // sends a copy, so that a command the board refused goes out again as
    // it was queued.
    std::vector<std::byte> sent;
    slot->PumpBusy.store(true);
    while (!slot->Cancel.load() && IsChannelOwner(ctl)) {
        const std::lock_guard moving(slot->MoveLock);
        TEcmQueCmd* command = Oldest(*slot);
        if (command == nullptr) break;
        int error = 0;
        sent.assign(command->Payload.begin(), command->Payload.end());
        _ecGn_SendDspCmd(net, command->Target, command->Code, static_cast<std::uint16_t>(sent.size()), sent.data(),
                         &error);
        // The board's list is full, or the command never reached the board
        // because the network stopped cycling: it stays first and goes out
        // first on a later pass.
        if (error == ecErr_BoardLmListFull || error == ecErr_BoardNotReady) break;
        // Sent, whatever the board made of it.
        std::lock_guard lock(slot->Lock);
        slot->CmdList.pop_front();
    }
    slot->PumpBusy.store(false);
}

void _ecmLm_ClearCmdList(int net, int lmIdx) {
    if (TEcmLmHostSlot* slot = SlotOf(WdmMgr(), net, lmIdx)) CancelAndEmpty(*slot);
}

void _ecmLm_FlushAll() {
    CWdmMgr& mgr = WdmMgr();
    for (const NetMapPair& pair : mgr.NetMap()) {
        const WdmNetCtxt* ctxt = mgr.GetNetCtxt(pair.net, nullptr);
        if (ctxt == nullptr) continue;
        for (int lmIdx = 0; lmIdx < static_cast<int>(kNumLmChans); ++lmIdx) {
            if (TestBits(ctxt->LmCtl[lmIdx].Flags, QueCtlFlags::kActive)) _ecmLm_FlushCmdList(pair.net, lmIdx);
        }
    }
}

std::unique_lock<std::mutex> _ecmLm_HoldFeeder(int net, int lmIdx) {
    TEcmLmHostSlot* slot = SlotOf(WdmMgr(), net, lmIdx);
    return slot != nullptr ? std::unique_lock(slot->MoveLock) : std::unique_lock<std::mutex>{};
}

std::size_t _ecmLm_QueuedCount(int net, int lmIdx) {
    TEcmLmHostSlot* slot = SlotOf(WdmMgr(), net, lmIdx);
    if (slot == nullptr) return 0;
    std::lock_guard lock(slot->Lock);
    return slot->CmdList.size();
}

}  // namespace vexo
