#pragma once
// The drive axes of one network as the firmware serves them: which slave
// and sub-axis each of the 64 axes is, the axes' settings (motion-I/O
// properties, unit distance and unit speed), the motion engine of each
// configured axis driving its drive, and the motion status section the
// board writes into the input image every cycle.
//
// The axes follow the committed configuration exactly as the library's
// host tables derive them: a drive slave's first axis is the low byte of
// its station address minus 1, its other axes follow from the sub-axes its
// assigned PDOs name; an axis goes to the first slave claiming it; axes
// beyond the board's capacity are mapped but not configured. The status
// records of the configured axes lie packed in axis order behind the 4-byte
// section header, each as long as its record type (property 60) demands.
// Not thread-safe: the network's engine guards it.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <span>

#include "DspCmdHdr.h"
#include "hw/MemoryArea.h"
#include "firmware/NetworkConfig.h"
#include "firmware/OnboardIo.h"
#include "firmware/OutputBitEvents.h"
#include "motion/AxisFeatures.h"
#include "motion/AxisMotion.h"
#include "motion/CollisionPairs.h"
#include "motion/Coupling.h"
#include "motion/EmergencyStop.h"
#include "motion/MapMotion.h"
#include "motion/PositionCompare.h"
#include "motion/PositionCorrection.h"
#include "motion/PointTable.h"
#include "motion/SensorSlowDown.h"
#include "slaves/VirtualNetwork.h"

namespace sim {

class DriveAxes : public motion::AxisSource {
 public:
  static constexpr int kMaxAxes = 64;
  // The motion-I/O property holding an axis's status-record type (0-3).
  static constexpr std::uint16_t kRecordTypeProperty = 60;
  // Distinct properties one axis keeps at most.
  static constexpr std::size_t kMaxPropertiesPerAxis = 256;

  // `capacity`: axes the board serves (8, 16, 32 or 64).
  explicit DriveAxes(int capacity);

  int Capacity() const { return capacity_; }

  // Maps the axes of `config` onto the slaves of `network`; their drives
  // get the mode of operation the board runs them in.
  void Map(const NetworkConfig& config, VirtualNetwork& network);
  // No axis is mapped and no section is written.
  void Unmap();
  // Every axis's settings back to their defaults.
  void ResetSettings();

  struct Assignment {
    std::size_t slave = 0;
    int subAxis = 0;
    bool configured = false;  // false beyond the board's capacity
  };
  std::optional<Assignment> AssignmentOf(int axis) const;
  // The byte offset of the axis's status record in the input image; nothing
  // for an axis that is not configured.
  std::optional<std::uint32_t> RecordOffset(int axis) const;
  // Whether the configuration has a motion status section (input section of type 4).
  bool HasSection() const { return hasSection_; }

  // --- Settings; false for an axis outside 0-63 or a value the board refuses.
  // Property 60 takes record types 0-3 in its low four bits; a new type
  // moves the records behind the axis.
  bool SetProperty(int axis, std::uint16_t id, std::int32_t value);
  std::optional<std::int32_t> Property(int axis, std::uint16_t id) const;  // 0 when never set
  // Unit values are finite, at most kMaxUnit in magnitude, and kept as the
  // library converts with them (64-bit), so both sides agree to the count.
  static constexpr double kMaxUnit = 1e12;
  bool SetUnitDistance(int axis, double value);
  bool SetUnitSpeed(int axis, double value);
  std::optional<double> UnitDistance(int axis) const;
  std::optional<double> UnitSpeed(int axis) const;

  // --- The drive model's inputs the records carry besides the drive's own data.
  bool SetDigitalInputs(int axis, std::uint16_t inputs);
  void SetEmergencyBits(std::uint32_t bits) { headerWord_ = bits; }

