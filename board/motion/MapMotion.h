#pragma once
// The firmware's interpolation engine for one map: an ordered group of 2 to
// 32 axes that move together along a path. A path start checks every axis
// of the map, takes them all over (AxisMotion::BeginPath) and from then on,
// before each cycle, moves a profile along the path's length and gives
// every axis its coordinate of the point reached, in the same cycle. The
// path ends on its end point, in every axis in the same cycle, in the first
// cycle at or after the profile's duration (never in its first cycle).
//
// The path's speed pattern is the map's, by its speed kind:
//   0  the pattern is the master axis's speed: the path runs as fast as
//      makes the master axis move at it;
//   1  the pattern is the speed along the path (vector speed);
//   2  the work speed is a ratio: the master axis's own speed pattern times
//      it is the master axis's speed.
// The master axis is the map axis whose travel along the path, times its
// master weight, is the largest. Speed modes and the jerk ratio shape the
// ramps as the single-axis patterns do.
//
// Stops: mode 0 slows down along the path with the pattern's deceleration,
// mode 1 stops at once. A stop of one of the map's axes stops the path
// with that mode; an axis that drops out (alarm, servo off) stops the
// others at once.
//
// A move through a passing point keeps the point and its end: until the
// path reaches the passing point, a new one may take its place; the path
// then runs from where it is through the new point to the same end.
// Not thread-safe: the network's engine guards it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "motion/AxisMotion.h"
#include "motion/MotionProfile.h"
#include "motion/PathGeometry.h"
#include "motion/PathPools.h"
#include "motion/SensorSlowDown.h"

namespace sim::motion {

// Where the map engine finds the axes it moves.
class AxisSource {
 public:
  virtual AxisMotion* MotionOf(int axis) = 0;

 protected:
  ~AxisSource() = default;
};

inline constexpr std::uint16_t kSpeedKindMaster = 0;
inline constexpr std::uint16_t kSpeedKindVector = 1;
inline constexpr std::uint16_t kSpeedKindMasterRatio = 2;

struct MapSpeedPattern {
  std::uint16_t kind = kSpeedKindVector;
  std::uint16_t mode = kSpeedModeTrapezoid;
  float startSpeed = 0.0f;
  float endSpeed = 0.0f;
  float workSpeed = 10000.0f;
  float acceleration = 100000.0f;
  float deceleration = 100000.0f;
};

// The map's sensor slow-down (SensorSlowDown.h): a sensor that becomes
// active slows the running path down to `speed` (user units/s along the
// path), at once with offset mode 0, else once the path has gone the offset
// distance further (user units along the path) or, when a reference axis
// is named, once that axis has moved the offset distance (its user units).
struct MapSlowDown : SlowDownSettings {
  static constexpr std::uint8_t kNoRefAxis = 255;
  std::uint8_t refAxis = kNoRefAxis;
};

// Speed and acceleration a path move brings along instead of the map's
// pattern (values not above 0 keep the pattern's).
struct PathSpeedOverride {
  double workSpeed = 0.0;
  double acceleration = 0.0;
};

class MapMotion {
 public:
  static constexpr int kMinAxes = 2;
  static constexpr int kMaxAxes = kMaxPathAxes;

  // --- The map's axes (2-32, each at most once); refused while a path runs.
  bool Assign(std::span<const int> axes);
  void Release();
  int AxisCount() const { return axisCount_; }
  std::span<const int> Axes() const { return {axes_.data(), static_cast<std::size_t>(axisCount_)}; }

  // --- Settings.
  MapSpeedPattern& Pattern() { return pattern_; }
  const MapSpeedPattern& Pattern() const { return pattern_; }
  float& JerkRatio() { return jerkRatio_; }
  std::array<double, kMaxAxes>& Weights() { return weights_; }
  ObjectPool<SplineObject>& Splines() { return splines_; }
  ObjectPool<PolylineObject>& Polylines() { return polylines_; }

