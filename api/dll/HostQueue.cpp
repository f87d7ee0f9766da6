#include "HostQueue.h"

#include <new>
#include <optional>
#include <utility>

#include "Clock.h"
#include "ErrOut.h"
#include "TimerResol.h"

namespace vexo {
namespace {

// Appends under the slot's lock when there is room, so that appenders of
// several threads never fill the queue beyond its depth; nothing when full.
std::optional<HostQueueAppend> TryAppend(const TEcmLmCtl& ctl, TEcmLmHostSlot& slot, TEcmQueCmd& cmd, int* err) {
    std::lock_guard lock(slot.Lock);
    if (slot.CmdList.size() >= static_cast<std::uint32_t>(LoadShared(ctl.HostQueDepth))) return std::nullopt;
    try {
        slot.CmdList.push_back(std::move(cmd));
    } catch (const std::bad_alloc&) {
        SetErr(err, ecErr_NoMemory);
        return HostQueueAppend::NoMemory;
    }
    return HostQueueAppend::Queued;
}

}  // namespace

bool IsChannelOwner(const TEcmLmCtl& ctl) { return LoadShared(ctl.OwnerPid) == win::GetCurrentProcessId(); }

HostQueueAppend AppendToHostQueue(const TEcmLmCtl& ctl, TEcmLmHostSlot& slot, TEcmQueCmd&& cmd, int* err) {
    if (const auto appended = TryAppend(ctl, slot, cmd, err)) return *appended;
    // The timer period is raised only while a full queue is waited on.
    const TimerResolScope timerPeriod;
    for (;;) {
        if (LoadField(ctl.Flags, QueCtlFlags::QueFullMode) == 0) {
            SetErr(err, ecErr_HostQueueFull);
            return HostQueueAppend::Full;
        }
        win::Sleep(1);
        if (!IsChannelOwner(ctl)) return HostQueueAppend::OwnerChanged;
        if (const auto appended = TryAppend(ctl, slot, cmd, err)) return *appended;
    }
}

}  // namespace vexo
