#include "firmware/DriveAxes.h"

#include <bitset>
#include <cmath>
#include <cstring>

#include "hw/BoardLayout.h"
#include "firmware/ConfigRecords.h"
#include "slaves/DriveAxisLayout.h"
#include "EcmAxisStatus.h"

namespace sim {

namespace {

// Where a drive keeps one axis's process data (see kDriveAxisBytes): the
// control word, target position and target velocity among its outputs, the
// status word, actual position and actual velocity among its inputs.
struct AxisData {
  std::uint16_t controlWord = 0;
  std::int32_t targetPosition = 0;
  std::int32_t targetVelocity = 0;
  std::int32_t actualPosition = 0;
  std::int32_t actualVelocity = 0;
};

AxisData ReadAxisData(const VirtualSlave& slave, int subAxis) {
  std::array<std::uint8_t, kDriveAxisBytes> outputs{};
  std::array<std::uint8_t, kDriveAxisBytes> inputs{};
  const auto offset = static_cast<std::uint32_t>(subAxis) * kDriveAxisBytes;
  slave.ReadMemory(kOutputRam + offset, outputs);
  slave.ReadMemory(kInputRam + offset, inputs);
  AxisData data;
  std::memcpy(&data.controlWord, outputs.data(), 2);
  std::memcpy(&data.targetPosition, outputs.data() + 2, 4);
  std::memcpy(&data.targetVelocity, outputs.data() + 6, 4);
  std::memcpy(&data.actualPosition, inputs.data() + 2, 4);
  std::memcpy(&data.actualVelocity, inputs.data() + 6, 4);
  return data;
}

// The drive is enabled when its control word asks for operation (switch
// on, enable voltage, quick stop off, enable operation).
constexpr std::uint16_t kEnableOperation = 0x000F;

}  // namespace

int AxisCapacityOf(std::uint16_t subsystemId) {
  switch (subsystemId) {
    case 0xA55F:
      return 8;
    case 0xA550:
      return 16;
    case layout::kSubsystemIdOneNetwork:
      return 32;
    default:
      return 64;
  }
}

DriveAxes::DriveAxes(int capacity) : capacity_(capacity) {}

void DriveAxes::Map(const NetworkConfig& config, const VirtualNetwork& network) {
  Unmap();
  const TEcNetCfgHeader& header = config.Header();
  const std::size_t slaveCount = std::min<std::size_t>(header.NumSlvs, cfg::kMaxSlaves);
  int found = 0;
  for (std::size_t index = 0; index < slaveCount && index < network.SlaveCount(); ++index) {
    const TEcSlaveCfg record = config.Slave(index).value_or(TEcSlaveCfg{});
    if (cfg::AxisType(record) == 0) continue;
    const auto axisLayout = AxisLayoutOf(network.Slave(index).Description());
    if (!axisLayout) continue;
    const auto firstAxis = static_cast<std::uint16_t>((record.PhysAddr & 0xFF) - 1);
    if (firstAxis >= kMaxAxes) continue;
    cfg::ForEachAssignedPdo(record, [&](std::uint16_t pdo) {
      const int subAxis = SubAxisOfPdo(pdo, *axisLayout);
      if (subAxis < 0) return;
      const int axis = firstAxis + subAxis;
      if (axis >= kMaxAxes || axes_[static_cast<std::size_t>(axis)].assignment) return;
      axes_[static_cast<std::size_t>(axis)].assignment = Assignment{index, subAxis, found < capacity_};
      ++found;
    });
  }

  // The last input section of the motion type holds the records; without
  // one they would start at image byte 4, as the library expects.
  for (const TEcPdoLogicSect& section : config.InputSections()) {
    if (section.Type != cfg::kMotionSectionType) continue;
    hasSection_ = true;
    const int offset = static_cast<int>(section.StaAddr) - static_cast<int>(layout::kInputAddressBias);
    sectionOffset_ = offset >= 0 && offset < static_cast<int>(layout::kImageSize) ? static_cast<std::uint32_t>(offset) : 0;
  }
  PlaceRecords();
}

void DriveAxes::Unmap() {
  for (Axis& axis : axes_) {
    axis.assignment.reset();
    axis.recordOffset.reset();
  }
  sectionOffset_ = 0;
  hasSection_ = false;
}

void DriveAxes::ResetSettings() {
  for (Axis& axis : axes_) {
    axis.properties.clear();
    axis.recordType = 0;
    axis.unitDistance = 1.0f;
    axis.unitSpeed = 1.0f;
    axis.digitalInputs = 0;
  }
  headerWord_ = 0;
  PlaceRecords();
}

void DriveAxes::PlaceRecords() {
  std::uint32_t position = sectionOffset_ + sizeof(TEcmMotInPDOHeader);
  for (Axis& axis : axes_) {
    axis.recordOffset.reset();
    if (!axis.assignment || !axis.assignment->configured) continue;
    axis.recordOffset = position;
    position += static_cast<std::uint32_t>(vexo::AxisSts::RecordSize(axis.recordType));
  }
}

std::optional<DriveAxes::Assignment> DriveAxes::AssignmentOf(int axis) const {
  if (!Valid(axis)) return std::nullopt;
  return axes_[static_cast<std::size_t>(axis)].assignment;
}

std::optional<std::uint32_t> DriveAxes::RecordOffset(int axis) const {
  if (!Valid(axis)) return std::nullopt;
  return axes_[static_cast<std::size_t>(axis)].recordOffset;
}

bool DriveAxes::SetProperty(int axis, std::uint16_t id, std::int32_t value) {
  if (!Valid(axis)) return false;
  if (id == kRecordTypeProperty && vexo::AxisSts::RecordSize(static_cast<unsigned>(value) & 0xFu) == 0) return false;
  auto& properties = axes_[static_cast<std::size_t>(axis)].properties;
  if (!properties.contains(id) && properties.size() >= kMaxPropertiesPerAxis) return false;
  properties[id] = value;
  if (id == kRecordTypeProperty) {
    axes_[static_cast<std::size_t>(axis)].recordType = static_cast<unsigned>(value) & 0xFu;
    PlaceRecords();
  }
  return true;
}

std::optional<std::int32_t> DriveAxes::Property(int axis, std::uint16_t id) const {
  if (!Valid(axis)) return std::nullopt;
  const auto& properties = axes_[static_cast<std::size_t>(axis)].properties;
  const auto found = properties.find(id);
  return found == properties.end() ? 0 : found->second;
}

bool DriveAxes::SetUnitDistance(int axis, double value) {
  if (!Valid(axis) || !std::isfinite(value) || !std::isfinite(static_cast<float>(value))) return false;
  axes_[static_cast<std::size_t>(axis)].unitDistance = static_cast<float>(value);
  return true;
}

bool DriveAxes::SetUnitSpeed(int axis, double value) {
  if (!Valid(axis) || !std::isfinite(value) || !std::isfinite(static_cast<float>(value))) return false;
  axes_[static_cast<std::size_t>(axis)].unitSpeed = static_cast<float>(value);
  return true;
}

std::optional<double> DriveAxes::UnitDistance(int axis) const {
  if (!Valid(axis)) return std::nullopt;
  return axes_[static_cast<std::size_t>(axis)].unitDistance;
}

std::optional<double> DriveAxes::UnitSpeed(int axis) const {
  if (!Valid(axis)) return std::nullopt;
  return axes_[static_cast<std::size_t>(axis)].unitSpeed;
}

bool DriveAxes::SetDigitalInputs(int axis, std::uint16_t inputs) {
  if (!Valid(axis)) return false;
  axes_[static_cast<std::size_t>(axis)].digitalInputs = inputs;
  return true;
}

void DriveAxes::WriteMotionSection(const VirtualNetwork& network, MemoryArea& processData) const {
  if (!hasSection_ || sectionOffset_ + sizeof(TEcmMotInPDOHeader) > layout::kImageSize) return;
  const TEcmMotInPDOHeader header{headerWord_};
  processData.Write(layout::kInputImage + sectionOffset_,
                    std::span(reinterpret_cast<const std::uint8_t*>(&header), sizeof header));
  for (const Axis& axis : axes_) {
    if (!axis.recordOffset || axis.assignment->slave >= network.SlaveCount()) continue;
    const unsigned type = axis.recordType;
    const std::size_t size = vexo::AxisSts::RecordSize(type);
    if (*axis.recordOffset + size > layout::kImageSize) continue;  // a record must end inside the image

    const AxisData data = ReadAxisData(network.Slave(axis.assignment->slave), axis.assignment->subAxis);
    TEcmAxisStatus record{};
    record.RecType = static_cast<std::uint8_t>(type);
    record.Mst = 0;
    record.Flg = (data.controlWord & kEnableOperation) == kEnableOperation ? vexo::AxisSts::kFlgServoOn : 0;
    record.DI = axis.digitalInputs;
    record.CmdCnt = data.targetPosition;
    record.FbkCnt = data.actualPosition;
    record.CmdSpd = data.targetVelocity;
    record.FbkSpd = data.actualVelocity;
    processData.Write(layout::kInputImage + *axis.recordOffset,
                      std::span(reinterpret_cast<const std::uint8_t*>(&record), size));
  }
}

}  // namespace sim
