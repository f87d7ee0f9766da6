#pragma once
// The behaviour of a servo-drive slave: one ServoAxis per axis, fed from
// the slave's output RAM (per axis: control word, target position, target
// velocity) and reporting into its input RAM (status word, actual position,
// actual velocity) every cycle, with the axes' CiA 402 objects reached by
// index: sub-axis n's objects lie n x kAxisObjectStride above the first
// axis's. Not thread-safe: the slave's network guards it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "SlaveDescription.h"
#include "slaves/ServoAxis.h"

namespace sim {

class ServoDrive {
 public:
  // `description` is a servo drive's (1 to kMaxAxesPerDrive axes).
  explicit ServoDrive(const SlaveDescription& description);

  int AxisCount() const { return static_cast<int>(axes_.size()); }
  // `subAxis` below AxisCount().
  ServoAxis& Axis(int subAxis) { return axes_[static_cast<std::size_t>(subAxis)]; }
  const ServoAxis& Axis(int subAxis) const { return axes_[static_cast<std::size_t>(subAxis)]; }
  // Whether the board itself reaches the axes' torque and velocity targets
  // and mode display (the drive maps them for it); otherwise only SDO does.
  bool BoardReachesTargets() const { return boardTargets_; }

  // The cycle time the drive runs at, in seconds.
  void SetCyclePeriod(double seconds) { period_ = seconds; }
  double CyclePeriod() const { return period_; }

  // One cycle: outputs from `outputRam`, inputs into `inputRam` (each at
  // least AxisCount() x kDriveAxisBytes long). `operational`: the slave is
  // in OP and takes its outputs.
  void Run(std::span<const std::uint8_t> outputRam, std::span<std::uint8_t> inputRam, bool operational);

  // The axis and the first axis's index an object index names; nothing
  // outside the profile area or beyond the drive's axes.
  struct AxisObject {
    int subAxis;
    std::uint16_t index;
  };
  std::optional<AxisObject> Locate(std::uint16_t index) const;
  // SDO access to the axes' objects (see ServoAxis).
  std::optional<std::size_t> ReadObject(std::uint16_t index, std::uint8_t subIndex,
                                        std::span<std::uint8_t> destination) const;
  bool WriteObject(std::uint16_t index, std::uint8_t subIndex, std::span<const std::uint8_t> data);

 private:
  std::vector<ServoAxis> axes_;
  bool boardTargets_;
  double period_ = 1e-3;
};

}  // namespace sim
