#pragma once
// The profile generator of one axis: travel along a path of known length
// (or without end) as a function of time, built from segments of constant
// jerk. Speed changes are ramps of the given rates; with a jerk share above
// 0 each ramp is S-shaped: that share of the ramp's time the acceleration
// changes linearly, so it rises from 0 to the rate and falls back to 0, and
// the rate is never exceeded. A ramp with jerk share s changes the speed as
// fast, on average, as a straight ramp of rate x (1 - s/2), which makes
// distances and times of both shapes follow the same closed forms.
//
// A ramp may instead take its jerk from limits of its two corners (the
// acceleration rises at the first corner's jerk and falls at the second's;
// a ramp too short to reach the rate peaks lower), run part of its speed
// change at a second rate (above or below a switch speed), and take at
// least a minimum time: a ramp that would be quicker is stretched in time,
// its rates and jerks lowered in proportion.
//
// Units are the caller's (the axis engine uses counts and seconds). A rate
// of 0 or one that is not finite changes the speed at once; so does a
// corner whose jerk limit is 0.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace sim::motion {

// Where a ramp goes at a second rate: nowhere, above or below `speed`.
inline constexpr std::uint8_t kZoneNone = 0;
inline constexpr std::uint8_t kZoneAbove = 1;
inline constexpr std::uint8_t kZoneBelow = 2;

struct RateZone {
  std::uint8_t side = kZoneNone;
  double speed = 0.0;
  double rate = 0.0;
};

struct RampShape {
  double acceleration = 0.0;  // rate of speed increases
  double deceleration = 0.0;  // rate of speed decreases
  double jerkShare = 0.0;     // 0 (straight ramps) to 1 (no constant acceleration)
  // Corner jerks in place of the share: the start and end of a speed
  // increase, then of a decrease.
  bool byJerks = false;
  std::array<double, 4> jerks{};
  RateZone secondaryAcceleration{};
  RateZone secondaryDeceleration{};
  // Speed changes of more than `minTimeSpeed` take at least these times.
  double minAccelerationTime = 0.0;
  double minDecelerationTime = 0.0;
  double minTimeSpeed = 0.0;

  // Whether the ramps are straight or S-shaped by the share alone.
  bool ByShareOnly() const;
};

// The highest speed and the highest rate of speed change a profile may
// take (a drive's limits).
struct ProfileLimits {
  double speed = std::numeric_limits<double>::infinity();
  double rate = std::numeric_limits<double>::infinity();
};

// Where a profile is at a moment: distance travelled, speed, acceleration
// and the phase (1 speeding up, 2 constant speed, 3 slowing down, 0 done).
struct ProfilePoint {
  double distance = 0.0;
  double speed = 0.0;
  double acceleration = 0.0;
  int phase = 0;
};

class MotionProfile {
 public:
  static constexpr double kEndless = std::numeric_limits<double>::infinity();

  // Travel of `distance` (>= 0) starting at `startSpeed`, at `workSpeed` (> 0)
  // in between, arriving at `endSpeed` (after which the axis stands). Start
  // and end speeds above the work speed are taken as the work speed, except
  // a start speed that is the speed the axis already has (an override):
  // then the profile slows down to the work speed. Nothing when the
  // distance is too short to get from the start to the end speed.
  static std::optional<MotionProfile> ToDistance(double distance, double startSpeed, double workSpeed,
                                                 double endSpeed, const RampShape& shape,
                                                 bool startSpeedIsCurrent = false);
  // Travel of `distance` taking `duration` seconds (> 0): the work speed is
  // what makes the time come out. When the rates cannot make it that fast,
  // both are raised by one factor until they can. Speeds and rates stay
  // within `limits` (rates above them are lowered to them first); nothing
  // when the time cannot be made within them.
  static std::optional<MotionProfile> ToDistanceInTime(double distance, double duration, double startSpeed,
                                                       double endSpeed, const RampShape& shape,
                                                       const ProfileLimits& limits = {});
  // A speed change from `startSpeed` to `speed` (> 0), then on at that speed.
  static MotionProfile Endless(double startSpeed, double speed, const RampShape& shape);
  // The profile goes on at its end speed for `distance` more (> 0; nothing
  // at an end speed of 0).
  void CreepAtEnd(double distance);
  // From `speed` down to standstill at the shape's deceleration.
  static MotionProfile Stop(double speed, const RampShape& shape);
  // A running profile taking a new work speed (ProfileBlend.cpp): from
  // `speed` with `acceleration` under way, the acceleration changing no
  // faster than `jerk` (> 0), it first returns to 0 and then rises to at
  // most the shape's rate and falls back as the speed reaches `workSpeed`;
  // after that on at that speed (`distance` kEndless), or on over `distance`
  // in all down to `endSpeed` by the shape's ramp. A work speed the distance
  // leaves no room for is lowered; nothing when it cannot end within the
  // distance.
  static std::optional<MotionProfile> Blend(double distance, double speed, double acceleration, double jerk,
                                            double workSpeed, double endSpeed, const RampShape& shape);
  // The fastest change of acceleration anywhere in the profile (0: the
  // acceleration only steps).
  double HighestJerk() const;

  // Seconds until the end (kEndless for an endless profile), and the
  // distance covered then.
  double Duration() const { return duration_; }
  double Distance() const { return distance_; }
  // The highest speed the profile runs at.
  double PeakSpeed() const { return peakSpeed_; }
  ProfilePoint At(double time) const;

  // Distance and time of a speed change from `from` to `to` under `shape`.
  static double RampDistance(double from, double to, const RampShape& shape);
  static double RampTime(double from, double to, const RampShape& shape);

 private:
  struct Segment {
    double start;      // time the segment begins
    double duration;
    double distance;   // at its beginning
    double speed;
    double acceleration;
    double jerk;
    int phase;
  };
  void AddRamp(double to, const RampShape& shape);
  // The highest speed a profile from `start` to `end` over `distance` can
  // peak at, up to `work`; nothing when it cannot get from one to the other.
  static std::optional<double> PeakWithin(double distance, double start, double work, double end,
                                          const RampShape& shape);
  void AddCruise(double duration);
  // A speed change to `to` whose acceleration rises and falls at `jerk`,
  // peaking at `rate` at most.
  void AddJerkRamp(double to, double rate, double jerk);
  void Add(double duration, double acceleration, double jerk, int phase);

  std::vector<Segment> segments_;
  double duration_ = 0.0;
  double distance_ = 0.0;
  double speed_ = 0.0;  // at the end of the segments so far
  double peakSpeed_ = 0.0;
};

}  // namespace sim::motion
