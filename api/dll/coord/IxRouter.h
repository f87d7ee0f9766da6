#pragma once
// Interpolation maps as the library reads them from the shared context
// (the driver mirrors every posted map command there), and the router
// every configuration, pool and move command of a map passes through: a
// map with an axis under list motion has its commands queued on that
// channel, any other map's go to the board at once.

#include <cstdint>

#include "NetCtxtConst.h"

namespace vexo {

// The map's axes in mapping order into `list` (room for kMaxAxes); their
// count, 0 for a map never mapped or without a context view.
int _ecmIx_GetAxisList(int net, int map, std::uint16_t* list);
// The list-motion channel of the first map axis under list motion, -1 for none.
int _ecmIx_GetLmMapIdx(int net, int map, int* err);
bool _ecmIx_IsLmMapped(int net, int map, int* err);

// The command index of a sent command, 1 for a queued one, 0 when nothing
// was sent or queued (the error through err, which may be null). A sent
// command's answer comes back in the payload.
std::uint32_t _ecmIx_SendCmd(int net, int map, bool fast, int target, std::uint16_t code, std::uint16_t length,
                             void* payload, int* err);

// Sends command 220 for `count` (2-32) configured axes: the command index,
// 0 on failure (-60 count, -95 no list, -30 an axis not configured or named
// twice).
std::uint32_t _ecmIx_MapAxes(bool fast, int net, int map, int count, const int* axes, int* err);

}  // namespace vexo
