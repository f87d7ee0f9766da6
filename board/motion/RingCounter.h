#pragma once
// The ring (modulo) counter of a rotary axis: while it is on, the positions
// the axis shows (command and feedback counts, the counters read by
// command) wrap into [0, range): a relative move of 400 on a ring of 360
// reads 40. Relative moves travel their distance, whatever its length.
// Absolute targets are taken within the ring and reached by the direction
// mode, the rotary-axis options of a CiA 402 drive:
//   0 as on a linear axis: straight from the present position to the
//     target, both within the ring;
//   1 only in the negative direction;
//   2 only in the positive direction;
//   3 the shorter way (the positive one when both are equally long).
// The range is in user units; the axis's unit distance turns it into counts.
// The range option is kept and answered back only.

#include <cmath>
#include <cstdint>

namespace sim::motion {

inline constexpr std::uint8_t kRingDirectionLinear = 0;
inline constexpr std::uint8_t kRingDirectionNegative = 1;
inline constexpr std::uint8_t kRingDirectionPositive = 2;
inline constexpr std::uint8_t kRingDirectionShortest = 3;
inline constexpr std::uint8_t kRingDirectionModes = 4;

struct RingCounter {
  std::uint8_t enable = 0;
  std::uint8_t rangeOption = 0;
  double range = 0.0;  // user units
  std::uint8_t directionMode = kRingDirectionLinear;

  // The ring's length in counts for `unitDistance` counts per user unit; 0
  // while the counter is off or has no range.
  double Counts(double unitDistance) const {
    const double counts = std::fabs(range * unitDistance);
    return enable != 0 && std::isfinite(counts) && counts >= 1.0 ? counts : 0.0;
  }
};

namespace ring {

// `position` brought into [0, counts).
inline double Wrap(double position, double counts) {
  double wrapped = std::fmod(position, counts);
  if (wrapped < 0.0) wrapped += counts;
  return wrapped < counts ? wrapped : 0.0;  // a tiny negative rounds up to the whole ring
}

// The signed distance from `from` to the ring position `target` (both in
// counts, anywhere) travelled under direction mode `mode`.
inline double Travel(double from, double target, double counts, std::uint8_t mode) {
  const double start = Wrap(from, counts);
  const double goal = Wrap(target, counts);
  double travel = goal - start;  // within (-counts, counts)
  switch (mode) {
    case kRingDirectionNegative:
      if (travel > 0.0) travel -= counts;
      break;
    case kRingDirectionPositive:
      if (travel < 0.0) travel += counts;
      break;
    case kRingDirectionShortest:
      if (travel > counts / 2.0) travel -= counts;
      if (travel <= -counts / 2.0) travel += counts;
      break;
    default:
      break;
  }
  return travel;
}

// The signed change between two ring positions, taken as the shorter way
// round: how far the axis moved in one cycle.
inline double Step(double from, double to, double counts) {
  double step = std::remainder(to - from, counts);
  if (step == -counts / 2.0) step = counts / 2.0;
  return step;
}

}  // namespace ring

}  // namespace sim::motion