  // --- The motion engine of a configured axis; null for any other axis.
  motion::AxisMotion* Motion(int axis);
  const motion::AxisMotion* Motion(int axis) const;
  motion::AxisMotion* MotionOf(int axis) override { return Motion(axis); }
  // The interpolation maps that move groups of these axes; their paths
  // advance at the start of each cycle, before the axes' own engines.
  motion::InterpolationMaps& Maps() { return maps_; }
  // The position-correction tables of a configured axis; null for any other axis.
  motion::PositionCorrection* Correction(int axis);
  // The point tables that play timed points on groups of these axes; they
  // advance right after the maps.
  motion::PointTables& Tables() { return tables_; }
  const motion::PointTables& Tables() const { return tables_; }
  // The network's safety functions: the emergency stop, the collision
  // pairs and the master-slave couplings of its axes.
  motion::EmergencyStop& Emergency() { return emergency_; }
  motion::CollisionPairs& Collisions() { return collisions_; }
  motion::Couplings& Couplings() { return couplings_; }
  // The position compares and the sensor slow-down of a configured axis;
  // null for any other axis.
  motion::PositionCompare* Compare(int axis);
  motion::SensorSlowDown* SlowDown(int axis);
  // A slowed-down move of a configured axis gets its speed back; false for any other axis.
  bool RestoreSpeed(int axis);
  // The cycle time of the last cycle, in seconds.
  double CyclePeriod() const { return period_; }
  // Whether the drive of a configured axis takes its control word now: its
  // slave is present and in OP.
  bool DriveReachable(const VirtualNetwork& network, int axis) const;
  static bool Reachable(const VirtualSlave& slave);
  // Tells every configured axis's motion engine whether its drive takes its
  // control word now (the cycle tells them at its start).
  void NoteReachability(const VirtualNetwork& network);
  // The drive axis a configured axis runs on; null for any other axis.
  ServoAxis* DriveOf(VirtualNetwork& network, int axis) const;
  // The object dictionary of a configured axis's drive and the index of
  // object `index` (first axis) for the axis's sub-axis; null for any other axis.
  CoeDictionary* ObjectsOf(VirtualNetwork& network, int axis, std::uint16_t index, std::uint16_t& axisIndex) const;
  const ServoDrive* DriveSlaveOf(const VirtualNetwork& network, int axis) const;
  // The drive features the board keeps for a configured axis; null for any other axis.
  motion::AxisFeatures* Features(int axis);

  // Servo and alarm-reset commands whose answer waits for the drive.
  void AwaitServo(int axis, const DspCmdHdr& command) { Await(axis, command, true); }
  void AwaitAlarmReset(int axis, const DspCmdHdr& command) { Await(axis, command, false); }
  // A start taken while the axis showed an error state: answered once the
  // next cycle's record, which shows the start, has gone out, so that no
  // one reads the old error as the new move's end.
  void AwaitStartShown(int axis, const DspCmdHdr& command);
  struct FinishedRequest {
    DspCmdHdr command;
    bool carriedOut;
    // A start from an error state: its answer waits until the host holds
    // an input image written after this cycle.
    bool start = false;
  };
  // Moves the requests that ended in the last cycle into `out`; returns how many.
  std::size_t TakeFinishedRequests(std::span<FinishedRequest> out);
  static constexpr std::size_t kMaxFinishedPerCycle = 2 * kMaxAxes;

  // --- Before the cycle: the emergency inputs and the axes' external stop
  // inputs are read (from the input image the last cycle left in
  // `processData`, the board's own inputs `onboardInputs`, or the drive's
  // probe inputs), an emergency stops every axis, moves waiting for their
  // start synchronisation are released when the synchronising axis meets
  // the condition, and the multi-step torque sequences advance. Allocates
  // nothing.
  // The axes' sensor slow-downs read their inputs as well and slow moves
  // down or give them their speed back.
  void Supervise(VirtualNetwork& network, const MemoryArea& processData, std::uint8_t onboardInputs = 0);

  // --- The cycle, around the process-data exchange. Before: the collision
  // pairs stop axes that would pass their limits, the maps' paths advance,
  // each configured axis's engine advances (a following slave after its
  // master, taking its place from it) and tells what its drive is sent; during: that is
  // written into the drive slaves that take outputs; after: the engines take
  // what the drives report. Allocate nothing.
  void BeginCycle(VirtualNetwork& network, double period);
  void WriteDriveOutputs(std::size_t slave, VirtualSlave& drive) const;
  // After BeginCycle, before the exchange: each axis's compares test the
  // cycle's counts and their outputs are driven onto their points (the
  // output image, with an output-bit event for the host, or the board's
  // own outputs). Allocates nothing but waiting output-bit events.
  void RunCompares(MemoryArea& processData, OutputBitEvents& events, OnboardIo& onboard);
  // After BeginCycle: the board's own outputs that the maps' path triggers
  // reached in the cycle are switched on.
  void RunPathTriggers(OnboardIo& onboard);
  void EndCycle(const VirtualNetwork& network);

