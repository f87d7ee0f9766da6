#pragma once
// The firmware's motion engine for one axis: it takes the axis's move,
// override, stop, servo and mode commands, runs the profile generator once
// per cycle and drives the axis's CiA 402 servo axis through the control
// word and targets it sends it, following what the drive reports back.
//
// Positions are kept in board counts: the drive's position plus an offset
// that setting the count moves. A move starts from the command position,
// runs its profile cycle by cycle and ends exactly on its target, in the
// first cycle at or after the profile's duration (never in its first
// cycle, so every accepted move shows as moving at least once). While the
// drive is not in operation the command position follows the drive.
//
// Motion states reported (Mst): 0 idle, 1 speeding up, 2 constant speed,
// 3 slowing down (also while stopping), 9 under velocity control (mode 9),
// 10 under torque control (mode 10); -1 a move ended by a drive alarm, -2 a
// move ended because the drive left operation. An error state stays until
// the next move, servo-on, alarm reset or mode change.
// Not thread-safe: the network's engine guards it.

#include <cstdint>
#include <optional>

#include "motion/AxisSettings.h"
#include "motion/MotionProfile.h"
#include "slaves/ServoAxis.h"

namespace sim::motion {

inline constexpr std::int16_t kStateIdle = 0;
inline constexpr std::int16_t kStateSpeedingUp = 1;
inline constexpr std::int16_t kStateConstantSpeed = 2;
inline constexpr std::int16_t kStateSlowingDown = 3;
inline constexpr std::int16_t kStateVelocityControl = 9;
inline constexpr std::int16_t kStateTorqueControl = 10;
inline constexpr std::int16_t kStateDriveAlarm = -1;
inline constexpr std::int16_t kStateDriveLost = -2;

// Operation modes the board runs an axis in.
inline constexpr std::uint8_t kModePosition = 8;
inline constexpr std::uint8_t kModeVelocity = 9;
inline constexpr std::uint8_t kModeTorque = 10;

// Stop modes: slow down with the pattern's deceleration, or stop at once.
inline constexpr std::uint8_t kStopSlowDown = 0;
inline constexpr std::uint8_t kStopAtOnce = 1;

// Why a command is refused.
enum class Refusal {
  None,
  ServoOff,        // the drive is not in operation
  DriveNotReady,   // the drive's slave is not in OP: it takes no control word
  Alarm,           // the drive reports an alarm
  Busy,            // a move runs, or the axis is under velocity or torque control
  BadValue,        // a value the board cannot take
};

// The outcome of a servo or alarm-reset request.
enum class Request { Done, Pending };

class AxisMotion {
 public:
  // Servo and alarm-reset requests that the drive has not carried out after
  // this many cycles fail.
  static constexpr std::uint32_t kRequestCycles = 50;

  AxisMotion() = default;

  // --- Settings.
  void SetUnits(double distance, double speed);
  AxisSettings& Settings() { return settings_; }
  const AxisSettings& Settings() const { return settings_; }
  std::uint8_t OperationMode() const { return mode_; }
  Refusal SetOperationMode(std::uint8_t mode);
  // The velocity target of mode 9, in the drive's units.
  void SetTargetVelocity(double velocity) { targetVelocity_ = velocity; }
  double TargetVelocity() const { return targetVelocity_; }

  // --- Moves, in user units and seconds.
  Refusal MoveBy(double distance);
  Refusal MoveTo(double position);
  Refusal MoveByInTime(double distance, double seconds);
  Refusal MoveToInTime(double position, double seconds);
  // Direction 0 positive, any other value negative.
  Refusal MoveVelocity(std::int32_t direction);
  // The running move takes the axis's current speed pattern (and ratio).
  void OverrideSpeed();
  // The running point-to-point move gets a new distance (from where it
  // started) or a new target. False when ignored: no move runs, or the new
  // target cannot be reached without turning back.
  bool OverrideDistance(double distance);
  bool OverrideTarget(double position);
  Refusal Stop(std::uint8_t mode);

