#pragma once
// The sensor slow-down of one axis as the board keeps it: a digital input
// point (LogBitAddr, optional inversion, filter count), the slow-down speed,
// an offset mode and distance, a latch mode and the enable.
//
// The sensor reads active in the (filter + 1)-th consecutive cycle in
// which its input is at the active level. While the function is enabled, a
// sensor that becomes active slows the axis's running move down to the
// slow-down speed: at once with offset mode 0, else once the axis has moved
// the offset distance further. With latch mode 0 the move gets its speed
// back when the sensor reads inactive again; with any other latch mode the
// slow-down holds until the restore command or the move's end.
// Not thread-safe: the network's engine guards it.

#include <cstdint>
#include <optional>

namespace sim::motion {

struct SlowDownSettings {
  std::uint32_t logBitAddr = 0;
  std::uint8_t invert = 0;
  std::int32_t filterCount = 0;
  double speed = 0.0;  // user units of speed
  std::uint8_t offsetMode = 0;
  double offset = 0.0;  // user units of distance, not negative
  std::uint8_t latchMode = 0;
  bool enabled = false;
};

class SensorSlowDown {
 public:
  static constexpr std::uint8_t kOffsetModes = 4;

  SlowDownSettings& Settings() { return settings_; }
  const SlowDownSettings& Settings() const { return settings_; }
  // Whether an input point was set: until then the sensor reads inactive.
  bool HasInput() const { return hasInput_; }
  void SetInput(std::uint32_t logBitAddr, std::uint8_t invert, std::int32_t filterCount);

  enum class Action { None, SlowDown, Restore };
  // One cycle: the input's level, the axis's command position (counts),
  // whether a move runs and the offset distance in counts.
  Action Run(bool level, double position, bool moving, double offsetCounts);
  // The sensor's filtered state, as the status record shows it.
  bool SensorActive() const { return active_; }
  // A slow-down waiting for its offset distance is dropped.
  void Cancel() { pendingFrom_.reset(); }

 private:
  SlowDownSettings settings_;
  bool hasInput_ = false;
  std::uint32_t activeCycles_ = 0;
  bool active_ = false;
  std::optional<double> pendingFrom_;  // where the sensor became active, counts
};

}  // namespace sim::motion
