#include "PtmChannel.h"

#include <array>
#include <cstring>
#include <new>

#include "ApiCallFrame.h"
#include "Clock.h"
#include "DebugOutput.h"
#include "DspCmdSender.h"
#include "EcmQueCtl.h"
#include "ErrOut.h"
#include "ExportPrecheck.h"
#include "HostQueue.h"
#include "LmPtmSlotHooks.h"
#include "PendingDutyHooks.h"
#include "PtmBatch.h"
#include "TimerResol.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

bool ValidIdx(int ptmIdx) { return ptmIdx >= 0 && ptmIdx < static_cast<int>(kNumPtmChans); }

// The channel's record and this process's slot; false when the network has
// no entry or no context.
struct Channel {
    TEcmPtmCtl* ctl = nullptr;
    TEcmPtmHostSlot* slot = nullptr;
};
Channel ChannelOf(int net, int ptmIdx) {
    if (!ValidIdx(ptmIdx)) return {};
    CWdmMgr& mgr = WdmMgr();
    TWdmNetEntry* entry = mgr.GetNetEntry(net);
    WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
    if (entry == nullptr || ctxt == nullptr) return {};
    return {&ctxt->PtmCtl[ptmIdx], &entry->PtmSlots[static_cast<std::size_t>(ptmIdx)]};
}

// One pass at a time runs on a slot: a feeder pass, an end or a reset of
// the batch block holds PumpBusy while it works.
bool TryClaimSlot(TEcmPtmHostSlot& slot) {
    bool idle = false;
    return slot.PumpBusy.compare_exchange_strong(idle, true);
}
// Asks a running pass to stop before its next point and waits for it.
void ClaimSlot(TEcmPtmHostSlot& slot) {
    const TimerResolScope timerPeriod;
    while (!TryClaimSlot(slot)) {
        slot.Cancel.store(true);
        win::Sleep(2);
    }
}
void ReleaseSlot(TEcmPtmHostSlot& slot) {
    slot.Cancel.store(false);
    slot.PumpBusy.store(false);
}

void EmptyBatch(TEcmPtmHostSlot& slot, int ptmIdx) {
    std::lock_guard lock(slot.Lock);
    slot.UsedLen = kPtmBatchHeadBytes;
    slot.ItemCount = 0;
    slot.Batch[0] = static_cast<std::byte>(ptmIdx);
}

// Sends the batch block; empties it unless the board's table is full.
// Returns the send's error.
int FlushBatch(int net, int ptmIdx, TEcmPtmHostSlot& slot) {
    const TEcmPtmBatch head{static_cast<std::uint8_t>(ptmIdx), static_cast<std::uint8_t>(slot.ItemCount),
                            static_cast<std::uint16_t>(slot.UsedLen - kPtmBatchHeadBytes)};
    std::memcpy(slot.Batch.data(), &head, sizeof head);
    // The sender writes the board's answer back into what it sends: a copy
    // goes, so that a block the board could not take stays as it was.
    std::array<std::byte, TEcmPtmHostSlot::kBatchRoom> sent;
    std::memcpy(sent.data(), slot.Batch.data(), slot.UsedLen);
    int error = 0;
    _ecGn_SendDspCmd(net, PtmCmd::kTarget, PtmCmd::kBatch, slot.UsedLen, sent.data(), &error);
    // Any other failure drops the batch's points: the board refused them.
    if (error != ecErr_BoardPtmFull) EmptyBatch(slot, ptmIdx);
    return error;
}

void FeedPass(int net, int ptmIdx, const TEcmPtmCtl& ctl, TEcmPtmHostSlot& slot) {
    bool drained = false;
    for (;;) {
        const TEcmQueCmd* next = nullptr;
        {
            std::lock_guard lock(slot.Lock);
            if (slot.CmdList.empty()) {
                drained = true;
                break;
            }
            // Only this pass removes single commands, and the list is
            // emptied only by whoever holds the slot, so the front element
            // stays put while it is read outside the lock.
            next = &slot.CmdList.front();
        }
        if (slot.Cancel.load() || !IsChannelOwner(ctl)) break;
        if (const auto point = PtmPointOf(next->Payload)) {
            const std::size_t size = PtmItemBytes(point->PosCount);
            if (slot.UsedLen + size > kPtmBatchMaxBytes || slot.ItemCount >= kPtmBatchMaxItems) {
                if (FlushBatch(net, ptmIdx, slot) == ecErr_BoardPtmFull) break;
            }
            WritePtmItem(*point, slot.Batch.data() + slot.UsedLen);
            std::lock_guard lock(slot.Lock);
            slot.UsedLen = static_cast<std::uint16_t>(slot.UsedLen + size);
            ++slot.ItemCount;
            slot.CmdList.pop_front();
        } else {
            // Only points reach this queue; anything else is dropped.
            std::lock_guard lock(slot.Lock);
            slot.CmdList.pop_front();
        }
    }
    if (drained && slot.UsedLen > kPtmBatchHeadBytes) FlushBatch(net, ptmIdx, slot);
}

}  // namespace

void _ecmPtm_ResetBatch(int net, int ptmIdx) {
    const Channel channel = ChannelOf(net, ptmIdx);
    if (channel.slot == nullptr) return;
    ClaimSlot(*channel.slot);
    EmptyBatch(*channel.slot, ptmIdx);
    ReleaseSlot(*channel.slot);
}

