#pragma once
// What the driver keeps of one network's axes beside the move-pending marks
// in the shared context: the fast starts that wait for their answer, the
// stops posted for their axes meanwhile, the marks of starts the board took
// whose move does not show yet, the state each mark wrote over, the
// refusals the axes show (the board's result of a fast start it refused,
// written over the idle state the board reports until the axis's next
// start), and the axes for which some handle keeps a refusal of its own
// (HandleFastStarts.h) while the board showed another start's move.
//
// Under the network's image lock, except `awaiting`, which repeats the
// waiting starts' axes for a look without the lock, and `markTaken`, which
// the ends of marks clear wherever they happen.

#include <array>
#include <atomic>
#include <cstdint>

#include "AxisMask.h"
#include "FastStartTable.h"

namespace vexo {

struct AxisMarkNet {
  FastStartTable fastStarts;
  std::atomic<AxisMask> awaiting{0};
  std::atomic<AxisMask> markTaken{0};
  AxisMask stopAsked = 0;
  AxisMask refusalShown = 0;
  std::array<std::int16_t, kMaxAxes> refusal{};
  std::array<std::int16_t, kMaxAxes> beforeMark{};  // the state a mark's 14 was written over
  AxisMask ownRefusalHeld = 0;  // axes some handle keeps a refusal of (until the axis moves on)
  AxisMask stoodSinceRefusal = 0;  // of those, the axes the board showed standing since
};

}  // namespace vexo
