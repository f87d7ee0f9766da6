#include "slaves/ServoDrive.h"

#include <cstring>

#include "slaves/DriveAxisLayout.h"

namespace sim {

ServoDrive::ServoDrive(const SlaveDescription& description) : boardTargets_(description.boardDriveTargets) {
  axes_.reserve(static_cast<std::size_t>(description.axes));
  for (int axis = 0; axis < description.axes; ++axis) axes_.emplace_back(description.boardDriveTargets);
}

void ServoDrive::Run(std::span<const std::uint8_t> outputRam, std::span<std::uint8_t> inputRam, bool operational) {
  for (std::size_t axis = 0; axis < axes_.size(); ++axis) {
    const std::size_t offset = axis * kDriveAxisBytes;
    if (offset + kDriveAxisBytes > outputRam.size() || offset + kDriveAxisBytes > inputRam.size()) return;
    ServoAxis::Outputs outputs;
    std::memcpy(&outputs.controlWord, outputRam.data() + offset, 2);
    std::memcpy(&outputs.targetPosition, outputRam.data() + offset + 2, 4);
    std::memcpy(&outputs.targetVelocity, outputRam.data() + offset + 6, 4);
    ServoAxis& model = axes_[axis];
    model.Run(outputs, operational, period_);
    const std::uint16_t status = model.StatusWord();
    const std::int32_t position = model.ActualPosition();
    const std::int32_t velocity = model.ActualVelocity();
    std::memcpy(inputRam.data() + offset, &status, 2);
    std::memcpy(inputRam.data() + offset + 2, &position, 4);
    std::memcpy(inputRam.data() + offset + 6, &velocity, 4);
  }
}

std::optional<ServoDrive::AxisObject> ServoDrive::Locate(std::uint16_t index) const {
  if (index < cia402::kProfileAreaFirst) return std::nullopt;
  const int subAxis = (index - cia402::kProfileAreaFirst) / kAxisObjectStride;
  if (subAxis >= AxisCount()) return std::nullopt;
  const auto first = static_cast<std::uint16_t>(index - subAxis * kAxisObjectStride);
  if (first > cia402::kProfileAreaLast) return std::nullopt;
  return AxisObject{subAxis, first};
}

std::optional<std::size_t> ServoDrive::ReadObject(std::uint16_t index, std::uint8_t subIndex,
                                                  std::span<std::uint8_t> destination) const {
  const auto object = Locate(index);
  if (!object) return std::nullopt;
  return Axis(object->subAxis).ReadObject(object->index, subIndex, destination);
}

bool ServoDrive::WriteObject(std::uint16_t index, std::uint8_t subIndex, std::span<const std::uint8_t> data) {
  const auto object = Locate(index);
  return object && Axis(object->subAxis).WriteObject(object->index, subIndex, data);
}

}  // namespace sim