  // Writes the section header and each configured axis's record, from its
  // engine and the state of its drive; nothing without a section.
  // Allocates nothing.
  void WriteMotionSection(const VirtualNetwork& network, MemoryArea& processData) const;

 private:
  struct Axis {
    std::optional<Assignment> assignment;
    std::optional<std::uint32_t> recordOffset;
    std::map<std::uint16_t, std::int32_t> properties;
    unsigned recordType = 0;  // property 60's low four bits, kept for the cycle
    double unitDistance = 1.0;
    double unitSpeed = 1.0;
    std::uint16_t digitalInputs = 0;
    motion::AxisMotion motion;
    motion::PositionCorrection correction;
    motion::PositionCompare compare;
    motion::SensorSlowDown slowDown;
    ServoAxis::Outputs outputs;  // what the engine sends the drive this cycle
    std::optional<DspCmdHdr> servoCommand;
    std::optional<DspCmdHdr> alarmResetCommand;
    std::optional<DspCmdHdr> startCommand;
    std::optional<int> syncSide;  // see StartSyncMet
  };
  bool ExternalStopInput(const VirtualNetwork& network, int axis, const MemoryArea& processData) const;
  // Reads the maps' slow-down sensors; the first axis of each map shows its input.
  void SenseMapSlowDowns(const MemoryArea& processData, std::uint8_t onboardInputs);
  // Stops every axis while an emergency is in force and holds their starts.
  void ApplyEmergency(const MemoryArea& processData, std::uint8_t onboardInputs);
  // Every configured axis's engine through its cycle, following slaves
  // after their masters; one axis's engine.
  void RunEngines(VirtualNetwork& network, double period);
  void RunEngine(VirtualNetwork& network, int index, double period);
  // The board sets the drive's mode of operation through its mailbox.
  void SetDriveMode(VirtualNetwork& network, int index, std::int8_t mode) const;
  void ReleaseSynchronisedStarts();
  // Runs the multi-step torque sequences: the next step's torque once its condition holds.
  void RunTorqueSequences(VirtualNetwork& network);
  static bool Valid(int axis) { return axis >= 0 && axis < kMaxAxes; }
  bool Served(int axis) const {
    return Valid(axis) && axes_[static_cast<std::size_t>(axis)].assignment &&
           axes_[static_cast<std::size_t>(axis)].assignment->configured;
  }
  void Await(int axis, const DspCmdHdr& command, bool servo);
  // Places the configured axes' records from the section start on.
  void PlaceRecords();
  // Turns each corrected axis's drive target into the corrected position,
  // once every engine has advanced (a grid needs its reference axis's
  // command position of the same cycle).
  void ApplyCorrections();
  static void DriveCompareOutput(motion::CompareOutput& output, MemoryArea& processData, OutputBitEvents& events,
                                 OnboardIo& onboard);
  void RunSlowDowns(const MemoryArea& processData, std::uint8_t onboardInputs);

  const int capacity_;
  std::array<Axis, kMaxAxes> axes_;
  std::vector<std::vector<int>> slaveAxes_;  // by slave: the configured axes it drives, in axis order
  std::array<motion::AxisFeatures, kMaxAxes> features_{};
  motion::InterpolationMaps maps_;
  motion::PointTables tables_;
  motion::EmergencyStop emergency_;
  std::optional<std::uint8_t> emergencyStopApplied_;  // the stop mode the axes were stopped with
  motion::CollisionPairs collisions_;
  motion::Couplings couplings_;
  std::bitset<kMaxAxes> sensorInputShown_;  // axes whose status bits show a map's slow-down sensor
  std::uint32_t sectionOffset_ = 0;
  bool hasSection_ = false;
  std::uint32_t headerWord_ = 0;
  double period_ = 1e-3;
  std::array<FinishedRequest, kMaxFinishedPerCycle> finished_{};
  std::size_t finishedCount_ = 0;
};

// Axes a board serves, by its PCI subsystem id.
int AxisCapacityOf(std::uint16_t subsystemId);

}  // namespace sim
