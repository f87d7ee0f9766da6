#pragma once
// The host queues of list-motion and point-table channels: both kinds hold
// commands back for their feeder alike, only for the process that owns the
// channel, and a full queue either refuses a command or waits for the
// feeder to make room.

#include "EcmQueCtl.h"
#include "WdmNetEntry.h"

namespace vexo {

// True when this process began the channel (and no other one since).
bool IsChannelOwner(const TEcmLmCtl& ctl);

enum class HostQueueAppend {
    Queued,
    Full,          // queue-full mode 0: refused at once, error -1030
    OwnerChanged,  // the channel changed hands during the wait: no error
    NoMemory,      // the queue could not grow: error -150
};

// Appends `cmd` once the slot's queue holds fewer commands than the
// channel's depth (an unsigned comparison: a negative depth never fills).
// In queue-full modes 1-3 a full queue is polled every 1 ms, with no time
// limit, until the feeder has made room or the calling process no longer
// owns the channel. Writes the error of Full and NoMemory; nothing is
// queued unless the result is Queued.
HostQueueAppend AppendToHostQueue(const TEcmLmCtl& ctl, TEcmLmHostSlot& slot, TEcmQueCmd&& cmd, int* err);

}  // namespace vexo
