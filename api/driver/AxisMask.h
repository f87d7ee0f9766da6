#pragma once
// A set of axes of one network, bit n for axis n.

#include <bit>
#include <cstdint>

#include "NetCtxtConst.h"

namespace vexo {

using AxisMask = std::uint64_t;
static_assert(kMaxAxes <= 64);

constexpr AxisMask AxisBit(unsigned axis) { return AxisMask{1} << axis; }

// Calls `each` with every axis of `axes`, lowest first.
template <class Each>
constexpr void ForEachAxis(AxisMask axes, Each&& each) {
  for (; axes != 0; axes &= axes - 1) each(static_cast<unsigned>(std::countr_zero(axes)));
}

// The axes a start names, and those of them whose move-pending mark it
// placed (not marked before): a refused start takes back only its own marks.
struct MarkedAxes {
  AxisMask named = 0;
  AxisMask fresh = 0;

  MarkedAxes& operator|=(const MarkedAxes& other) {
    named |= other.named;
    fresh |= other.fresh;
    return *this;
  }
};

}  // namespace vexo