std::uint8_t _ecmPtmCtl_End(int net, int ptmIdx, bool ownerOnly, int* err) {
    CApiCallFrame trace(kCallClassCommand, "_ecmPtmCtl_End");
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly<std::uint8_t>(0, code, err);
    const Channel channel = ChannelOf(net, ptmIdx);
    if (channel.slot == nullptr) return trace.ReturnEarly<std::uint8_t>(0, ecErr_BadLmPtmChan, err);
    TEcmPtmCtl& ctl = *channel.ctl;
    bool ended = false;
    if (!ownerOnly || IsChannelOwner(ctl)) {
        ClearBits(ctl.Flags, QueCtlFlags::kActive);
        StoreShared(ctl.AxisMaskLo, std::uint32_t{0});
        StoreShared(ctl.AxisMaskHi, std::uint32_t{0});
        StoreShared(ctl.OwnerPid, std::uint32_t{0});
        ended = true;
    }
    TEcmPtmHostSlot& slot = *channel.slot;
    ClaimSlot(slot);
    {
        std::lock_guard lock(slot.Lock);
        slot.CmdList.clear();
    }
    ReleaseSlot(slot);

    int error = 0;
    if (ended) {
        std::int32_t payload = ptmIdx;
        _ecGn_SendDspCmd(net, PtmCmd::kTarget, PtmCmd::kEnd, sizeof payload, &payload, &error);
    }
    return trace.Return<std::uint8_t>(error == 0 ? 1 : 0, error, err);
}

std::uint8_t _ecmPtm_AddToCmdList(int net, int ptmIdx, std::int32_t target, std::uint16_t code,
                                  std::uint16_t length, const void* payload, int* err) {
    const Channel channel = ChannelOf(net, ptmIdx);
    if (channel.slot == nullptr) {
        SetErr(err, ValidIdx(ptmIdx) ? ecErr_NoNetCtxt : ecErr_BadLmPtmChan);
        return 0;
    }
    if (length != 0 && payload == nullptr) {
        SetErr(err, ecErr_NullData);
        return 0;
    }
    const TEcmPtmCtl& ctl = *channel.ctl;
    TEcmPtmHostSlot& slot = *channel.slot;
    if (!IsChannelOwner(ctl)) {
        win::OutputDebugStringA("[Warning] PtMot OwnerProcessId is not matched!\n");
        win::OutputDebugStringA("_ecmPtm_AddToCmdList(): Exit\n");
        return 0;
    }

    TEcmQueCmd cmd;
    try {
        cmd.Target = target;
        cmd.Code = code;
        const auto* bytes = static_cast<const std::byte*>(payload);
        cmd.Payload.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        SetErr(err, ecErr_NoMemory);
        return 0;
    }

    return AppendToHostQueue(ctl, slot, std::move(cmd), err) == HostQueueAppend::Queued ? 1 : 0;
}

int _ecmPtm_GetHostItemCount(int net, int ptmIdx) {
    const Channel channel = ChannelOf(net, ptmIdx);
    if (channel.slot == nullptr) return 0;
    std::lock_guard lock(channel.slot->Lock);
    return static_cast<int>(channel.slot->CmdList.size()) + channel.slot->ItemCount;
}

void _ecmPtm_ClearCmdList(int net, int ptmIdx) {
    const Channel channel = ChannelOf(net, ptmIdx);
    if (channel.slot == nullptr) return;
    std::lock_guard lock(channel.slot->Lock);
    channel.slot->CmdList.clear();
}

void _ecmPtm_FlushCmdList(int net, int ptmIdx) {
    const Channel channel = ChannelOf(net, ptmIdx);
    if (channel.slot == nullptr || !TryClaimSlot(*channel.slot)) return;
    FeedPass(net, ptmIdx, *channel.ctl, *channel.slot);
    // A cancel asked for this pass has been honoured; one asked by a
    // waiting end stays until that end claims the slot.
    channel.slot->PumpBusy.store(false);
}

void _ecmPtm_FlushAll() {
    CWdmMgr& mgr = WdmMgr();
    for (const NetMapPair& pair : mgr.NetMap()) {
        const WdmNetCtxt* ctxt = mgr.GetNetCtxt(pair.net, nullptr);
        if (ctxt == nullptr) continue;
        for (int ptmIdx = 0; ptmIdx < static_cast<int>(kNumPtmChans); ++ptmIdx) {
            if (TestBits(ctxt->PtmCtl[ptmIdx].Flags, QueCtlFlags::kActive)) _ecmPtm_FlushCmdList(pair.net, ptmIdx);
        }
    }
}

// ---- The board manager's hooks.

void _ecmPtm_InitSlot(TWdmNetEntry& entry, int ptmIdx) {
    TEcmPtmHostSlot& slot = entry.PtmSlots[static_cast<std::size_t>(ptmIdx)];
    {
        std::lock_guard lock(slot.Lock);
        slot.CmdList.clear();
    }
    ReleaseSlot(slot);
    slot.Batch.fill(std::byte{0});
    EmptyBatch(slot, ptmIdx);
}

void _ecmPtm_DeleteSlot(TWdmNetEntry& entry, int ptmIdx) {
    TEcmPtmHostSlot& slot = entry.PtmSlots[static_cast<std::size_t>(ptmIdx)];
    std::lock_guard lock(slot.Lock);
    slot.CmdList.clear();
}

void _ecmPtm_OnBoardOpen(int, int) {}

void _ecmPtm_OnBoardClose(CWdmMgr&, int net, int ptmIdx) { _ecmPtmCtl_End(net, ptmIdx, true, nullptr); }

}  // namespace vexo
