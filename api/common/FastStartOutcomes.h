#pragma once
// How a process's own fast starts (_FF) of a network ended, as the driver
// keeps it per open handle: a fast start is answered to its caller when it
// is posted, and the board's answer comes later, for nobody in particular.
// Two processes may start the same axis at once, or one may start it again
// while its previous move runs: the board then refuses one start while a
// move runs on the axis, so the shared image shows that move, not the
// refusal. The process whose start was refused learns it here (request
// 892): per axis, whether its handle's last fast start of the axis still
// awaits the board's answer, or how the board refused it (or that no answer
// came within the start's time, ecErr_DrvNoAnswer).
//
// A refusal stands for the process until the axis moves on (a start of any
// process, servo-on, alarm reset, operation-mode change, or a motion the
// board shows after the axis stood): the driver then counts the axis's
// `AxisMoveOn` in the shared context on, and the record no longer holds.

#include <cstddef>
#include <cstdint>

#include "NetCtxtConst.h"

namespace vexo {

// Request slots of 892.
namespace FastStartRequest {
inline constexpr std::size_t kSlotNet = 1;
}  // namespace FastStartRequest

// Reply of 892: result 0 and this record.
struct TFastStartOutcomes {
    std::uint64_t Pending;              // axes whose last fast start by the handle awaits the board's answer
    std::uint64_t Refused;              // axes whose last fast start by the handle was refused, or never answered
    std::int32_t Result[kMaxAxes];      // per refused axis: the board's refusal, or ecErr_DrvNoAnswer
    std::uint32_t MoveOn[kMaxAxes];     // per refused axis: the `AxisMoveOn` count the refusal holds for
};
static_assert(sizeof(TFastStartOutcomes) == 528);
static_assert(offsetof(TFastStartOutcomes, Result) == 16);
static_assert(offsetof(TFastStartOutcomes, MoveOn) == 272);

}  // namespace vexo
