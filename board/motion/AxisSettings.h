#pragma once
// The motion settings of one axis as the board keeps them, in the user
// units the library sends (distances in user units, speeds in user units
// per second; the axis's unit distance and unit speed turn them into
// counts), and the ramp shape they give a move.

#include <array>
#include <cstdint>

#include "motion/InputShaper.h"
#include "motion/MotionProfile.h"
#include "motion/RingCounter.h"

namespace sim::motion {

// Speed pattern modes: straight ramps, S-curves with the jerk ratio's share
// of each ramp spent changing the acceleration, S-curves throughout. With
// jerk mode 1 the S-curves take the four jerk values instead (user units/s^3:
// the rise and fall of the acceleration when speeding up, then when slowing
// down; 0 leaves that corner sharp); any other jerk mode keeps the ratio.
inline constexpr std::uint16_t kSpeedModeTrapezoid = 0;
inline constexpr std::uint16_t kSpeedModeSCurve = 1;
inline constexpr std::uint16_t kSpeedModeFullSCurve = 2;
inline constexpr std::uint16_t kSpeedModeLast = 2;

struct SpeedPattern {
  std::uint16_t mode = kSpeedModeTrapezoid;
  double startSpeed = 0.0;
  double endSpeed = 0.0;
  double workSpeed = 10000.0;
  // Rates in user units per second squared; with `byTimes` the seconds the
  // speed change from start to work speed (and from work to end speed) takes.
  double acceleration = 100000.0;
  double deceleration = 100000.0;
  bool byTimes = false;
};

inline constexpr std::int32_t kJerkModeByValues = 1;

// A second acceleration (or deceleration) for part of each speed change:
// mode 1 above the speed `first`, mode 2 below it, the rate being `second`
// (user units); any other mode none.
struct SecondaryRate {
  std::uint8_t mode = 0;
  double first = 0.0;
  double second = 0.0;
};

// Besides the pattern: a speed change of more than the low speed limit
// takes at least the minimum acceleration (deceleration) time, its ramp
// stretched when it would be quicker. A point-to-point move with an RDP
// offset begins to slow down that distance (user units) earlier than it
// needs to: it arrives at its end speed, or at its start speed when it has
// no end speed, that far before its target and covers the rest at that
// speed. The velocity correction is kept and answered back only.
struct AxisSettings {
  SpeedPattern pattern;
  float speedRatio = 1.0f;  // scales the pattern's speeds
  float minAccTime = 0.0f;
  float minDecTime = 0.0f;
  double lowLimitVelocity = 0.0;
  float jerkRatio = 0.5f;
  std::int32_t jerkMode = 0;
  std::array<double, 4> jerks{};
  SecondaryRate secondaryAcc;
  SecondaryRate secondaryDec;
  double velocityCorrection = 0.0;
  double rdpOffset = 0.0;
  RingCounter ring;
  VibrationSuppression vibration;
};

// A pattern in counts: speeds (ratio applied) and the ramp shape.
struct CountPattern {
  double startSpeed = 0.0;
  double workSpeed = 0.0;
  double endSpeed = 0.0;
  RampShape shape;
};

// The speed a point-to-point move creeps at over its RDP offset: its end
// speed, else its start speed (0: it has none).
inline double CreepSpeedOf(const CountPattern& pattern, double endSpeed) {
  return endSpeed > 0.0 ? endSpeed : pattern.startSpeed;
}

// `pattern` (by rates or by times) under the axis's ratio and jerk ratio,
// turned into counts with `unitSpeed` (counts/s per user unit of speed).
CountPattern CountPatternOf(const SpeedPattern& pattern, const AxisSettings& settings, double unitSpeed);

// Whether the board takes the pattern: a known mode, speeds finite and not
// negative, a working speed above 0, rates (or times) finite; a negative
// rate counts by its magnitude.
bool IsValidPattern(const SpeedPattern& pattern);

}  // namespace sim::motion
