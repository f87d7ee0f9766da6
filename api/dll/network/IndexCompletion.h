#pragma once
// Completion of board-command indexes, for the blocking calls of the motion
// families. An index is complete once it is no longer among the indexes the
// driver publishes as tracked (`NumPendCmds` entries of `PendCmdIdx`).

#include <cstdint>

namespace vexo {

// True when complete; without a context the index counts as complete and the
// lookup's error (-69, -70) goes through err, else 0.
bool _ecNet_IsCmdIdxCompt(int net, std::uint32_t index, int* err);
// Waits until the index is complete; true when it completed with error 0.
// Ends with false and -9 once the network stops cycling.
bool _ecNet_WaitCmdIdxCompt(int net, std::uint32_t index, int* err);
// The same, running the calling thread's message pump between polls.
bool _ecNet_WaitCmdIdxCompt_NB(int net, std::uint32_t index, int* err);

}  // namespace vexo