  // --- Drive power and alarms.
  // Whether the drive's slave is in OP now (the cycle tells it as well).
  void SetReachable(bool reachable) { reachable_ = reachable; }
  // Refusals, or Done / Pending (see TakeServoResult).
  std::optional<Request> SetServo(bool on, Refusal* refusal);
  std::optional<Request> ResetAlarm(Refusal* refusal);
  void SetAlarmResetOutput(bool on) { alarmResetOutput_ = on; }
  bool AlarmResetOutput() const { return alarmResetOutput_; }
  // The outcome of a pending request once it is known (true: carried out).
  std::optional<bool> TakeServoResult();
  std::optional<bool> TakeAlarmResetResult();

  // --- Counts.
  Refusal SetCount(std::int32_t count);
  // 0 command, 1 feedback, 2 command minus feedback, 3 the drive's own position.
  std::optional<std::int32_t> Counter(std::uint16_t counter) const;

  // --- Script: the next move shows (and starts) only after `cycles` cycles.
  void DelayNextStart(std::uint32_t cycles) { nextStartDelay_ = cycles; }

  // --- The cycle. Before the drive runs: the profile advances; returns what
  // the drive is sent and, when it changed, the mode of operation it is to
  // run. After: the drive's report is taken. `reachable`: the drive's slave
  // is in OP.
  struct DriveDemand {
    ServoAxis::Outputs outputs;
    std::optional<std::int8_t> mode;
  };
  DriveDemand BeginCycle(const ServoAxis& drive, double period, bool reachable);
  void EndCycle(const ServoAxis& drive);
  // Back to power-up: settings, counts and requests dropped.
  void Reset();

  // --- What the status record shows.
  std::int16_t State() const;
  std::int32_t CommandCount() const;
  std::int32_t CommandSpeed() const;
  std::int32_t FeedbackCount() const;
  bool Moving() const { return activity_ != Activity::Idle; }

 private:
  enum class Activity { Idle, PointToPoint, Velocity, Stopping };
  struct Pending {
    bool active = false;
    bool wantOn = false;
    std::uint32_t cyclesLeft = 0;
    std::optional<bool> result;
  };

  Refusal CanStart() const;
  Refusal StartPointToPoint(double target, std::optional<double> seconds);
  bool Retarget(double target);
  void Begin(Activity activity, const MotionProfile& profile, int direction);
  void EndMove(std::optional<std::int16_t> error);
  double CurrentSpeed() const { return speed_ * direction_; }
  std::uint16_t ControlWord(const ServoAxis& drive);

  AxisSettings settings_;
  double unitDistance_ = 1.0;
  double unitSpeed_ = 1.0;
  std::uint8_t mode_ = kModePosition;
  bool modeChanged_ = true;
  double targetVelocity_ = 0.0;

  Activity activity_ = Activity::Idle;
  MotionProfile profile_;
  CountPattern movePattern_;
  double origin_ = 0.0;      // where the profile started
  double moveStart_ = 0.0;   // where the move started (distance overrides)
  double target_ = 0.0;      // point-to-point target, a whole count
  int direction_ = 1;
  double elapsed_ = 0.0;
  std::uint32_t cyclesRun_ = 0;
  std::uint32_t startDelay_ = 0;
  std::uint32_t nextStartDelay_ = 0;
  int phase_ = 0;

  double position_ = 0.0;  // command position, counts
  double speed_ = 0.0;     // command speed along direction_, counts/s
  std::int64_t countOffset_ = 0;
  std::int16_t errorState_ = kStateIdle;

  bool servoWanted_ = false;
  bool alarmResetPulse_ = false;
  bool alarmResetOutput_ = false;
  Pending servo_;
  Pending alarmReset_;

  // The drive as the last cycle left it.
  bool reachable_ = false;
  bool driveEnabled_ = false;
  bool driveFaulted_ = false;
  std::int32_t driveActual_ = 0;
  std::int32_t driveVelocity_ = 0;
};

}  // namespace sim::motion
