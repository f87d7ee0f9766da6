#pragma once
// Axes and the drive slaves that carry them, in both directions, by the
// shared axis and slave tables. A drive slave's first axis is the low byte
// of its station address minus 1; its further axes follow by sub-axis.

#include <cstdint>

namespace vexo {

// The axis's slave index (-1 for none); -1 with -30 for an axis outside
// 0-63 and with -70 without a mapped context. The configured bit is not
// tested.
int _ecmGn_AxisToSlaveIndex(int net, int axis, int* err);
// The station address of the axis's slave; -1 when either lookup fails.
int _ecmGn_AxisToSlaveID(int net, int axis, int* err);
// The first axis of the slave: its station address's low byte minus 1
// (-1 for low byte 0), error 0; -1 with -70 without a mapped context. The
// index is not tested (callers pass one below the slave count).
int _ecmGn_SlaveIndexToAxis(int net, int slvIdx, int* err);
// The sub-axis (0-3) of the axis on its drive; 0 without a context.
int _ecmGn_AxisSubAxis(int net, int axis);

}  // namespace vexo
