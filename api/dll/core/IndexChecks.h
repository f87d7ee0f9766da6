#pragma once
// Checks of axis, interpolation-map and list-channel indexes, and the axis
// capacity of a board.

#include <cstdint>

class CWdmMgr;

namespace vexo {

// True for an axis below 64 whose configured bit is set. Writes 0 first,
// -30 for an axis of 64 or more, -70 without a context; an unconfigured axis
// returns false with the error left 0 (callers report -30 either way).
bool IsValidAxis(const CWdmMgr& mgr, int net, std::uint16_t axis, int* err);
bool _ecmSx_IsValidAxis(int net, std::uint16_t axis, int* err);

// True for a map index below 32; -40 otherwise (the error stays on success).
bool _ecmIx_IsValidMapIdx(int net, std::uint16_t mapIdx, int* err);
// True for a channel index below 8; writes nothing (callers report -55).
bool _ecmLm_IsValidIdx(int net, std::uint16_t chanIdx, int* err);

// Axes the board serves by its PCI subsystem id; 0 without a context.
int GetMaxAxisCount(const CWdmMgr& mgr, int net);
int _ecGn_GetMaxAxisCount(int net);

}  // namespace vexo
