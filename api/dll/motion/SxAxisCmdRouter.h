#pragma once
// The single-axis command router: a command for an axis under list motion
// goes to that channel's host queue, any other goes to the board at once.

#include <cstdint>

namespace vexo {

// Returns the command index of a sent command, 1 for a queued one, 0 when
// nothing was sent or queued (error through err, which may be null). A
// move (161, 162, and the moves in a given time 180, 181) of a busy axis is
// refused with -1020; after an accepted move it waits briefly until the
// move shows as busy.
std::int32_t _ecmSx_SendAxisCmd(int net, int axis, bool fast, std::uint16_t code, std::uint16_t length,
                                void* payload, int* err);

}  // namespace vexo
