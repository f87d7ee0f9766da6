/*
 * Runs the axes of a servo drive through one network cycle at a time. Run takes an axis's commands
 * from two places, the output RAM for the control word and the two targets and the axis's object
 * record for mode, torque and limits, steps the axis model, then copies its results to the input
 * RAM and back into the same record. BindObjects ties the dictionary to these records, so SDO
 * traffic and the cycle share one set of values.
 */
#include "slaves/ServoDrive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "slaves/Cia402.h"
#include "slaves/DriveAxisLayout.h"

namespace sim {

namespace {

// The homing objects of an axis, speeds and acceleration in the drive's
// counts; the profile velocity limit (0x607F) caps both speeds.
DriveHoming::Settings HomingSettingsOf(const DriveAxisObjects& objects) {
  DriveHoming::Settings settings;
  settings.method = objects.homingMethod;
  double limit = objects.maxProfileVelocity;
  // Written as a negated comparison so that zero, a negative value and NaN all mean no cap: with
  // an infinite limit, std::min returns the homing speeds unchanged.
  if (!(limit > 0.0)) limit = HUGE_VAL;
  settings.switchSpeed = std::min<double>(objects.homingSwitchSpeed, limit);
  settings.zeroSpeed = std::min<double>(objects.homingZeroSpeed, limit);
  settings.acceleration = objects.homingAcceleration;
  settings.offset = objects.homeOffset;
  return settings;
}

}  // namespace

// The description needs at least as many machines as axes, since they are paired by index without
// a bounds check.
ServoDrive::ServoDrive(const SlaveDescription& description)
    : objects_(static_cast<std::size_t>(description.axes)), boardTargets_(description.boardDriveTargets) {
  axes_.reserve(static_cast<std::size_t>(description.axes));
  for (int axis = 0; axis < description.axes; ++axis) {
    axes_.emplace_back(description.boardDriveTargets, description.machines[static_cast<std::size_t>(axis)]);
  }
}

// Sub-axis 0 gets the index back unchanged; higher ones are shifted by whole strides, and the cast
// keeps the low 16 bits.
std::uint16_t ServoDrive::ObjectOf(std::uint16_t index, int subAxis) {
  return static_cast<std::uint16_t>(index + kAxisObjectStride * subAxis);
}

void ServoDrive::BindObjects(CoeDictionary& dictionary) {
  for (std::size_t axis = 0; axis < objects_.size(); ++axis) {
    BindDriveAxisObjects(dictionary, static_cast<int>(axis), objects_[axis]);
  }
}

void ServoDrive::Run(std::span<const std::uint8_t> outputRam, std::span<std::uint8_t> inputRam, bool operational) {
  for (std::size_t axis = 0; axis < axes_.size(); ++axis) {
    const std::size_t offset = axis * kDriveAxisBytes;
    // A RAM area too short for a whole axis ends the cycle here: this axis and the later ones are
    // not stepped, and their objects keep the values of the last cycle.
    if (offset + kDriveAxisBytes > outputRam.size() || offset + kDriveAxisBytes > inputRam.size()) return;
    ServoAxis::Outputs outputs;
    // Copied bytewise because the fields at offsets 0, 2 and 6 need not be aligned for their
    // types.
    std::memcpy(&outputs.controlWord, outputRam.data() + offset, 2);
    std::memcpy(&outputs.targetPosition, outputRam.data() + offset + 2, 4);
    std::memcpy(&outputs.targetVelocity, outputRam.data() + offset + 6, 4);
    DriveAxisObjects& objects = objects_[axis];
    ServoAxis::Targets targets;
    targets.mode = objects.modesOfOperation;
    targets.torque = objects.targetTorque;
    targets.velocity = objects.targetVelocity;
    targets.probeFunction = objects.probeFunction;
    targets.maxTorque = objects.maxTorque;
    targets.positiveTorqueLimit = objects.positiveTorqueLimit;
    targets.negativeTorqueLimit = objects.negativeTorqueLimit;
    targets.maxMotorSpeed = objects.maxMotorSpeed;
    // Outside homing mode the settings stay at their defaults, so changed homing objects reach the
    // model only with a cycle in that mode.
    if (targets.mode == cia402::kModeHoming) targets.homing = HomingSettingsOf(objects);

    ServoAxis& model = axes_[axis];
    model.Run(outputs, targets, operational, period_);

    // Read after the model has run, so the inputs answer the outputs of this same cycle.
    const std::uint16_t status = model.StatusWord();
    const std::int32_t position = model.ActualPosition();
    const std::int32_t velocity = model.ActualVelocity();
    std::memcpy(inputRam.data() + offset, &status, 2);
    std::memcpy(inputRam.data() + offset + 2, &position, 4);
    std::memcpy(inputRam.data() + offset + 6, &velocity, 4);

    objects.statusWord = status;
    objects.modesDisplay = model.ModeDisplay();
    objects.positionActual = position;
    objects.velocityActual = velocity;
    objects.torqueActual = model.ActualTorque();
    objects.errorCode = model.ErrorCode();
    objects.digitalInputs = model.DigitalInputs();
    const TouchProbes& probes = model.Probes();
    objects.probeStatus = probes.Status();
    for (int latch = 0; latch < 4; ++latch) {
      // Latches 0 to 3 are probe 0 positive, probe 0 negative, probe 1 positive, probe 1 negative;
      // latch 2, for example, gives probe 2 / 2 = 1 and an even remainder, hence the positive
      // edge.
      objects.probeEdges[static_cast<std::size_t>(latch)] = probes.Latched(latch / 2, latch % 2 == 0);
    }
    // What the outputs carry reaches the objects only while the drive takes
    // its outputs (OP); before, an SDO write to them stands.
    if (!operational) continue;
    objects.controlWord = model.ControlWord();
    objects.targetPosition = model.TargetPosition();
    // Without a velocity from the process data, the object keeps what SDO wrote, which the next
    // cycle reads as its target.
    if (model.TargetVelocityByPdo()) objects.targetVelocity = model.TargetVelocity();
  }
}

void ServoDrive::PowerUp() {
  for (ServoAxis& axis : axes_) axis.PowerUp();
}

}  // namespace sim
