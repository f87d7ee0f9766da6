#pragma once
// The move commands of a single axis through the single-axis router: the
// relative and absolute moves (161, 162) and the same in a given time (180,
// 181), with the router's list-motion queueing, busy test and move-busy
// wait. The result is the router's: the command index, 1 when queued for
// list motion, 0 when nothing was sent.

#include <cstdint>

namespace vexo {

std::int32_t _ecmSxMot_SendMove(int net, int axis, double distance, int* err, bool fast = false);
std::int32_t _ecmSxMot_SendMoveTo(int net, int axis, double position, int* err, bool fast = false);
std::int32_t _ecmSxMot_SendMoveInTime(int net, int axis, double distance, double time, int* err, bool fast = false);
std::int32_t _ecmSxMot_SendMoveToInTime(int net, int axis, double position, double time, int* err,
                                        bool fast = false);

}  // namespace vexo
