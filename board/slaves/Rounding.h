#pragma once
// Rounding to the nearest whole number, halves away from zero, exactly as
// std::round does, without its library call: the drive model and the axes'
// motion engines round positions and speeds several times per axis and cycle.

#include <cmath>
#include <cstdint>

namespace sim {

// std::round(value), for every double (also -0.0 for -0.5 < value < 0,
// infinities and values that are no number).
inline double RoundHalfAway(double value) {
  constexpr double kAllWhole = 4503599627370496.0;  // 2^52: every double from here on is whole
  if (!(std::fabs(value) < kAllWhole)) return value;
  const double whole = static_cast<double>(static_cast<std::int64_t>(value));  // toward zero
  const double rest = value - whole;                                             // exact
  if (rest >= 0.5) return whole + 1.0;
  if (rest <= -0.5) return whole - 1.0;
  return std::copysign(whole, value);
}

}  // namespace sim
