#pragma once
// The point-table channels of a network as this process keeps them: the
// shared control records (PtmCtl of the context, one per channel index
// 0-7), this process's host queue of points per channel and the batch
// block into which the feeder packs them for the board.
//
// A channel belongs to the process that began it: only that process
// queues points, and its feeder (the queue-feeder thread, every 10 ms)
// sends them in batches of up to ten points, holding a batch back while
// the board reports its table full. Any process may end a channel.

#include <cstdint>

#include "WdmNetEntry.h"

namespace vexo {

// Ends the channel (clears its record and sends the board's end command)
// when `ownerOnly` is false or this process owns it; either way this
// process's queued points are dropped (the batch block stays). Traced as a
// call of its own. 1 when the board took the end or nothing was to end.
std::uint8_t _ecmPtmCtl_End(int net, int ptmIdx, bool ownerOnly, int* err);

// Queues a copy of the command on the channel's host queue: 1. Not the
// owner: a warning on the debugger output, 0, the error untouched. A full
// queue: -1030 (queue-full mode 0), or a wait for room that gives up with
// 0 and no error once the owner changes. -150 when the copy cannot be made.
std::uint8_t _ecmPtm_AddToCmdList(int net, int ptmIdx, std::int32_t target, std::uint16_t code,
                                  std::uint16_t length, const void* payload, int* err);

// Points queued plus points in the batch block; 0 without an entry.
int _ecmPtm_GetHostItemCount(int net, int ptmIdx);
// Drops every queued point (the batch block stays).
void _ecmPtm_ClearCmdList(int net, int ptmIdx);
// One feeder pass of the channel in this process; nothing when another
// pass or an end of the channel is running.
void _ecmPtm_FlushCmdList(int net, int ptmIdx);

// Empties the channel's batch block, keeping a feeder pass of this
// process out while it does.
void _ecmPtm_ResetBatch(int net, int ptmIdx);

}  // namespace vexo
