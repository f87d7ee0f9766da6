#pragma once
// Collision avoidance: up to sixteen pairs of axes a network watches. A
// pair joins the command positions of its master and slave axis (user
// units) into one value, their difference (SubOrAdd 0: master minus slave)
// or their sum (1), and keeps that value on one side of its limit
// (LessOrGreater 0: not below it, 1: not above it). Before each cycle the
// board looks ahead: where the value would stand if both axes ran on for
// one more cycle and then stopped by their pair stop modes (decelerating:
// the way the motion the axis is in stops, its own stop ramp or, on an
// interpolated path, the path's deceleration along the path; otherwise at
// once). When that would pass the limit and the value is moving toward it,
// both axes stop now, each by its mode, so the value never passes the
// limit. A move away from the limit runs.
// Not thread-safe: the network's engine guards it.

#include <array>
#include <cstdint>

#include "motion/MapMotion.h"

namespace sim::motion {

struct CollisionPair {
  std::uint8_t masterAxis = 0;
  std::uint8_t slaveAxis = 0;
  std::uint8_t subOrAdd = 0;
  std::uint8_t lessOrGreater = 0;
  double limit = 0.0;
  bool enabled = false;
  bool decelerateMaster = false;
  bool decelerateSlave = false;
};

class CollisionPairs {
 public:
  static constexpr int kPairs = 16;

  CollisionPair* Pair(int index) {
    return index >= 0 && index < kPairs ? &pairs_[static_cast<std::size_t>(index)] : nullptr;
  }
  // Before the axes' cycle: stops the axes of each enabled pair that would
  // otherwise pass its limit. `period` in seconds; `maps` move the axes on
  // paths.
  void Check(AxisSource& axes, const InterpolationMaps& maps, double period);
  void Reset() { pairs_.fill(CollisionPair{}); }

 private:
  std::array<CollisionPair, kPairs> pairs_{};
};

}  // namespace sim::motion
