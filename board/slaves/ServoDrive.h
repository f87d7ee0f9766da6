#pragma once
// The behaviour of a servo-drive slave: one ServoAxis per axis, fed from
// the slave's output RAM (per axis: control word, target position, target
// velocity) and reporting into its input RAM (status word, actual position,
// actual velocity) every cycle. The axes' CiA 402 objects the cycle uses
// are the drive's own plain values (DriveAxisObjects), which the entries of
// the slave's CoE dictionary are bound to (sub-axis n's objects lie
// n x kAxisObjectStride above the first axis's): each cycle the drive takes
// its mode of operation and its torque and velocity targets from them and
// puts what it reports back (status and control word, mode display, actual
// position, velocity and torque, error code, targets received). The drive
// is not copied (its dictionary's entries point at its objects); moving it
// keeps them where they are. Not thread-safe: the slave's network guards it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "SlaveDescription.h"
#include "slaves/CoeDictionary.h"
#include "slaves/DriveAxisObjects.h"
#include "slaves/ServoAxis.h"

namespace sim {

class ServoDrive {
 public:
  // `description` is a servo drive's (1 to kMaxAxesPerDrive axes).
  explicit ServoDrive(const SlaveDescription& description);
  ServoDrive(const ServoDrive&) = delete;
  ServoDrive& operator=(const ServoDrive&) = delete;
  ServoDrive(ServoDrive&&) noexcept = default;
  ServoDrive& operator=(ServoDrive&&) noexcept = default;
  ~ServoDrive() = default;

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

  // The objects of sub-axis `subAxis` (below AxisCount()).
  DriveAxisObjects& Objects(int subAxis) { return objects_[static_cast<std::size_t>(subAxis)]; }
  const DriveAxisObjects& Objects(int subAxis) const { return objects_[static_cast<std::size_t>(subAxis)]; }
  // Binds the entries of every axis's objects in `dictionary` (the slave's)
  // to the drive's objects, which take the entries' values.
  void BindObjects(CoeDictionary& dictionary);

  // One cycle: outputs from `outputRam`, inputs into `inputRam` (each at
  // least AxisCount() x kDriveAxisBytes long), settable objects from and
  // reports into the axes' objects. `operational`: the slave is in OP and
  // takes its outputs.
  void Run(std::span<const std::uint8_t> outputRam, std::span<std::uint8_t> inputRam, bool operational);
  // Powered up again: every axis in switch on disabled without a fault.
  void PowerUp();

  // The index of object `index` of the first axis for `subAxis`.
  static std::uint16_t ObjectOf(std::uint16_t index, int subAxis);

 private:
  std::vector<ServoAxis> axes_;
  // One per axis, never reallocated: dictionary entries point into it.
  std::vector<DriveAxisObjects> objects_;
  bool boardTargets_;
  double period_ = 1e-3;
};

}  // namespace sim
