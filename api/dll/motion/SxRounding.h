#pragma once
// Ratios and minimum times cross to the board as 32-bit floats after
// rounding to a millionth: T((v + 0.0000005) x 1000000) / 1000000, T cutting
// toward zero to a 64-bit integer. For values of 0 or more this rounds half
// up at the sixth decimal; below 0 it is not symmetric (-0.5 gives
// -0.499999). A value too large for the 64-bit cut, or not finite, stays
// as it is.

#include <cmath>
#include <cstdint>

namespace vexo {

inline double RoundToMillionth(double value) {
    const double scaled = (value + 0.0000005) * 1000000.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) return value;
    return static_cast<double>(static_cast<std::int64_t>(scaled)) / 1000000.0;
}

}  // namespace vexo
