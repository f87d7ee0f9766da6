#include "slaves/ServoDrive.h"

#include <cstring>

#include "slaves/Cia402.h"
#include "slaves/DriveAxisLayout.h"

namespace sim {

namespace o = cia402::object;

ServoDrive::ServoDrive(const SlaveDescription& description) : boardTargets_(description.boardDriveTargets) {
  axes_.reserve(static_cast<std::size_t>(description.axes));
  for (int axis = 0; axis < description.axes; ++axis) axes_.emplace_back(description.boardDriveTargets);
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
