#pragma once
// The sensor slow-down as the board keeps it, for one axis or one map's
// path: a digital input point (LogBitAddr, optional inversion, filter
// count), the slow-down speed, an offset mode and distance, a latch mode
// and the enable.
//
// The sensor takes the level its point reads (inverted when asked) once
// that level has read for the filter count of consecutive cycles (0 and 1:
// at once). While the function is enabled, a sensor that becomes active
// slows the running move down to the slow-down speed. Latch mode 0 keeps
// the slow speed until the restore command or the move's end; any other
// latch mode gives the move its speed back once the sensor reads inactive
// again, and a sensor that clears before the offset distance is gone
// slows nothing.
//
// An axis's own move slows down at once with offset mode 0, else once the
// axis has moved the offset distance further. Not thread-safe: the
// network's engine guards it.

#include <cstdint>
#include <optional>

namespace sim::motion {

struct SlowDownSettings {
  std::uint32_t logBitAddr = 0;
  std::uint8_t invert = 0;
  std::int32_t filterCount = 0;
  double speed = 0.0;  // user units of speed
  std::uint8_t offsetMode = 0;
  double offset = 0.0;  // user units of distance
  std::uint8_t latchMode = 0;
  bool enabled = false;

  static constexpr std::uint8_t kOffsetModes = 4;
  // Whether a slowed move gets its speed back when the sensor reads inactive.
  bool FollowsSensor() const { return latchMode != 0; }
};

// The filtered state of a slow-down sensor.
class SlowDownSensor {
 public:
  // One cycle: whether the point reads 1 now; returns the filtered state.
  bool Sample(bool pointSet, const SlowDownSettings& settings);
  bool Active() const { return active_; }

 private:
  bool active_ = false;
  std::int32_t cycles_ = 0;  // cycles the point read the other state in a row
};

class SensorSlowDown {
 public:
  static constexpr std::uint8_t kOffsetModes = SlowDownSettings::kOffsetModes;

  SlowDownSettings& Settings() { return settings_; }
  const SlowDownSettings& Settings() const { return settings_; }
  // Whether an input point was set: until then the sensor reads inactive.
  bool HasInput() const { return hasInput_; }
  // The settings name a new input point: the sensor starts over, inactive.
  void InputSet();

  enum class Action { None, SlowDown, Restore };
  // One cycle: whether the input point reads 1, the axis's command position
  // (counts), whether a move runs and the offset distance in counts.
  Action Run(bool pointSet, double position, bool moving, double offsetCounts);
  // The sensor's filtered state, as the status record shows it.
  bool SensorActive() const { return sensor_.Active(); }
  // A slow-down waiting for its offset distance is dropped.
  void Cancel() { pendingFrom_.reset(); }

 private:
  SlowDownSettings settings_;
  bool hasInput_ = false;
  SlowDownSensor sensor_;
  std::optional<double> pendingFrom_;  // where the sensor became active, counts
};

}  // namespace sim::motion
