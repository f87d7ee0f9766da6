#pragma once
// What one handle's fast starts of one network came to, per axis: the
// handle's last fast start of the axis, and whether it awaits the board's
// answer or ended without a move (the board's refusal, or no answer within
// its time). The shared image shows one state per axis for every process;
// this record tells the process that posted a start how that start ended
// when another start's move runs on the axis (FastStartOutcomes.h).
//
// Kept in the handle's application context, under the network's image lock.

#include <array>
#include <cstdint>

#include "AxisMask.h"
#include "FastStartOutcomes.h"

namespace vexo {

struct HandleFastStarts {
  struct Axis {
    std::uint16_t seq = 0;     // the handle's last fast start of the axis
    std::int32_t result = 0;   // how it ended, when it ended without a move
    std::uint32_t moveOn = 0;  // the axis's AxisMoveOn when it ended so
  };
  std::array<Axis, kMaxAxes> axes{};
  AxisMask pending = 0;  // axes whose last fast start awaits its answer
  AxisMask unmoved = 0;  // axes whose last fast start ended without a move

  // Fast start `seq` of `started` was posted.
  void Posted(std::uint16_t seq, AxisMask started);
  // A start of the handle that is not fast: its last start of `started` is no fast one.
  void Started(AxisMask started) {
    pending &= ~started;
    unmoved &= ~started;
  }
  // Fast start `seq` of `started` ended: taken (result 0 or more), or
  // without a move with `result`, while the axes' AxisMoveOn are `moveOn`.
  // Axes the handle started again since are left as they are.
  void Ended(std::uint16_t seq, AxisMask started, std::int32_t result, const std::uint32_t (&moveOn)[kMaxAxes]);
  // The record as request 892 replies it: a start that ended without a
  // move only while its axis has not moved on.
  TFastStartOutcomes Report(const std::uint32_t (&moveOn)[kMaxAxes]) const;
};

}  // namespace vexo
