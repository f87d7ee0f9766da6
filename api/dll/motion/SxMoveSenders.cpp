/*
 * Packs a move of one axis into the layout its command code expects and hands it to the
 * single-axis router, whose result and error reach the caller unchanged. Plain moves go through
 * one helper, and moves in a given time through the other.
 */
#include "SxMoveSenders.h"

#include "SxAxisCmdRouter.h"
#include "SxCmdCodes.h"
#include "SxPayload.h"

namespace vexo {
namespace {

// Codes 161 and 162 share the 12-byte layout, so the code alone tells the board whether value is a
// distance or a position.
std::int32_t Send(int net, int axis, std::uint16_t code, double value, int* err, bool fast) {
    SxMovePayload payload{axis, value};
    return _ecmSx_SendAxisCmd(net, axis, fast, code, sizeof payload, &payload, err);
}

std::int32_t SendInTime(int net, int axis, std::uint16_t code, double value, double time, int* err, bool fast) {
    SxMoveInTimePayload payload{axis, value, time};
    return _ecmSx_SendAxisCmd(net, axis, fast, code, sizeof payload, &payload, err);
}

}  // namespace

std::int32_t _ecmSxMot_SendMove(int net, int axis, double distance, int* err, bool fast) {
    return Send(net, axis, SxCmd::kMoveRel, distance, err, fast);
}
std::int32_t _ecmSxMot_SendMoveTo(int net, int axis, double position, int* err, bool fast) {
    return Send(net, axis, SxCmd::kMoveAbs, position, err, fast);
}
std::int32_t _ecmSxMot_SendMoveInTime(int net, int axis, double distance, double time, int* err, bool fast) {
    return SendInTime(net, axis, SxCmd::kMoveRelInTime, distance, time, err, fast);
}
std::int32_t _ecmSxMot_SendMoveToInTime(int net, int axis, double position, double time, int* err, bool fast) {
    return SendInTime(net, axis, SxCmd::kMoveAbsInTime, position, time, err, fast);
}

}  // namespace vexo
