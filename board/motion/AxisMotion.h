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
// 3 slowing down (also while stopping), 4 waiting to be in position, 5
// waiting for the start synchronisation, 6 slowed down by a sensor (a
// move of its own, or a map's path on the map's first axis), 7 homing, 9
// under velocity control (mode 9), 10 under torque control (mode 10); -1 a
// move ended by a drive alarm, -2 a move ended because the drive left
// operation (also when its slave was cut off or left OP), -3 homing failed, -4 a move ended on a software limit, -5 a
// move ended by the external stop; 13 following a master axis (a coupled slave axis, see Coupling.h).
// An error state stays until the next move, servo-on, alarm reset or mode
// change. Homing (AxisHoming.h) and the supervision of moves
// (AxisSupervision.h) have their own files.
// Not thread-safe: the network's engine guards it.

#include <cstdint>
#include <optional>
#include <utility>

#include "motion/AxisHoming.h"
#include "motion/AxisSettings.h"
#include "motion/AxisSupervision.h"
#include "motion/MotionProfile.h"
#include "slaves/HomeSearch.h"
#include "slaves/ServoAxis.h"

namespace sim::motion {

inline constexpr std::int16_t kStateIdle = 0;
inline constexpr std::int16_t kStateSpeedingUp = 1;
inline constexpr std::int16_t kStateConstantSpeed = 2;
inline constexpr std::int16_t kStateSlowingDown = 3;
inline constexpr std::int16_t kStateSettling = 4;
inline constexpr std::int16_t kStateWaitingForSync = 5;
inline constexpr std::int16_t kStateSensorSlowDown = 6;
inline constexpr std::int16_t kStateHoming = 7;
inline constexpr std::int16_t kStateVelocityControl = 9;
inline constexpr std::int16_t kStateTorqueControl = 10;
inline constexpr std::int16_t kStateFollowing = 13;
inline constexpr std::int16_t kStateDriveAlarm = -1;
inline constexpr std::int16_t kStateDriveLost = -2;
inline constexpr std::int16_t kStateHomingFailed = -3;
inline constexpr std::int16_t kStateSoftLimit = -4;
inline constexpr std::int16_t kStateExternalStop = -5;
inline constexpr std::int16_t kStateCollisionStop = -6;

// Homing bits of the status record's flags: home found (the axis finishes
// its homing), homing runs, homing done (until the next homing).
inline constexpr std::uint16_t kFlagHomeFound = 1u << 10;
inline constexpr std::uint16_t kFlagHoming = 1u << 14;
inline constexpr std::uint16_t kFlagHomed = 1u << 15;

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
  AtSoftLimit,     // the move would start from a software limit outward
  ExternalStop,    // the external stop input reads active
  Emergency,       // an emergency stop is in force
  BeyondDriveLimits,  // the move cannot be done within the drive's highest speed and acceleration
  CouplingRing,    // a coupling whose master follows its slave, directly or through others
};

