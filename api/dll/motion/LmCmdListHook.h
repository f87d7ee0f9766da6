#pragma once
// The host queue of a list-motion channel as the single-axis router sees
// it: commands for an axis under list motion are appended there and sent
// later by the queue feeder. This is the queue's entry point only; the
// channel's own exports and feeder live with list motion.

#include <cstdint>

namespace vexo {

// Appends a copy of the command to channel `lmIdx`'s host queue and returns
// 1. When this process does not own the channel: a warning line, 0 and no
// error. When the queue is full: -1030 in queue-full mode 0, otherwise it
// waits in 1 ms steps for room and gives up (0, no error) when the owner
// changes. -150 when the copy cannot be made;
// -55 for a channel outside 0-7, -70 without a context.
int _ecmLm_AddToCmdList(int net, int lmIdx, std::int32_t target, std::uint16_t code, std::uint16_t length,
                        const void* payload, int* err);

}  // namespace vexo
