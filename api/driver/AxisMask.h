#pragma once
// A set of axes of one network, bit n for axis n.

#include <cstdint>

#include "NetCtxtConst.h"

namespace vexo {

using AxisMask = std::uint64_t;
static_assert(kMaxAxes <= 64);

constexpr AxisMask AxisBit(unsigned axis) { return AxisMask{1} << axis; }

}  // namespace vexo
