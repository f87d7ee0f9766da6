#include "slaves/ServoDrive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "slaves/Cia402.h"
#include "slaves/DriveAxisLayout.h"

namespace sim {

namespace o = cia402::object;

namespace {

// The homing objects of sub-axis `sub`, speeds and acceleration in the
// drive's counts; the profile velocity limit (0x607F) caps both speeds.
DriveHoming::Settings HomingSettingsOf(const CoeDictionary& objects, int sub) {
  const auto at = [sub](std::uint16_t index) { return ServoDrive::ObjectOf(index, sub); };
  DriveHoming::Settings settings;
  settings.method = objects.Get<std::int8_t>(at(o::kHomingMethod), 0).value_or(0);
  double limit = objects.Get<std::uint32_t>(at(o::kMaxProfileVelocity), 0).value_or(0);
  if (!(limit > 0.0)) limit = HUGE_VAL;
  settings.switchSpeed = std::min<double>(objects.Get<std::uint32_t>(at(o::kHomingSpeeds), 1).value_or(0), limit);
  settings.zeroSpeed = std::min<double>(objects.Get<std::uint32_t>(at(o::kHomingSpeeds), 2).value_or(0), limit);
  settings.acceleration = objects.Get<std::uint32_t>(at(o::kHomingAcceleration), 0).value_or(0);
  settings.offset = objects.Get<std::int32_t>(at(o::kHomeOffset), 0).value_or(0);
  return settings;
}

}  // namespace

ServoDrive::ServoDrive(const SlaveDescription& description) : boardTargets_(description.boardDriveTargets) {
  axes_.reserve(static_cast<std::size_t>(description.axes));
  for (int axis = 0; axis < description.axes; ++axis) {
    axes_.emplace_back(description.boardDriveTargets, description.machines[static_cast<std::size_t>(axis)]);
  }
}

std::uint16_t ServoDrive::ObjectOf(std::uint16_t index, int subAxis) {
  return static_cast<std::uint16_t>(index + kAxisObjectStride * subAxis);
}

void ServoDrive::Run(std::span<const std::uint8_t> outputRam, std::span<std::uint8_t> inputRam, bool operational,
                     CoeDictionary& objects) {
  for (std::size_t axis = 0; axis < axes_.size(); ++axis) {
    const std::size_t offset = axis * kDriveAxisBytes;
    if (offset + kDriveAxisBytes > outputRam.size() || offset + kDriveAxisBytes > inputRam.size()) return;
    const int sub = static_cast<int>(axis);
    ServoAxis::Outputs outputs;
    std::memcpy(&outputs.controlWord, outputRam.data() + offset, 2);
    std::memcpy(&outputs.targetPosition, outputRam.data() + offset + 2, 4);
    std::memcpy(&outputs.targetVelocity, outputRam.data() + offset + 6, 4);
    ServoAxis::Targets targets;
    targets.mode = objects.Get<std::int8_t>(ObjectOf(o::kModes, sub), 0).value_or(cia402::kModeCsp);
    targets.torque = objects.Get<std::int16_t>(ObjectOf(o::kTargetTorque, sub), 0).value_or(0);
    targets.velocity = objects.Get<std::int32_t>(ObjectOf(o::kTargetVelocity, sub), 0).value_or(0);
    targets.probeFunction = objects.Get<std::uint16_t>(ObjectOf(o::kProbeFunction, sub), 0).value_or(0);
    targets.maxTorque = objects.Get<std::uint16_t>(ObjectOf(o::kMaxTorque, sub), 0).value_or(0);
    targets.positiveTorqueLimit = objects.Get<std::uint16_t>(ObjectOf(o::kPositiveTorqueLimit, sub), 0).value_or(0);
    targets.negativeTorqueLimit = objects.Get<std::uint16_t>(ObjectOf(o::kNegativeTorqueLimit, sub), 0).value_or(0);
    targets.maxMotorSpeed = objects.Get<std::uint32_t>(ObjectOf(o::kMaxMotorSpeed, sub), 0).value_or(0);
    if (targets.mode == cia402::kModeHoming) targets.homing = HomingSettingsOf(objects, sub);

    ServoAxis& model = axes_[axis];
    model.Run(outputs, targets, operational, period_);

    const std::uint16_t status = model.StatusWord();
    const std::int32_t position = model.ActualPosition();
    const std::int32_t velocity = model.ActualVelocity();
    std::memcpy(inputRam.data() + offset, &status, 2);
    std::memcpy(inputRam.data() + offset + 2, &position, 4);
    std::memcpy(inputRam.data() + offset + 6, &velocity, 4);

    objects.Set<std::uint16_t>(ObjectOf(o::kStatusWord, sub), 0, status);
    objects.Set<std::int8_t>(ObjectOf(o::kModesDisplay, sub), 0, model.ModeDisplay());
    objects.Set<std::int32_t>(ObjectOf(o::kPositionActual, sub), 0, position);
    objects.Set<std::int32_t>(ObjectOf(o::kVelocityActual, sub), 0, velocity);
    objects.Set<std::int16_t>(ObjectOf(o::kTorqueActual, sub), 0, model.ActualTorque());
    objects.Set<std::uint16_t>(ObjectOf(o::kErrorCode, sub), 0, model.ErrorCode());
    objects.Set<std::uint32_t>(ObjectOf(o::kDigitalInputs, sub), 0, model.DigitalInputs());
    const TouchProbes& probes = model.Probes();
    objects.Set<std::uint16_t>(ObjectOf(o::kProbeStatus, sub), 0, probes.Status());
    for (int latch = 0; latch < 4; ++latch) {
      const auto index = static_cast<std::uint16_t>(o::kProbe1Positive + latch);
      objects.Set<std::int32_t>(ObjectOf(index, sub), 0, probes.Latched(latch / 2, latch % 2 == 0));
    }
    // What the outputs carry reaches the objects only while the drive takes
    // its outputs (OP); before, an SDO write to them stands.
    if (!operational) continue;
    objects.Set<std::uint16_t>(ObjectOf(o::kControlWord, sub), 0, model.ControlWord());
    objects.Set<std::int32_t>(ObjectOf(o::kTargetPosition, sub), 0, model.TargetPosition());
    if (model.TargetVelocityByPdo()) objects.Set<std::int32_t>(ObjectOf(o::kTargetVelocity, sub), 0, model.TargetVelocity());
  }
}

void ServoDrive::PowerUp() {
  for (ServoAxis& axis : axes_) axis.PowerUp();
}

}  // namespace sim
