#pragma once
// What the driver keeps of one network's axes beside the move-pending marks
// in the shared context: the fast starts that wait for their answer, the
// stops posted for their axes meanwhile, and the refusals the axes show
// (the board's result of a fast start it refused, written over the idle
// state the board reports until the axis's next start).
//
// Under the network's image lock, except `awaiting`, which repeats the
// waiting starts' axes for a look without the lock.

#include <array>
#include <atomic>
#include <cstdint>

#include "AxisMask.h"
#include "FastStartTable.h"

namespace vexo {

struct AxisMarkNet {
  FastStartTable fastStarts;
  std::atomic<AxisMask> awaiting{0};
  AxisMask stopAsked = 0;
  AxisMask refusalShown = 0;
  std::array<std::int16_t, kMaxAxes> refusal{};
};

}  // namespace vexo
