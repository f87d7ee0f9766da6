#pragma once
// What the single-axis family reads of an axis's status: its motion state,
// whether it is busy, its status-record size and its list-motion channel;
// and the short wait after a move start until the move shows as busy.

#include <cstdint>

namespace vexo {

// Mst of the axis's status record; -1010 on an alarm; 0 when the record
// cannot be reached. The error pointer (may be null) gets the state when it
// is negative or on an alarm.
int _ecmSxSt_GetMotState(int net, int axis, int* err);
// True while the motion state is above 0 (the state through `state`).
bool _ecmSxSt_IsBusy(int net, int axis, int* state);
// Spins at most 10 ms until the axis's motion state is non-zero. -90 (and
// false) when the record lies beyond the input image.
bool _ecmSxSt_SetMoveCmdBusy(int net, int axis, int* err);
// 24, 26, 30 or 42 bytes by the axis's status-record type; 0 otherwise or
// without a context (its lookup error through err).
int _ecmSxSt_GetStatusRecSize(int net, int axis, int* err);
// The axis's list-motion channel (0-15), -1 for none or a bad axis.
int _ecmSxSt_GetLmMapIdx(int net, int axis, int* err);
bool _ecmSxSt_IsLmMapped(int net, int axis, int* err);

}  // namespace vexo