// A drive's limits when its description gives none: a servo motor of 3000
// rpm at 2^20 counts a turn, reaching that speed in about 50 ms.
inline constexpr ProfileLimits kDefaultDriveLimits{50'000'000.0, 1'000'000'000.0};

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
  // The drive's highest speed (counts/s) and acceleration (counts/s^2):
  // moves given by time stay within them. Kept across Reset.
  void SetDriveLimits(const ProfileLimits& limits) { driveLimits_ = limits; }
  const ProfileLimits& DriveLimits() const { return driveLimits_; }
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
  // Takes the last point-to-point move up again: it heads for the target
  // that move had (in the time it was given, for a move in a time), from
  // wherever the axis stands. Nothing when the axis's last move was of
  // another kind (velocity, path, homing) or its counts were set since.
  std::optional<Refusal> ResumeMove();
  // The running move takes the axis's current speed pattern (and ratio).
  void OverrideSpeed();
  // The running point-to-point move gets a new distance (from where it
  // started) or a new target. False when ignored: no move runs, or the new
  // target cannot be reached without turning back.
  bool OverrideDistance(double distance);
  bool OverrideTarget(double position);
  // `endState`: the error state the stopped move ends in (a path's axis
  // shows it once its map has ended the path).
  Refusal Stop(std::uint8_t mode, std::optional<std::int16_t> endState = std::nullopt);
  // A stop from outside the move's own control (an emergency stop): as
  // Stop, and the move counts as cut short.
  void Interrupt(std::uint8_t mode);
  // Whether the last move (point-to-point, velocity, path or homing) ran to
  // its end: not cut short by an interrupt, not ended in an error state.
  bool LastMoveCompleted() const { return !interrupted_ && errorState_ >= 0; }
  // A sensor slows the running move (point-to-point or velocity) down to
  // `speed` (counts/s, > 0): it goes on at that speed until RestoreSpeed,
  // an override or its end. False when no such move runs or the move
  // cannot reach its target at that speed.
  bool SlowDown(double speed);
  // The slowed-down move goes back to its own work speed.
  void RestoreSpeed();
  bool SlowedDown() const { return slowed_; }

  // --- Paths: an interpolation map moves the axis together with its other
  // axes, setting the command position before each cycle runs. A stop of
  // the axis is handed to the map, which stops its whole path.
  Refusal CanFollowPath() const { return CanStart(); }
  void BeginPath();
  // `counts` command position, `speed` counts/s (signed), `phase` 1-3.
  void FollowPath(double counts, double speed, int phase);
  void EndPath();
  bool OnPath() const { return activity_ == Activity::Path; }
  // A coupled slave axis follows its master the same way, showing state 13
  // instead of the path's phases; EndPath ends the following.
  void BeginFollowing() {
    BeginPath();
    following_ = true;
  }
  bool Following() const { return following_ && activity_ == Activity::Path; }
  // The first axis of a map whose path a sensor slows down shows state 6
  // while it is on the path.
  void ShowSensorSlowDown(bool on) { sensorSlowDownShown_ = on; }
  std::optional<std::uint8_t> TakePathStop() { return std::exchange(pathStop_, std::nullopt); }
  double UnitDistance() const { return unitDistance_; }
  double UnitSpeed() const { return unitSpeed_; }
  // The command position in counts, not rounded.
  double CommandPosition() const { return position_; }
  // The command speed in counts/s, signed by the direction of travel.
  double SignedSpeed() const { return CurrentSpeed(); }
  // Counts the axis still travels, along its direction, when it is stopped
  // with `mode` (at once: none; slowing down: its pattern's stop ramp from
  // the higher of its speed now and after one more cycle of `period`
  // seconds). None on a path: a path stops along itself
  // (MapMotion::StopReach).
  double StoppingDistance(std::uint8_t mode, double period) const;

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

  // --- Homing (AxisHoming.h).
  HomingSettings& Homing() { return homingSettings_; }
  const HomingSettings& Homing() const { return homingSettings_; }
  Refusal StartHoming(std::int32_t argument);
  // What StartHoming would refuse, changing nothing.
  Refusal CheckHoming() const;
  // kFlagHomeFound, kFlagHoming, kFlagHomed.
  std::uint16_t HomingFlags() const { return homingFlags_; }

  // --- Supervision (AxisSupervision.h).
  AxisSupervision& Supervision() { return supervision_; }
  const AxisSupervision& Supervision() const { return supervision_; }
  // The in-position window, from user units or from counts.
  void SetInPositionRange(bool enabled, double range);
  void SetInPositionCounts(bool enabled, std::int32_t counts);
  // While an emergency stop is in force no move, path or homing starts.
  void SetStartsInhibited(bool inhibited) { startsInhibited_ = inhibited; }
  // Whether the external stop input reads active; told before each cycle.
  void SetExternalStopInput(bool active) { externalInput_ = active; }
  // A move waiting for its start synchronisation.
  bool WaitingForSync() const { return armed_; }
  // The waiting move starts with this cycle.
  void ReleaseSync() { armed_ = false; }
  // A move that begins to advance in the coming cycle.
  bool StartsThisCycle() const;
  // The profile phase shown (1 speeding up, 2 constant speed, 3 slowing down, 0 none).
  int Phase() const { return phase_; }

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
  // The mode of operation the drive is to run, once after each change (the
  // first time from power-up or Reset on); nothing when the drive already
  // has it. BeginCycle takes it too.
  std::optional<std::int8_t> TakeDriveMode();
  void EndCycle(const ServoAxis& drive);
  // Back to power-up: settings, counts and requests dropped.
  void Reset();

  // --- What the status record shows. On a ring axis (RingCounter.h) the
  // command and feedback counts wrap into the ring; the axis's own
  // position runs on through a move and is brought back into the ring
  // once the axis stands.
  std::int16_t State() const;
  std::int32_t CommandCount() const;
  std::int32_t CommandSpeed() const;
  std::int32_t FeedbackCount() const;
  // The axis's counts minus the drive's position.
  std::int64_t CountOffset() const { return countOffset_; }
  // The ring's length in counts; 0 while the ring counter is off.
  double RingCounts() const;
  bool Moving() const { return activity_ != Activity::Idle; }

 private:
  enum class Activity { Idle, PointToPoint, Velocity, Stopping, Settling, Homing, Path };
  // A homing run: the board's search or the drive's own homing, then
  // perhaps the move to position 0.
  struct HomingRun {
    std::optional<HomeSearch> search;
    bool byDrive = false;
    bool toZero = false;
    std::optional<HomeSearch::Step> segment;  // the step whose profile runs
    bool segmentEnded = false;
    double fastSpeed = 0.0;  // counts/s
    double slowSpeed = 0.0;
    RampShape shape;
  };
  struct Pending {
    bool active = false;
    bool wantOn = false;
    std::uint32_t cyclesLeft = 0;
    std::optional<bool> result;
  };

  Refusal CanStart() const;
  // The count an absolute move to `position` (user units) heads for; on a
  // ring, the ring position reached by the ring's direction mode.
  double AbsoluteTarget(double position) const;
  // `counts` as the axis shows them: wrapped on a ring, whole and within 32 bits.
  std::int32_t Shown(double counts) const;
  // A standing ring axis whose position left the ring is brought back in.
  void KeepWithinRing();
  Refusal StartPointToPoint(double target, std::optional<double> seconds);
  bool Retarget(double target);
  // A new point-to-point profile from here to `target`, keeping the speed
  // and direction (`creep`: over the RDP offset at the end); false when it
  // cannot get there without turning back.
  bool HeadFor(double target, double endSpeed, bool creep = false);
  // A point-to-point profile over `remaining` counts under `pattern`'s
  // shape, creeping over the RDP offset at its end when `creep`; with a
  // `jerk` (> 0) and `startIsCurrent`, blended from the running profile's
  // acceleration (BlendInto).
  std::optional<MotionProfile> ProfileToTarget(double remaining, double startSpeed, double workSpeed, double endSpeed,
                                               const CountPattern& pattern, bool startIsCurrent, bool creep = true,
                                               double jerk = 0.0) const;
  // The running point-to-point or velocity move goes on at `workSpeed`.
  bool Reprofile(double workSpeed);
  // The running profile turned to `workSpeed` over `distance` (kEndless: a
  // velocity move; else down to `endSpeed` by `shape`'s ramp) with its
  // acceleration changing no faster than `jerk` (MotionProfile::Blend);
  // nothing when `jerk` is 0 or it cannot end within the distance.
  std::optional<MotionProfile> BlendInto(double distance, double workSpeed, double endSpeed, const RampShape& shape,
                                         double jerk) const;
  void Begin(Activity activity, const MotionProfile& profile, int direction);
  // One cycle along the profile; true when it ended (the position at its end).
  bool StepProfile(double period);
  void Advance(double period);
  void FinishMove();
  void EndMove(std::optional<std::int16_t> error);
  std::int8_t DriveModeWanted() const;

  // Homing (AxisMotionHoming.cpp).
  Refusal PlanHoming(HomingRun& run) const;
  void HomingCycle(double period);
  void BeginHomingSegment(const HomeSearch::Demand& demand);
  void ObserveHoming(const ServoAxis& drive);
  void HomeReached(double home);
  void FinishHoming();
  bool DriveHomingRuns() const { return activity_ == Activity::Homing && homing_.byDrive && !homing_.toZero; }

  // Supervision (AxisMotionSupervision.cpp).
  void ResetMoveSupervision();
  // Adjusts a point-to-point target for the software limits; a refusal when
  // the move would start from a limit outward.
  Refusal LimitTarget(double start, double& target);
  Refusal CheckVelocityLimit(int direction);
  double LimitCount(int direction) const;
  void Supervise(double period);
  void StopSlowly(std::optional<std::int16_t> endState);
  // The position is past the limit it stops at at once: it stands there.
  bool CutAtLimit();
  double CurrentSpeed() const { return speed_ * direction_; }
  // The command the drive is sent and the status record shows: the shaped
  // one while vibration suppression shapes a move (InputShaper.h).
  double OutputPosition() const { return shaping_ ? shaped_ : position_; }
  double OutputSpeed() const { return shaping_ ? shapedSpeed_ : CurrentSpeed(); }
  // A point-to-point or velocity move starting: its command is shaped while
  // vibration suppression is on.
  void EngageShaper();
  std::uint16_t ControlWord(const ServoAxis& drive);

  AxisSettings settings_;
  double unitDistance_ = 1.0;
  double unitSpeed_ = 1.0;
  ProfileLimits driveLimits_ = kDefaultDriveLimits;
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
  bool slowed_ = false;  // a sensor slowed the running move down
  std::optional<std::uint8_t> pathStop_;
  std::optional<std::int16_t> pathEndState_;
  // The end the last point-to-point move was given (ResumeMove).
  struct Goal {
    double target = 0.0;  // a whole count
    std::optional<double> seconds;
  };
  std::optional<Goal> lastGoal_;

  double position_ = 0.0;  // command position, counts
  double speed_ = 0.0;     // command speed along direction_, counts/s
  double period_ = 1e-3;   // of the last cycle

  InputShaper shaper_;
  bool shaping_ = false;  // the running move's command goes through the shaper
  double shaped_ = 0.0;
  double shapedSpeed_ = 0.0;
  std::int64_t countOffset_ = 0;
  std::int16_t errorState_ = kStateIdle;

  HomingSettings homingSettings_;
  HomingRun homing_;
  std::uint16_t homingFlags_ = 0;

  AxisSupervision supervision_;
  bool armed_ = false;                        // waiting for the start synchronisation
  std::optional<std::int16_t> endState_;      // the state the running move ends in
  std::optional<double> limitCut_;            // a limit the move stops at at once
  bool externalInput_ = false;
  bool externalInputBefore_ = false;
  bool externalHandled_ = false;
  bool startsInhibited_ = false;
  bool following_ = false;
  bool sensorSlowDownShown_ = false;
  bool interrupted_ = false;  // the last move was cut short by an interrupt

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
  bool driveHomeSwitch_ = false;
};

}  // namespace sim::motion