  // --- Paths. The point where the map's axes stand now, in user units.
  std::optional<PathPoint> CurrentPoint(AxisSource& axes) const;
  // Starts `path` (built from CurrentPoint) on the map's axes.
  Refusal Start(AxisSource& axes, PathGeometry path, const PathSpeedOverride& speed = {});
  // A move through `via` to `end` (axes 0 and 1), on a straight line to the
  // point and on to the end, or, `smooth`, on a curve through both.
  Refusal StartVia(AxisSource& axes, double viaX, double viaY, double endX, double endY, bool smooth,
                   const PathSpeedOverride& speed);
  // A new passing point for the running move through a point; false when
  // ignored (no such move runs, or it has passed its point or is stopping).
  bool OverrideVia(AxisSource& axes, double viaX, double viaY, double workSpeed);
  // The running path takes the map's present pattern.
  void OverrideSpeed(AxisSource& axes);
  // --- Sensor slow-down.
  MapSlowDown& SlowDown() { return slowDown_; }
  const MapSlowDown& SlowDown() const { return slowDown_; }
  // Before each cycle: whether the sensor's point reads 1 now.
  void SenseSlowDown(AxisSource& axes, bool pointSet);
  // The filtered sensor input, and whether the slow-down is in effect.
  bool SensorInput() const { return sensor_.Active(); }
  bool SlowedDown() const { return slowedDown_; }
  // The running path goes back to the map's pattern.
  void RestoreSpeed(AxisSource& axes);
  // Whether a slow-down waits for its offset distance to be gone.
  bool SlowDownPending() const { return slowDownFrom_.has_value(); }
  Refusal Stop(AxisSource& axes, std::uint8_t mode);
  bool Running() const { return running_; }
  // Takes the last path up again when it was cut short (a stop, an axis
  // that dropped out): from where the axes stand (back onto the path where
  // it was cut, should they have moved since) along the rest of it to its
  // end. Nothing when the last path ran to its end or none was cut since
  // the map's last path start.
  std::optional<Refusal> ResumePath(AxisSource& axes);
  // Where network axis `axis` would stand (its user units) if the running
  // path went on for one more cycle of `period` seconds and then stopped by
  // `mode` along the path with the path's own deceleration (at once: it
  // goes no farther); nothing when no path runs or the axis is not one of
  // the map's.
  std::optional<double> StopReach(int axis, std::uint8_t mode, double period) const;

  // --- Trigger output of the running path: `outputs` (bits of the board's
  // own digital outputs) are switched on in the cycle the path reaches
  // `distance` (user units along it). A path that ends or stops before
  // drops it, as does the start of another path.
  void SetTrigger(double distance, std::uint8_t outputs);
  // The outputs a trigger switched on since the last call.
  std::uint8_t TakeTriggeredOutputs() { return std::exchange(triggered_, 0); }

  // Before the axes' cycle: the path advances and the axes get their points.
  void Advance(AxisSource& axes, double period);
  // Back to power-up.
  void Reset(AxisSource& axes);

  // Speeds and ramps along `path` by the map's pattern, in user units.
  struct PathPattern {
    double startSpeed = 0.0;
    double workSpeed = 0.0;
    double endSpeed = 0.0;
    RampShape shape;
  };
  std::optional<PathPattern> PatternAlong(AxisSource& axes, const PathGeometry& path,
                                          const PathSpeedOverride& speed = {}) const;

 private:
  struct Via {
    double x = 0.0;
    double y = 0.0;
    double endX = 0.0;
    double endY = 0.0;
    bool smooth = false;
    double distance = 0.0;  // where on the path the passing point lies
    PathSpeedOverride speed;
  };
  void EndAll(AxisSource& axes);
  // Re-plans from the present point and speed; false when no profile fits.
  bool Replan(const PathPattern& pattern, double remaining);
  double PathSpeedNow() const;
  // Where the slow-down's offset is measured: the path distance reached,
  // or the reference axis's position (user units).
  double SlowDownMeasure(AxisSource& axes) const;
  void SlowDownNow(AxisSource& axes);

  std::array<int, kMaxAxes> axes_{};
  int axisCount_ = 0;
  MapSpeedPattern pattern_;
  float jerkRatio_ = 0.5f;
  std::array<double, kMaxAxes> weights_ = [] {
    std::array<double, kMaxAxes> weights{};
    weights.fill(1.0);
    return weights;
  }();

  ObjectPool<SplineObject> splines_;
  ObjectPool<PolylineObject> polylines_;

  bool running_ = false;
  bool stopping_ = false;
  PathGeometry path_;
  PathSpeedOverride speed_;  // what the running path brought along
  // The last path, when it ended short of its end.
  struct CutPath {
    PathGeometry path;
    double reached = 0.0;
    PathSpeedOverride speed;
  };
  std::optional<CutPath> cut_;
  MotionProfile profile_;
  PathPattern pathPattern_;
  double profileStart_ = 0.0;  // path distance at which the profile begins
  double elapsed_ = 0.0;
  double distance_ = 0.0;      // path distance reached
  std::uint32_t cyclesRun_ = 0;
  std::optional<Via> via_;
  PathPoint point_{};

  MapSlowDown slowDown_;
  SlowDownSensor sensor_;
  bool slowedDown_ = false;
  std::optional<double> slowDownFrom_;  // the measure where the sensor became active

  struct Trigger {
    double distance = 0.0;
    std::uint8_t outputs = 0;
  };
  std::optional<Trigger> trigger_;
  std::uint8_t triggered_ = 0;
};

// The 32 maps of a network.
class InterpolationMaps {
 public:
  static constexpr int kMaps = 32;
  MapMotion* Map(int map) { return map >= 0 && map < kMaps ? &maps_[static_cast<std::size_t>(map)] : nullptr; }
  void Advance(AxisSource& axes, double period);
  void Reset(AxisSource& axes);
  // The board's outputs the maps' path triggers switched on since the last call.
  std::uint8_t TakeTriggeredOutputs();
  // MapMotion::StopReach of the map whose path moves `axis`.
  std::optional<double> StopReach(int axis, std::uint8_t mode, double period) const;

 private:
  std::array<MapMotion, kMaps> maps_;
};

}  // namespace sim::motion
