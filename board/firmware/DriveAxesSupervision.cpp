// The drive axes' supervision before each cycle: external stop inputs and
// the release of moves waiting for their start synchronisation.

#include "firmware/DriveAxes.h"
#include "firmware/InputPoint.h"
#include "hw/BoardLayout.h"
#include "slaves/Cia402.h"
#include "motion/StartSync.h"

namespace sim {

// An enabled stop of form 2 reads a probe input on the axis's drive, and every other form reads
// one bit of the input image. An input that cannot be read, because there is no drive or the byte
// lies outside the image, counts as low. The inversion at the end still applies to it, so with bit
// 0 of the setting set it reports a stop.
bool DriveAxes::ExternalStopInput(const VirtualNetwork& network, int axis, const MemoryArea& processData) const {
  const motion::ExternalStop& stop = axes_[static_cast<std::size_t>(axis)].motion.Supervision().externalStop;
  if (!stop.enabled) return false;
  bool active = false;
  if (stop.form == 2) {
    if (const ServoDrive* drive = DriveSlaveOf(network, axis)) {
      active = drive->Axis(axes_[static_cast<std::size_t>(axis)].assignment->subAxis).ProbeInput(stop.selector != 0 ? 1 : 0);
    }
  } else {
    // Bit offsets above 7 carry over into later bytes: byteOffset 4 with bitOffset 11 reads bit 3
    // of byte 5.
    const std::uint32_t byte = std::uint32_t{stop.byteOffset} + stop.bitOffset / 8u;
    std::uint8_t value = 0;
    if (byte < layout::kImageSize && processData.Read(layout::kInputImage + byte, std::span(&value, 1))) {
      active = ((value >> (stop.bitOffset % 8u)) & 1u) != 0;
    }
  }
  return (stop.setting & 1u) != 0 ? !active : active;
}

void DriveAxes::ApplyEmergency(const MemoryArea& processData, std::uint8_t onboardInputs) {
  emergency_.Sample([&](std::uint32_t logBitAddr) { return PointReadsSet(logBitAddr, processData, onboardInputs); });
  const std::optional<std::uint8_t> mode = emergency_.StopMode();
  // Every axis stops once as the emergency begins (again when its stop
  // mode changes); new starts stay refused while it lasts.
  const bool stopNow = mode && mode != emergencyStopApplied_;
  // Once the emergency is over this holds no mode, so the next emergency stops the axes again even
  // if it has the same stop mode.
  emergencyStopApplied_ = mode;
  for (int index = 0; index < kMaxAxes; ++index) {
    if (!Served(index)) continue;
    motion::AxisMotion& engine = axes_[static_cast<std::size_t>(index)].motion;
    engine.SetStartsInhibited(mode.has_value());
    // Outside position mode an axis is interrupted even when it reports no movement.
    if (stopNow && (engine.Moving() || engine.OperationMode() != motion::kModePosition)) engine.Interrupt(*mode);
  }
}

void DriveAxes::SenseMapSlowDowns(const MemoryArea& processData, std::uint8_t onboardInputs) {
  // The shown inputs are rebuilt from nothing on each call, so an input that has dropped does not
  // linger.
  sensorInputShown_.reset();
  for (int index = 0; index < motion::InterpolationMaps::kMaps; ++index) {
    motion::MapMotion& map = *maps_.Map(index);
    if (map.AxisCount() == 0) continue;
    map.SenseSlowDown(*this, PointReadsSet(map.SlowDown().logBitAddr, processData, onboardInputs));
    // The axis count was checked above, so there is a first axis; a map's sensor input is shown on
    // that axis alone.
    const int first = map.Axes().front();
    if (map.SensorInput() && Valid(first)) sensorInputShown_.set(static_cast<std::size_t>(first));
  }
}

// The order matters. The emergency comes first, so starts are already inhibited, and the external
// stop inputs are fresh, before waiting moves are released. Torque sequences run last and so
// compare against positions after those releases.
void DriveAxes::Supervise(VirtualNetwork& network, const MemoryArea& processData, std::uint8_t onboardInputs) {
  ApplyEmergency(processData, onboardInputs);
  SenseMapSlowDowns(processData, onboardInputs);
  RunSlowDowns(processData, onboardInputs);
  for (int index = 0; index < kMaxAxes; ++index) {
    if (!Served(index)) continue;
    axes_[static_cast<std::size_t>(index)].motion.SetExternalStopInput(ExternalStopInput(network, index, processData));
  }
  ReleaseSynchronisedStarts();
  RunTorqueSequences(network);
}

// Each running sequence walks its steps in order and stops at the first whose condition does not
// hold yet. Several steps may pass in one call; only the torque of the last one reaches the drive,
// and nothing is written when no step passed.
void DriveAxes::RunTorqueSequences(VirtualNetwork& network) {
  for (int index = 0; index < kMaxAxes; ++index) {
    motion::TorqueSequence& sequence = features_[static_cast<std::size_t>(index)].torqueSequence;
    if (!sequence.running) continue;
    motion::AxisMotion* engine = Motion(index);
    if (engine == nullptr || engine->OperationMode() != motion::kModeTorque) {
      sequence.running = false;  // the axis left torque control
      continue;
    }
    std::optional<std::int16_t> torque;
    while (sequence.next < sequence.count) {
      const motion::TorqueSequence::Step& step = sequence.steps[sequence.next];
      const motion::AxisMotion* reference = Motion(step.referenceAxis);
      // A reference axis without an engine holds the sequence at this step; the check also comes
      // before the index is used on axes_ below.
      if (reference == nullptr) break;
      const double goal = step.referencePosition * axes_[step.referenceAxis].unitDistance;
      const double position = reference->CommandCount();
      // Comparison 0 waits until the position has risen to the goal, any other value until it has
      // fallen to it. With 1000 counts per unit and a reference position of 2.5 the goal is 2500,
      // and comparison 0 passes from 2500 upwards.
      if (step.comparison == 0 ? position < goal : position > goal) break;
      torque = step.torque;
      ++sequence.next;
    }
    std::uint16_t object = 0;
    if (torque) {
      if (CoeDictionary* objects = ObjectsOf(network, index, cia402::object::kTargetTorque, object)) {
        objects->Set<std::int16_t>(object, 0, *torque);
      }
    }
  }
}

void DriveAxes::ReleaseSynchronisedStarts() {
  // A move released here may be what another waiting move waits for.
  for (int pass = 0; pass < kMaxAxes; ++pass) {
    bool released = false;
    for (int index = 0; index < kMaxAxes; ++index) {
      if (!Served(index)) continue;
      Axis& axis = axes_[static_cast<std::size_t>(index)];
      if (!axis.motion.WaitingForSync()) {
        // The side belongs to one wait only; dropping it here keeps a later wait from starting
        // with an old one.
        axis.syncSide.reset();
        continue;
      }
      motion::StartSync& sync = axis.motion.Supervision().sync;
      const int masterIndex = sync.axis;
      // A move that names its own axis or an unserved one as master has nothing to wait for and is
      // released at once.
      const bool hasMaster = masterIndex != index && Served(masterIndex);
      if (hasMaster) {
        const Axis& master = axes_[static_cast<std::size_t>(masterIndex)];
        if (!motion::StartSyncMet(sync, master.motion, master.unitDistance, axis.syncSide)) continue;
      }
      axis.motion.ReleaseSync();
      axis.syncSide.reset();
      // A one-shot synchronisation disarms itself, so the axis's next move does not wait on it.
      if (sync.oneShot) sync.enabled = false;
      released = true;
    }
    // A pass that releases nothing cannot change what the others wait for, so the search ends
    // early.
    if (!released) return;
  }
}

}  // namespace sim
