/*
 * Links the configured axes, their motion engines and the drives on the virtual network. Map
 * assigns axes to the sub-axes of slaves and places their status records in the input image. In a
 * cycle, BeginCycle lets the engines compute the drive outputs and corrects them,
 * WriteDriveOutputs copies them into slave memory, EndCycle shows the engines the drives' state
 * and collects finished requests, and WriteMotionSection publishes the records. The settings of an
 * axis live beside its assignment and outlast a new mapping until ResetSettings clears them.
 */
#include "firmware/DriveAxes.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <limits>

#include "hw/BoardLayout.h"
#include "hw/GatheredWrites.h"
#include "slaves/AlState.h"
#include "firmware/ConfigRecords.h"
#include "slaves/Cia402.h"
#include "slaves/DriveAxisLayout.h"
#include "EcmAxisStatus.h"

namespace sim {

namespace {

// The home switch as the flags show it.
constexpr std::uint16_t kFlgHomeSwitch = 1u << 9;
// A slow-down sensor's input as the status bits show it.
constexpr unsigned kStsSensorInput = 1u << 6;

// Refuses NaN, infinities and values too large in either direction. Zero and negative units pass,
// so code that divides by a unit has to cope with zero, as ApplyCorrections does.
bool UsableUnit(double value) { return std::isfinite(value) && std::fabs(value) <= DriveAxes::kMaxUnit; }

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

// Works in two passes: the first assigns axes from the slaves' process data objects, the second
// builds the axis list of each slave and sets the drive modes. Unmap has to come first, because an
// axis that already has an assignment is not given another.
void DriveAxes::Map(const NetworkConfig& config, VirtualNetwork& network) {
  Unmap();
  const TEcNetCfgHeader& header = config.Header();
  const std::size_t slaveCount = std::min<std::size_t>(header.NumSlvs, cfg::kMaxSlaves);
  int found = 0;
  for (std::size_t index = 0; index < slaveCount && index < network.SlaveCount(); ++index) {
    const TEcSlaveCfg record = config.Slave(index).value_or(TEcSlaveCfg{});
    if (cfg::AxisType(record) == 0) continue;
    const SlaveDescription& drive = network.Slave(index).Description();
    const auto axisLayout = AxisLayoutOf(drive);
    if (!axisLayout) continue;
    motion::ProfileLimits limits = motion::kDefaultDriveLimits;
    if (drive.maxSpeed) limits.speed = *drive.maxSpeed;
    if (drive.maxAcceleration) limits.rate = *drive.maxAcceleration;
    // The low byte of the slave address numbers its first axis from 1: 0x0103 gives axis 2. A low
    // byte of 0 wraps to 65535 in the unsigned type and is dropped by the range check below.
    const auto firstAxis = static_cast<std::uint16_t>((record.PhysAddr & 0xFF) - 1);
    if (firstAxis >= kMaxAxes) continue;
    cfg::ForEachAssignedPdo(record, [&](std::uint16_t pdo) {
      const int subAxis = SubAxisOfPdo(pdo, *axisLayout);
      if (subAxis < 0) return;
      const int axis = firstAxis + subAxis;
      // The first object that claims an axis wins; a later one for the same axis is ignored and
      // not counted, so it uses up no capacity.
      if (axis >= kMaxAxes || axes_[static_cast<std::size_t>(axis)].assignment) return;
      // Capacity is spent in the order axes are found, not by axis number. With a capacity of 8,
      // the ninth axis found sees a count of 8 and is assigned but not marked configured, so
      // PlaceRecords gives it no record.
      axes_[static_cast<std::size_t>(axis)].assignment = Assignment{index, subAxis, found < capacity_};
      axes_[static_cast<std::size_t>(axis)].motion.SetDriveLimits(limits);
      ++found;
    });
  }

  for (int axis = 0; axis < kMaxAxes; ++axis) {
    if (!Served(axis)) continue;
    const std::size_t slave = axes_[static_cast<std::size_t>(axis)].assignment->slave;
    // The list grows only as far as the highest slave with a served axis, which is why
    // WriteDriveOutputs checks the slave index against its size.
    if (slaveAxes_.size() <= slave) slaveAxes_.resize(slave + 1);
    slaveAxes_[slave].push_back(axis);
    // The drive gets its mode now, before the configuration is answered,
    // not at the next cycle: a cycle that comes late would overwrite a mode
    // the application wrote once it had brought the network to OP.
    if (DriveSlaveOf(network, axis) == nullptr) continue;
    if (const std::optional<std::int8_t> mode = axes_[static_cast<std::size_t>(axis)].motion.TakeDriveMode()) {
      SetDriveMode(network, axis, *mode);
    }
  }

  // The last input section of the motion type holds the records; without
  // one they would start at image byte 4, as the library expects.
  for (const TEcPdoLogicSect& section : config.InputSections()) {
    if (section.Type != cfg::kMotionSectionType) continue;
    hasSection_ = true;
    const int offset = static_cast<int>(section.StaAddr) - static_cast<int>(layout::kInputAddressBias);
    // A start address outside the input image falls back to offset 0. The section still counts as
    // present, so the records are written there.
    sectionOffset_ = offset >= 0 && offset < static_cast<int>(layout::kImageSize) ? static_cast<std::uint32_t>(offset) : 0;
  }
  PlaceRecords();
}

// Drops what belongs to the configuration: assignments, record places, couplings, maps and tables.
// Properties, units, record types and digital inputs stay, so they apply again after the next Map.
void DriveAxes::Unmap() {
  maps_.Reset(*this);  // the maps' and tables' axes go with the configuration
  tables_.Reset(*this);
  for (int index = 0; index < kMaxAxes; ++index) couplings_.Stop(*this, index);
  for (Axis& axis : axes_) {
    axis.assignment.reset();
    axis.recordOffset.reset();
  }
  slaveAxes_.clear();
  sectionOffset_ = 0;
  hasSection_ = false;
}

// The counterpart of Unmap: settings and pending requests go, while the assignments stay. The
// records are placed again at the end because the record types, and with them the record sizes,
// have gone back to type 0.
void DriveAxes::ResetSettings() {
  maps_.Reset(*this);
  tables_.Reset(*this);
  couplings_.Reset(*this);
  collisions_.Reset();
  emergency_ = motion::EmergencyStop{};
  emergencyStopApplied_.reset();
  sensorInputShown_.reset();
  for (Axis& axis : axes_) {
    axis.properties.clear();
    axis.recordType = 0;
    axis.unitDistance = 1.0;
    axis.unitSpeed = 1.0;
    axis.digitalInputs = 0;
    axis.motion.Reset();
    axis.correction = motion::PositionCorrection();
    axis.compare = motion::PositionCompare();
    axis.slowDown = motion::SensorSlowDown();
    axis.servoCommand.reset();
    axis.alarmResetCommand.reset();
    axis.startCommand.reset();
  }
  features_.fill(motion::AxisFeatures{});
  finishedCount_ = 0;
  headerWord_ = 0;
  PlaceRecords();
}

// Lays the records of the configured axes back to back after the section header, in axis order and
// without gaps. A different record size on axis 2 therefore moves the records of the configured
// axes above it, so this must run again whenever an assignment or a record type changes. Whether a
// record still fits the image is checked when it is written.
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
  // The low four bits of the value select the record type, so 0x12 means type 2. A type of size 0
  // is refused before anything is stored, which keeps the stored property and the record layout in
  // agreement.
  if (id == kRecordTypeProperty && vexo::AxisSts::RecordSize(static_cast<unsigned>(value) & 0xFu) == 0) return false;
  auto& properties = axes_[static_cast<std::size_t>(axis)].properties;
  // The limit applies to new ids only; a property that is already stored can be changed even when
  // the table is full.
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
  // A property that was not set reads as 0; an empty result means the axis number is invalid.
  return found == properties.end() ? 0 : found->second;
}

bool DriveAxes::SetUnitDistance(int axis, double value) {
  if (!Valid(axis) || !UsableUnit(value)) return false;
  Axis& entry = axes_[static_cast<std::size_t>(axis)];
  entry.unitDistance = value;
  // The engine takes both units together, so the unchanged one is passed along with the new one.
  entry.motion.SetUnits(entry.unitDistance, entry.unitSpeed);
  return true;
}

bool DriveAxes::SetUnitSpeed(int axis, double value) {
  if (!Valid(axis) || !UsableUnit(value)) return false;
  Axis& entry = axes_[static_cast<std::size_t>(axis)];
  entry.unitSpeed = value;
  entry.motion.SetUnits(entry.unitDistance, entry.unitSpeed);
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

motion::AxisMotion* DriveAxes::Motion(int axis) {
  return Served(axis) ? &axes_[static_cast<std::size_t>(axis)].motion : nullptr;
}

motion::PositionCorrection* DriveAxes::Correction(int axis) {
  return Served(axis) ? &axes_[static_cast<std::size_t>(axis)].correction : nullptr;
}

const motion::AxisMotion* DriveAxes::Motion(int axis) const {
  return Served(axis) ? &axes_[static_cast<std::size_t>(axis)].motion : nullptr;
}

motion::AxisFeatures* DriveAxes::Features(int axis) {
  return Served(axis) ? &features_[static_cast<std::size_t>(axis)] : nullptr;
}

// The common gate to an axis's drive. A result other than null means that the axis is served, its
// slave exists on this network and the drive has the assigned sub-axis. Callers rely on this when
// they use the assignment without checking it again.
const ServoDrive* DriveAxes::DriveSlaveOf(const VirtualNetwork& network, int axis) const {
  if (!Served(axis)) return nullptr;
  const Assignment& assignment = *axes_[static_cast<std::size_t>(axis)].assignment;
  if (assignment.slave >= network.SlaveCount()) return nullptr;
  const ServoDrive* drive = network.Slave(assignment.slave).Drive();
  return drive != nullptr && assignment.subAxis < drive->AxisCount() ? drive : nullptr;
}

bool DriveAxes::DriveReachable(const VirtualNetwork& network, int axis) const {
  if (DriveSlaveOf(network, axis) == nullptr) return false;
  return Reachable(network.Slave(axes_[static_cast<std::size_t>(axis)].assignment->slave));
}

bool DriveAxes::Reachable(const VirtualSlave& slave) { return slave.Present() && slave.AlState() == al::kOp; }

void DriveAxes::NoteReachability(const VirtualNetwork& network) {
  for (int axis = 0; axis < kMaxAxes; ++axis) {
    if (Served(axis)) axes_[static_cast<std::size_t>(axis)].motion.SetReachable(DriveReachable(network, axis));
  }
}

ServoAxis* DriveAxes::DriveOf(VirtualNetwork& network, int axis) const {
  if (DriveSlaveOf(network, axis) == nullptr) return nullptr;
  const Assignment& assignment = *axes_[static_cast<std::size_t>(axis)].assignment;
  return &network.Slave(assignment.slave).Drive()->Axis(assignment.subAxis);
}

// Gives the slave's whole dictionary and, in axisIndex, the object index moved to the axis's
// sub-axis. On null, axisIndex is left as it was.
CoeDictionary* DriveAxes::ObjectsOf(VirtualNetwork& network, int axis, std::uint16_t index,
                                    std::uint16_t& axisIndex) const {
  if (DriveSlaveOf(network, axis) == nullptr) return nullptr;
  const Assignment& assignment = *axes_[static_cast<std::size_t>(axis)].assignment;
  axisIndex = ServoDrive::ObjectOf(index, assignment.subAxis);
  return &network.Slave(assignment.slave).Coe().Dictionary();
}

// Servo and alarm-reset requests wait in separate slots, so one does not displace the other. A
// displaced request is reported as not successful.
void DriveAxes::Await(int axis, const DspCmdHdr& command, bool servo) {
  if (!Valid(axis)) return;
  Axis& entry = axes_[static_cast<std::size_t>(axis)];
  // A newer request answers for both: the older one ends unanswered by the drive.
  std::optional<DspCmdHdr>& slot = servo ? entry.servoCommand : entry.alarmResetCommand;
  if (slot && finishedCount_ < finished_.size()) finished_[finishedCount_++] = {*slot, false};
  slot = command;
}

void DriveAxes::AwaitStartShown(int axis, const DspCmdHdr& command) {
  if (!Valid(axis)) return;
  std::optional<DspCmdHdr>& slot = axes_[static_cast<std::size_t>(axis)].startCommand;
  // A start replaced by a newer one is reported as successful, since EndCycle would also have
  // finished it without asking the engine for an outcome.
  if (slot && finishedCount_ < finished_.size()) finished_[finishedCount_++] = {*slot, true, true};
  slot = command;
}

// Empties the list whatever the size of the span, so the caller must pass room for all finished
// requests; those that do not fit are not kept for a later call.
std::size_t DriveAxes::TakeFinishedRequests(std::span<FinishedRequest> out) {
  const std::size_t count = std::min(out.size(), finishedCount_);
  std::copy_n(finished_.begin(), count, out.begin());
  finishedCount_ = 0;
  return count;
}

// The order matters: the maps and tables advance before the engines run, and the corrections come
// last because they shift the target positions the engines have just put into the outputs.
void DriveAxes::BeginCycle(VirtualNetwork& network, double period) {
  collisions_.Check(*this, maps_, period);
  period_ = period;
  maps_.Advance(*this, period);
  tables_.Advance(*this, period);
  RunEngines(network, period);
  ApplyCorrections();
}

void DriveAxes::RunEngines(VirtualNetwork& network, double period) {
  // Axes that follow no master run first; a following slave runs once its
  // master has run this cycle, so it takes the master's new position.
  std::bitset<kMaxAxes> done;
  // If axis 0 follows 1 and 1 follows 2, the first pass runs axis 2, the second axis 1 and the
  // third axis 0. A chain in rising order finishes in one pass, because done is updated within it.
  // Each pass that leads to another has run at least one axis, so the loop bound is enough for the
  // longest chain.
  for (int pass = 0; pass <= kMaxAxes; ++pass) {
    bool waiting = false;
    bool progressed = false;
    for (int index = 0; index < kMaxAxes; ++index) {
      if (done[static_cast<std::size_t>(index)] || !Served(index)) continue;
      if (axes_[static_cast<std::size_t>(index)].motion.Following()) {
        const int master = couplings_.Of(index)->master;
        // An axis does not wait for a master that is itself or is not served, as such a master
        // would never be marked done.
        if (master != index && Served(master) && !done[static_cast<std::size_t>(master)]) {
          waiting = true;
          continue;
        }
        couplings_.Follow(*this, index, period);
      }
      RunEngine(network, index, period);
      done.set(static_cast<std::size_t>(index));
      progressed = true;
    }
    if (!waiting) return;
    if (!progressed) {
      // Slaves that follow each other in a ring have no master to wait for:
      // their following ends.
      for (int index = 0; index < kMaxAxes; ++index) {
        // This also reaches axes that are not in the ring but follow one of its members, directly
        // or through others: they were waiting too, and their following ends as well.
        if (done[static_cast<std::size_t>(index)] || !Served(index)) continue;
        couplings_.Stop(*this, index);
        RunEngine(network, index, period);
        done.set(static_cast<std::size_t>(index));
      }
      return;
    }
  }
}

void DriveAxes::RunEngine(VirtualNetwork& network, int index, double period) {
  Axis& axis = axes_[static_cast<std::size_t>(index)];
  // Without a drive the engine does not run and the outputs keep their last values. A drive that
  // is there but cannot be reached still runs its engine, which is told so.
  if (DriveSlaveOf(network, index) == nullptr) return;
  VirtualSlave& slave = network.Slave(axis.assignment->slave);
  const ServoAxis& drive = slave.Drive()->Axis(axis.assignment->subAxis);
  const motion::AxisMotion::DriveDemand demand = axis.motion.BeginCycle(drive, period, Reachable(slave));
  axis.outputs = demand.outputs;
  if (demand.mode) SetDriveMode(network, index, *demand.mode);
}

void DriveAxes::SetDriveMode(VirtualNetwork& network, int index, std::int8_t mode) const {
  std::uint16_t modes = 0;
  if (CoeDictionary* objects = ObjectsOf(network, index, cia402::object::kModes, modes)) {
    objects->Set<std::int8_t>(modes, 0, mode);
  }
}

// Shifts only the target sent to the drive. The engine's command count stays uncorrected, so the
// positions looked up here, including that of a reference axis, do not contain an earlier
// correction. Without a served reference axis the reference position is 0.
void DriveAxes::ApplyCorrections() {
  const auto commandPosition = [this](int index) {
    const Axis& axis = axes_[static_cast<std::size_t>(index)];
    return static_cast<double>(axis.motion.CommandCount()) / static_cast<double>(axis.unitDistance);
  };
  for (int index = 0; index < kMaxAxes; ++index) {
    Axis& axis = axes_[static_cast<std::size_t>(index)];
    if (!Served(index) || !axis.correction.Active() || axis.motion.OperationMode() != motion::kModePosition) continue;
    const double position = commandPosition(index);
    const std::optional<int> reference = axis.correction.ReferenceAxis();
    const double referencePosition = reference && Served(*reference) ? commandPosition(*reference) : 0.0;
    // The difference in user units is turned back into whole counts. With 1000 counts per unit, a
    // command count of 50000 is position 50.0; if the table gives 50.003, the shift is 3 counts.
    const double shift =
        std::round((axis.correction.Corrected(position, referencePosition) - position) * axis.unitDistance);
    // A unit of 0 makes the position infinite or NaN and the shift NaN, which ends here. The size
    // limit keeps the conversion to an integer below defined.
    if (!std::isfinite(shift) || std::fabs(shift) > 2147483647.0) continue;
    // Added in 64 bits and then clamped: a target of 2147483000 shifted by 1000 becomes 2147483647
    // instead of wrapping to a negative position.
    const std::int64_t target = std::int64_t{axis.outputs.targetPosition} + static_cast<std::int64_t>(shift);
    axis.outputs.targetPosition = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(target, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
}

void DriveAxes::WriteDriveOutputs(std::size_t slave, VirtualSlave& drive) const {
  if (drive.Drive() == nullptr || slave >= slaveAxes_.size()) return;
  const int axisCount = drive.Drive()->AxisCount();
  for (const int index : slaveAxes_[slave]) {
    const Axis& axis = axes_[static_cast<std::size_t>(index)];
    if (axis.assignment->subAxis >= axisCount) continue;
    // The control word fills bytes 0 and 1, the target position 2 to 5 and the target velocity 6
    // to 9; bytes beyond these go out as zero. The blocks of a slave's sub-axes follow one
    // another, kDriveAxisBytes apart.
    std::array<std::uint8_t, kDriveAxisBytes> bytes{};
    std::memcpy(bytes.data(), &axis.outputs.controlWord, 2);
    std::memcpy(bytes.data() + 2, &axis.outputs.targetPosition, 4);
    std::memcpy(bytes.data() + 6, &axis.outputs.targetVelocity, 4);
    drive.WriteMemory(kOutputRam + static_cast<std::uint32_t>(axis.assignment->subAxis) * kDriveAxisBytes, bytes);
  }
}

void DriveAxes::EndCycle(const VirtualNetwork& network) {
  for (int index = 0; index < kMaxAxes; ++index) {
    Axis& axis = axes_[static_cast<std::size_t>(index)];
    const ServoDrive* drive = DriveSlaveOf(network, index);
    // Requests of an axis whose drive is gone stay in their slots until the drive is back or a
    // newer request displaces them.
    if (drive == nullptr) continue;
    // Runs before the results are taken below, so that an outcome reached in this cycle can be
    // reported in the same cycle.
    axis.motion.EndCycle(drive->Axis(axis.assignment->subAxis));
    const auto finish = [this](std::optional<DspCmdHdr>& command, std::optional<bool> outcome, bool start) {
      // Without an outcome the request keeps waiting. An outcome that no request waits for is
      // dropped.
      if (!outcome || !command) return;
      if (finishedCount_ < finished_.size()) finished_[finishedCount_++] = {*command, *outcome, start};
      command.reset();
    };
    finish(axis.servoCommand, axis.motion.TakeServoResult(), false);
    finish(axis.alarmResetCommand, axis.motion.TakeAlarmResetResult(), false);
    // A start needs no outcome from the engine: it finishes at the first end of a cycle after it
    // was noted.
    finish(axis.startCommand, axis.startCommand ? std::optional(true) : std::nullopt, true);
  }
}

void DriveAxes::WriteMotionSection(const VirtualNetwork& network, MemoryArea& processData) const {
  if (!hasSection_ || sectionOffset_ + sizeof(TEcmMotInPDOHeader) > layout::kImageSize) return;
  // The header and the records lie back to back: written as one run.
  GatheredWrites section(processData);
  const TEcmMotInPDOHeader header{headerWord_ | emergency_.HeaderBits()};
  section.Write(layout::kInputImage + sectionOffset_,
                std::span(reinterpret_cast<const std::uint8_t*>(&header), sizeof header));
  for (int index = 0; index < kMaxAxes; ++index) {
    const Axis& axis = axes_[static_cast<std::size_t>(index)];
    // Only PlaceRecords sets a record offset, and only for an assigned axis, so the assignment can
    // be used here without a check.
    if (!axis.recordOffset || axis.assignment->slave >= network.SlaveCount()) continue;
    const unsigned type = axis.recordType;
    const std::size_t size = vexo::AxisSts::RecordSize(type);
    if (*axis.recordOffset + size > layout::kImageSize) continue;  // a record must end inside the image

    // Starts out as zeros: without a drive, the record carries just its type, the motion state,
    // the inputs set for the axis and the command values. The type decides how many leading bytes
    // are written in the end.
    TEcmAxisStatus record{};
    record.RecType = static_cast<std::uint8_t>(type);
    record.Mst = axis.motion.State();
    record.DI = axis.digitalInputs;
    record.CmdCnt = axis.motion.CommandCount();
    record.CmdSpd = axis.motion.CommandSpeed();
    if (const ServoDrive* drive = DriveSlaveOf(network, index)) {
      const ServoAxis& model = drive->Axis(axis.assignment->subAxis);
      // A drive cut off from the network is not in operation for the axis,
      // and no feedback of its comes: its last speed and torque are not
      // what it does now.
      const bool present = network.Slave(axis.assignment->slave).Present();
      const bool servoOn = model.OperationEnabled() && present;
      record.Flg = static_cast<std::uint16_t>((servoOn ? vexo::AxisSts::kFlgServoOn : 0) |
                                              (model.Faulted() ? vexo::AxisSts::kFlgAlarm : 0) |
                                              (model.HomeSwitch() ? kFlgHomeSwitch : 0) | axis.motion.HomingFlags());
      // The drive's own inputs (limit and home switches) pass through with those set for the axis.
      record.DI = static_cast<std::uint16_t>(axis.digitalInputs | (model.DigitalInputs() & 0xFFFFu));
      record.FbkCnt = axis.motion.FeedbackCount();
      record.FbkSpd = present ? model.ActualVelocity() : 0;
      record.Torq = present ? model.ActualTorque() : std::int16_t{0};
      // The probes' status bits and positions, in the axis's counts.
      const TouchProbes& probes = model.Probes();
      const std::uint16_t status = probes.Status();
      // Packs the low three bits of both status bytes side by side, the second probe's from bit 3
      // on. Status 0x0302 gives 0x02 | 0x18 = 0x1A, and 0x5A with the sensor input on bit 6.
      record.StsBits = static_cast<std::uint8_t>((status & 0x7u) | ((status >> 8) & 0x7u) << 3 |
                                                 (sensorInputShown_[static_cast<std::size_t>(index)] || axis.slowDown.SensorActive() ? kStsSensorInput : 0u));
      const auto latched = [&](int probe, bool positive) {
        // The probes latch in the drive's counts; adding the axis's offset makes the edges
        // comparable with the positions the axis reports.
        return static_cast<std::int32_t>(probes.Latched(probe, positive) + axis.motion.CountOffset());
      };
      record.Tp0PosEdge = latched(0, true);
      record.Tp0NegEdge = latched(0, false);
      record.Tp1PosEdge = latched(1, true);
      record.Tp1NegEdge = latched(1, false);
    }
    section.Write(layout::kInputImage + *axis.recordOffset,
                  std::span(reinterpret_cast<const std::uint8_t*>(&record), size));
  }
}

}  // namespace sim
