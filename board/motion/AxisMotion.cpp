/*
 * Generates one axis's command position cycle by cycle and turns it into the control word and
 * targets for its drive. Start commands plan a MotionProfile and hand it to Begin; BeginCycle then
 * steps it, and EndCycle reads the drive back, ends moves and settles pending servo and alarm
 * requests. The current activity decides which calls act, and EndMove is the common way back to
 * idle. Positions are held in the axis's own counts, which differ from the drive's by
 * countOffset_. Overrides replace the running profile from the present position and speed, without
 * passing through idle.
 */
#include "motion/AxisMotion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "slaves/Rounding.h"

namespace sim::motion {

using cia402::PowerState;

namespace {

constexpr double kCountLimit = std::numeric_limits<std::int32_t>::max();
// Times within this of a profile's end count as the end (rounding of the
// cycle clock).
constexpr double kTimeSlack = 1e-9;

// NaN and infinity fail here, as does a magnitude above 2147483647.
bool IsCount(double value) { return std::isfinite(value) && std::fabs(value) <= kCountLimit; }

// Converting an out-of-range double to an integer is undefined, so large values are clamped first
// and non-finite ones become 0.
std::int32_t Rounded(double value) {
  if (!std::isfinite(value)) return 0;
  if (value >= kCountLimit) return std::numeric_limits<std::int32_t>::max();
  if (value <= -kCountLimit) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(RoundHalfAway(value));
}

}  // namespace

void AxisMotion::SetUnits(double distance, double speed) {
  unitDistance_ = distance;
  unitSpeed_ = speed;
}

void AxisMotion::Reset() {
  // What was learned about the drive outlives the reset: the whole object is replaced by a fresh
  // one below, so these values are carried over by hand.
  const bool reachable = reachable_;
  const bool enabled = driveEnabled_;
  const bool faulted = driveFaulted_;
  const std::int32_t actual = driveActual_;
  const ProfileLimits limits = driveLimits_;
  *this = AxisMotion();
  driveLimits_ = limits;
  reachable_ = reachable;
  driveEnabled_ = enabled;
  driveFaulted_ = faulted;
  driveActual_ = actual;
  position_ = actual;
}

Refusal AxisMotion::SetOperationMode(std::uint8_t mode) {
  if (mode != kModePosition && mode != kModeVelocity && mode != kModeTorque) return Refusal::BadValue;
  // The mode cannot change under a running activity. Once accepted, modeChanged_ makes the next
  // BeginCycle pass the mode to the drive.
  if (activity_ != Activity::Idle) return Refusal::Busy;
  mode_ = mode;
  modeChanged_ = true;
  errorState_ = kStateIdle;
  return Refusal::None;
}

// The order of the checks decides which reason is reported when several apply: a faulted drive
// that is also unreachable answers Alarm.
Refusal AxisMotion::CanStart() const {
  if (driveFaulted_) return Refusal::Alarm;
  // A drive whose slave is not in OP takes no control word: switching its
  // servo on would not help, bringing the network to OP would.
  if (!reachable_) return Refusal::DriveNotReady;
  if (!driveEnabled_) return Refusal::ServoOff;
  // Velocity and torque control count as busy too; Stop brings the axis back to position control.
  if (activity_ != Activity::Idle || mode_ != kModePosition) return Refusal::Busy;
  if (startsInhibited_) return Refusal::Emergency;
  const ExternalStop& stop = supervision_.externalStop;
  if (stop.enabled && stop.offsetMode != kOffsetModeTravel && externalInput_) return Refusal::ExternalStop;
  return Refusal::None;
}

std::int8_t AxisMotion::DriveModeWanted() const {
  return DriveHomingRuns() ? cia402::kModeHoming : static_cast<std::int8_t>(mode_);
}

// A profile measures time and distance from zero, so the present position becomes its origin.
// cyclesRun_ is left alone: a replanned move goes on counting, and only a new start clears it.
void AxisMotion::Begin(Activity activity, const MotionProfile& profile, int direction) {
  activity_ = activity;
  profile_ = profile;
  direction_ = direction;
  origin_ = position_;
  elapsed_ = 0.0;
}

// Shared by the four point-to-point commands; the target is in absolute counts. position_, target_
// and lastGoal_ are written only once a profile exists, so a refused start leaves them as they
// were. The pending start delay is likewise used up only by a start that succeeds.
Refusal AxisMotion::StartPointToPoint(double target, std::optional<double> seconds) {
  if (const Refusal refusal = CanStart(); refusal != Refusal::None) return refusal;
  if (!IsCount(target) || (seconds && !(std::isfinite(*seconds) && *seconds > 0.0))) return Refusal::BadValue;
  target = std::round(target);
  // Taken before LimitTarget sees the target, so ResumeMove repeats the request as it was made.
  const Goal goal{target, seconds};
  const double start = std::round(position_);
  ResetMoveSupervision();
  if (const Refusal refusal = LimitTarget(start, target); refusal != Refusal::None) return refusal;
  const double distance = std::fabs(target - start);
  const CountPattern pattern = CountPatternOf(settings_.pattern, settings_, unitSpeed_);
  std::optional<MotionProfile> profile;
  CountPattern used = pattern;
  if (seconds) {
    profile = MotionProfile::ToDistanceInTime(distance, *seconds, pattern.startSpeed, pattern.endSpeed, pattern.shape,
                                              driveLimits_);
    if (!profile) {
      ResetMoveSupervision();
      return Refusal::BeyondDriveLimits;  // the values are sound: the time cannot be made
    }
    // A timed move has no use for the pattern's work speed. Its own peak is recorded instead, so
    // that later replanning and RestoreSpeed work with the speed this move needs.
    used.workSpeed = profile->PeakSpeed();
  } else {
    // Written as a negation so that NaN is refused along with zero and negative speeds.
    if (!(pattern.workSpeed > 0.0)) return Refusal::BadValue;
    profile = ProfileToTarget(distance, pattern.startSpeed, pattern.workSpeed, pattern.endSpeed, pattern, false);
    // Start and end speeds that do not fit a short move are dropped.
    if (!profile) profile = MotionProfile::ToDistance(distance, 0.0, pattern.workSpeed, 0.0, pattern.shape);
  }
  if (!profile) {
    ResetMoveSupervision();
    return Refusal::BadValue;
  }
  position_ = start;
  moveStart_ = start;
  target_ = target;
  movePattern_ = used;
  errorState_ = kStateIdle;
  interrupted_ = false;
  cyclesRun_ = 0;
  phase_ = 0;  // the old state shows until the first cycle of the move
  // The exchange makes the delay count for this one start.
  startDelay_ = std::exchange(nextStartDelay_, 0u);
  Begin(Activity::PointToPoint, *profile, target >= start ? 1 : -1);
  EngageShaper();
  // With synchronisation enabled the move is fully planned, but BeginCycle does not step it while
  // armed_ is set.
  armed_ = supervision_.sync.enabled;
  lastGoal_ = goal;
  return Refusal::None;
}

// The goal is an absolute target, so a move to 1000 broken off at 400 covers the remaining 600. A
// timed move gets its full time again for the shorter way. Nothing is returned when there is no
// goal, as after a velocity move, a path or SetCount.
std::optional<Refusal> AxisMotion::ResumeMove() {
  if (!lastGoal_) return std::nullopt;
  return StartPointToPoint(lastGoal_->target, lastGoal_->seconds);
}

Refusal AxisMotion::MoveBy(double distance) {
  if (!std::isfinite(distance)) return Refusal::BadValue;
  // Start and distance are rounded separately: at 2.5 counts per unit, a distance of 3 is 7.5 and
  // moves 8 counts. The base is the commanded position, not the measured one.
  return StartPointToPoint(std::round(position_) + std::round(distance * unitDistance_), std::nullopt);
}

Refusal AxisMotion::MoveTo(double position) { return StartPointToPoint(AbsoluteTarget(position), std::nullopt); }

Refusal AxisMotion::MoveByInTime(double distance, double seconds) {
  if (!std::isfinite(distance)) return Refusal::BadValue;
  return StartPointToPoint(std::round(position_) + std::round(distance * unitDistance_), seconds);
}

Refusal AxisMotion::MoveToInTime(double position, double seconds) {
  return StartPointToPoint(AbsoluteTarget(position), seconds);
}

// Without a ring the target is a plain scaling. On a ring the direction mode picks the way round,
// and the result is the present position plus that travel, so it may lie outside one turn. A
// non-finite target passes through for StartPointToPoint to refuse.
double AxisMotion::AbsoluteTarget(double position) const {
  const double target = position * unitDistance_;
  const double ring = RingCounts();
  if (ring == 0.0 || !std::isfinite(target)) return target;
  const double from = std::round(position_);
  return from + std::round(ring::Travel(from, target, ring, settings_.ring.directionMode));
}

Refusal AxisMotion::MoveVelocity(std::int32_t direction) {
  if (const Refusal refusal = CanStart(); refusal != Refusal::None) return refusal;
  const CountPattern pattern = CountPatternOf(settings_.pattern, settings_, unitSpeed_);
  if (!(pattern.workSpeed > 0.0)) return Refusal::BadValue;
  ResetMoveSupervision();
  // Direction 0 runs positive and any other value negative, here and in Begin.
  if (const Refusal refusal = CheckVelocityLimit(direction == 0 ? 1 : -1); refusal != Refusal::None) return refusal;
  position_ = std::round(position_);
  moveStart_ = position_;
  movePattern_ = pattern;
  // An endless move has no target to return to, so ResumeMove finds nothing afterwards.
  lastGoal_.reset();
  errorState_ = kStateIdle;
  interrupted_ = false;
  cyclesRun_ = 0;
  phase_ = 0;
  startDelay_ = std::exchange(nextStartDelay_, 0u);
  Begin(Activity::Velocity, MotionProfile::Endless(pattern.startSpeed, pattern.workSpeed, pattern.shape),
        direction == 0 ? 1 : -1);
  EngageShaper();
  armed_ = supervision_.sync.enabled;
  return Refusal::None;
}

// Hands the axis to an outside path: from here FollowPath supplies the position, since BeginCycle
// does not step this activity, and EndPath returns the axis to idle.
void AxisMotion::BeginPath() {
  following_ = false;
  position_ = std::round(position_);
  moveStart_ = position_;
  lastGoal_.reset();
  errorState_ = kStateIdle;
  interrupted_ = false;
  cyclesRun_ = 0;
  phase_ = 0;  // the old state shows until the path's first cycle
  startDelay_ = 0;
  pathStop_.reset();
  pathEndState_.reset();
  activity_ = Activity::Path;
  speed_ = 0.0;
}

void AxisMotion::FollowPath(double counts, double speed, int phase) {
  // A point that arrives after the activity has ended, for instance through a drive fault, must
  // not move the axis.
  if (activity_ != Activity::Path) return;
  position_ = counts;
  speed_ = std::fabs(speed);
  direction_ = speed < 0.0 ? -1 : 1;
  phase_ = phase;
}

void AxisMotion::EndPath() {
  // If EndCycle has already ended the activity, EndMove is not run again and the error state it
  // set stays.
  if (activity_ == Activity::Path) EndMove(pathEndState_);
  pathStop_.reset();
  pathEndState_.reset();
  following_ = false;
}

double AxisMotion::StoppingDistance(std::uint8_t mode, double period) const {
  // On a path the axis stops as its path does (MapMotion::StopReach); a
  // following axis and a point table's axes stop at once.
  if (mode == kStopAtOnce || activity_ == Activity::Idle || activity_ == Activity::Path || speed_ == 0.0) return 0.0;
  // A move still speeding up is faster after one more cycle: it stops from there.
  const double next = activity_ == Activity::Settling ? 0.0 : profile_.At(elapsed_ + period).speed;
  const CountPattern pattern = CountPatternOf(settings_.pattern, settings_, unitSpeed_);
  // With 100 now and 110 after the next cycle, the ramp is measured from 110; a move that is
  // slowing down is measured from its present speed.
  return MotionProfile::RampDistance(std::max(speed_, next), 0.0, pattern.shape);
}

// Applies the settings' present pattern to a move under way. A velocity move without a blend falls
// back to a plain ramp from its current speed, whereas a point-to-point move without a fitting
// profile keeps the one it has.
void AxisMotion::OverrideSpeed() {
  const CountPattern pattern = CountPatternOf(settings_.pattern, settings_, unitSpeed_);
  if (!(pattern.workSpeed > 0.0)) return;
  slowed_ = false;
  // An S-shaped profile changes its acceleration no faster than it did.
  const double jerk = profile_.HighestJerk();
  if (activity_ == Activity::Velocity) {
    const auto blend = BlendInto(MotionProfile::kEndless, pattern.workSpeed, 0.0, pattern.shape, jerk);
    movePattern_ = pattern;
    Begin(Activity::Velocity, blend.value_or(MotionProfile::Endless(speed_, pattern.workSpeed, pattern.shape)),
          direction_);
  } else if (activity_ == Activity::PointToPoint) {
    // Multiplying by the direction makes the way ahead positive: from 800 to 500 with direction
    // -1, 300 remain.
    const double remaining = (target_ - position_) * direction_;
    const auto profile =
        ProfileToTarget(std::max(0.0, remaining), speed_, pattern.workSpeed, pattern.endSpeed, pattern, true, true, jerk);
    if (!profile) return;  // the new pattern cannot stop on the target: the move keeps its own
    movePattern_ = pattern;
    Begin(Activity::PointToPoint, *profile, direction_);
  }
}

// Takes speed and acceleration from the running profile, so it must be called before Begin
// replaces that profile. Without a positive jerk there is no blend.
std::optional<MotionProfile> AxisMotion::BlendInto(double distance, double workSpeed, double endSpeed,
                                                   const RampShape& shape, double jerk) const {
  if (!(jerk > 0.0)) return std::nullopt;
  return MotionProfile::Blend(distance, speed_, profile_.At(elapsed_).acceleration, jerk, workSpeed, endSpeed, shape);
}

// Changes the speed of a running move and leaves movePattern_ untouched, which is how RestoreSpeed
// can find the original work speed. When it returns false the old profile is still in force.
bool AxisMotion::Reprofile(double workSpeed) {
  if (activity_ == Activity::Velocity) {
    Begin(Activity::Velocity, MotionProfile::Endless(speed_, workSpeed, movePattern_.shape), direction_);
    return true;
  }
  if (activity_ != Activity::PointToPoint || armed_) return false;
  // The remaining way is taken from the commanded position, and the clamp below turns a tiny
  // overshoot into 0.
  const double remaining = (target_ - position_) * direction_;
  const auto profile =
      ProfileToTarget(std::max(0.0, remaining), speed_, workSpeed, movePattern_.endSpeed, movePattern_, true);
  if (!profile) return false;
  Begin(Activity::PointToPoint, *profile, direction_);
  return true;
}

// Plans the rest of a move, with a slow last stretch when creeping applies. With 1000 counts left
// and an offset of 100, the main profile covers 900 and ends at creep speed, and CreepAtEnd adds
// the last 100. Nothing is returned when the speeds do not fit the distance.
std::optional<MotionProfile> AxisMotion::ProfileToTarget(double remaining, double startSpeed, double workSpeed,
                                                         double endSpeed, const CountPattern& pattern,
                                                         bool startIsCurrent, bool creep, double jerk) const {
  // From the running profile with a jerk: blended from the acceleration under way.
  const bool blend = startIsCurrent && jerk > 0.0;
  const auto plan = [&](double distance, double start, double work, double end) {
    return blend ? BlendInto(distance, work, end, pattern.shape, jerk)
                 : MotionProfile::ToDistance(distance, start, work, end, pattern.shape, startIsCurrent);
  };
  // The cap keeps the creep from being faster than the move itself, for example after SlowDown.
  const double creepSpeed = std::min(CreepSpeedOf(pattern, endSpeed), workSpeed);
  const double offset = settings_.rdpOffset * std::fabs(unitDistance_);
  if (!creep || !(creepSpeed > 0.0) || !(offset > 0.0) || !std::isfinite(offset)) {
    return plan(remaining, startSpeed, workSpeed, endSpeed);
  }
  if (offset >= remaining) {
    // The whole way lies beyond the ramp-down point: it creeps all of it.
    return plan(remaining, creepSpeed, creepSpeed, creepSpeed);
  }
  auto profile = plan(remaining - offset, startSpeed, workSpeed, creepSpeed);
  if (profile) profile->CreepAtEnd(offset);
  return profile;
}

bool AxisMotion::SlowDown(double speed) {
  if (!std::isfinite(speed) || !(speed > 0.0) || !Reprofile(speed)) return false;
  // Set only once the slower profile is running, because State reports the slowdown from this
  // flag.
  slowed_ = true;
  return true;
}

// Acts only after a SlowDown that took effect; the exchange clears the flag, so a second call does
// nothing.
void AxisMotion::RestoreSpeed() {
  if (!std::exchange(slowed_, false)) return;
  Reprofile(movePattern_.workSpeed);
}

bool AxisMotion::Retarget(double target) {
  if (activity_ != Activity::PointToPoint || armed_ || !IsCount(target)) return false;
  target = std::round(target);
  // A new target beyond a software limit ends on the limit, as a start would.
  if (supervision_.limits.enabled && LimitTarget(position_, target) != Refusal::None) return false;
  if (!HeadFor(target, movePattern_.endSpeed, true)) return false;
  // The resume goal follows the new target, while a time given at the start stays with it.
  if (lastGoal_) lastGoal_->target = target;
  slowed_ = false;  // the new profile runs at the move's own work speed
  return true;
}

// Steers a running move to another target without reversing. Going positive at 500, a target of
// 400 gives -100 and is refused, and the move carries on as before.
bool AxisMotion::HeadFor(double target, double endSpeed, bool creep) {
  const double remaining = (target - position_) * direction_;
  if (remaining < 0.0) return false;
  const auto profile = ProfileToTarget(remaining, speed_, movePattern_.workSpeed, endSpeed, movePattern_, true, creep);
  if (!profile) return false;
  target_ = target;
  Begin(Activity::PointToPoint, *profile, direction_);
  return true;
}

// The distance counts from where the move started, not from the present position: started at 100
// with one count per unit, a distance of 50 ends at 150.
bool AxisMotion::OverrideDistance(double distance) {
  return std::isfinite(distance) && Retarget(moveStart_ + std::round(distance * unitDistance_));
}

bool AxisMotion::OverrideTarget(double position) {
  const double target = position * unitDistance_;
  const double ring = RingCounts();
  if (ring == 0.0 || !std::isfinite(target)) return Retarget(target);
  // On a ring the new target is where the running move meets that ring position next.
  const double ahead = ring::Wrap((target - position_) * direction_, ring);
  return Retarget(position_ + direction_ * ahead);
}

Refusal AxisMotion::Stop(std::uint8_t mode, std::optional<std::int16_t> endState) {
  if (mode != kStopSlowDown && mode != kStopAtOnce) return Refusal::BadValue;
  // This comes before the idle check because velocity and torque control run with the activity
  // idle.
  if (mode_ != kModePosition) {
    // Velocity or torque control ends: the axis holds where it is.
    mode_ = kModePosition;
    modeChanged_ = true;
    return Refusal::None;
  }
  if (activity_ == Activity::Idle) return Refusal::None;
  if (activity_ == Activity::Path) {
    // The wish is only recorded: the axis goes on taking points from FollowPath until EndPath,
    // which then uses the end state.
    pathStop_ = mode;
    pathEndState_ = endState;
    return Refusal::None;
  }
  // A ramp makes no sense for a move that is delayed, armed or standing still, nor for homing that
  // the drive performs itself, so these end at once.
  if (mode == kStopAtOnce || startDelay_ > 0 || speed_ == 0.0 || armed_ || DriveHomingRuns()) {
    EndMove(endState);
    return Refusal::None;
  }
  StopSlowly(endState);
  return Refusal::None;
}

void AxisMotion::Interrupt(std::uint8_t mode) {
  // Set before Stop, and not cleared by EndMove: the mark lasts until the next start.
  if (activity_ != Activity::Idle) interrupted_ = true;
  Stop(mode);
}

// Clears everything that belongs to the running move, whatever its kind. lastGoal_ survives so
// that the move can be resumed, and without an error the previous errorState_ stays.
void AxisMotion::EndMove(std::optional<std::int16_t> error) {
  // Checked first, while the activity and homing_ still describe the run that is ending.
  if (DriveHomingRuns()) modeChanged_ = true;  // the drive goes back to the board's mode
  if (std::exchange(shaping_, false)) position_ = shaped_;  // it stops where its command stands
  activity_ = Activity::Idle;
  speed_ = 0.0;
  phase_ = 0;
  slowed_ = false;
  startDelay_ = 0;
  position_ = std::round(position_);
  armed_ = false;
  homing_ = HomingRun{};
  homingFlags_ &= static_cast<std::uint16_t>(~(kFlagHoming | kFlagHomeFound));
  ResetMoveSupervision();
  if (error) errorState_ = *error;
}

// Advances the clock and computes the position from the origin each time, so rounding does not
// build up over the cycles. Returns true once the profile's time is used up.
bool AxisMotion::StepProfile(double period) {
  elapsed_ += period;
  ++cyclesRun_;
  if (elapsed_ + kTimeSlack >= profile_.Duration()) {
    position_ = origin_ + direction_ * profile_.Distance();
    speed_ = 0.0;
    return true;
  }
  const ProfilePoint point = profile_.At(elapsed_);
  position_ = origin_ + direction_ * point.distance;
  speed_ = point.speed;
  // State ignores phase 0, so a running move without a named phase is shown as constant speed.
  phase_ = point.phase != 0 ? point.phase : kStateConstantSpeed;
  return false;
}

void AxisMotion::Advance(double period) {
  const bool ended = StepProfile(period);
  // The limit check comes before the end is handled, so that a cycle it takes over is not finished
  // as a normal arrival.
  if (CutAtLimit()) return;
  if (!ended) return;
  // Lands exactly on the target, free of the small error left by origin plus distance.
  position_ = activity_ == Activity::PointToPoint ? target_ : std::round(position_);
  if (shaping_) {
    if (!shaper_.SettlesWith(position_)) {
      phase_ = kStateSlowingDown;  // the shaped command is still on its way
      return;
    }
    shaping_ = false;  // it has caught up: this cycle it stands on the end
  }
  // A move that fits into one cycle stays active for a second one, in which the profile again
  // reports its end.
  if (cyclesRun_ >= 2) {
    FinishMove();
  } else {
    phase_ = kStateConstantSpeed;  // a move shows at least once
  }
}

// A normal arrival may wait in Settling until EndCycle finds the drive within range; a move that
// already has an end state skips the wait.
void AxisMotion::FinishMove() {
  if (activity_ == Activity::PointToPoint && !endState_ && supervision_.inPosition.enabled) {
    activity_ = Activity::Settling;  // ends once the drive is in position
    phase_ = 0;
    speed_ = 0.0;
    return;
  }
  EndMove(endState_);
}

// True while a move is released but has not taken its first step, so it has to be asked before
// BeginCycle runs.
bool AxisMotion::StartsThisCycle() const {
  return (activity_ == Activity::PointToPoint || activity_ == Activity::Velocity || activity_ == Activity::Homing) &&
         !armed_ && startDelay_ == 0 && cyclesRun_ == 0;
}

// Answers Done when the drive is already in the wanted state and Pending when EndCycle has to
// watch for it, the outcome then coming from TakeServoResult. Nothing is returned on refusal, with
// the reason written if the caller gave a place for it.
std::optional<Request> AxisMotion::SetServo(bool on, Refusal* refusal) {
  const auto refuse = [refusal](Refusal why) -> std::optional<Request> {
    if (refusal != nullptr) *refusal = why;
    return std::nullopt;
  };
  if (on) {
    if (driveFaulted_) return refuse(Refusal::Alarm);
    if (!reachable_) return refuse(Refusal::DriveNotReady);
    servoWanted_ = true;
    errorState_ = kStateIdle;
  } else {
    servoWanted_ = false;
    if (activity_ != Activity::Idle) EndMove(std::nullopt);
  }
  // A new request discards an older one together with a result nobody has fetched.
  servo_ = Pending{};
  if (driveEnabled_ == on) return Request::Done;
  servo_ = Pending{true, on, kRequestCycles, std::nullopt};
  return Request::Pending;
}

std::optional<Request> AxisMotion::ResetAlarm(Refusal* refusal) {
  // The board's own error state is cleared even if the drive has no fault or cannot be reached.
  errorState_ = kStateIdle;
  alarmReset_ = Pending{};
  if (!driveFaulted_) return Request::Done;
  if (!reachable_) {
    if (refusal != nullptr) *refusal = Refusal::DriveNotReady;
    return std::nullopt;
  }
  alarmResetPulse_ = true;
  alarmReset_ = Pending{true, false, kRequestCycles, std::nullopt};
  return Request::Pending;
}

// The exchange empties the result, so each outcome is handed out once.
std::optional<bool> AxisMotion::TakeServoResult() { return std::exchange(servo_.result, std::nullopt); }
std::optional<bool> AxisMotion::TakeAlarmResetResult() { return std::exchange(alarmReset_.result, std::nullopt); }

Refusal AxisMotion::SetCount(std::int32_t count) {
  if (activity_ != Activity::Idle) return Refusal::Busy;
  // Only the offset moves, not the drive: with the drive at 1500, setting count 0 gives -1500. The
  // difference of two 32-bit counts can need more than 32 bits.
  countOffset_ = std::int64_t{count} - driveActual_;
  position_ = count;
  lastGoal_.reset();  // a target in the old counts means nothing now
  return Refusal::None;
}

std::optional<std::int32_t> AxisMotion::Counter(std::uint16_t counter) const {
  switch (counter) {
    case 0:
      return CommandCount();
    case 1:
      return FeedbackCount();
    case 2:
      // Command minus feedback, both taken without ring wrapping so that a turn boundary does not
      // show up as a large difference.
      return Rounded(std::round(OutputPosition()) -
                     (static_cast<double>(driveActual_) + static_cast<double>(countOffset_)));
    case 3:
      return driveActual_;
    default:
      return std::nullopt;
  }
}

// Answers the drive's present state with the word for the next transition, so switching on takes
// several cycles, one state at a time. A fault reset comes before everything else, even when the
// servo is not wanted.
std::uint16_t AxisMotion::ControlWord(const ServoAxis& drive) {
  const bool reset = alarmResetPulse_ || alarmResetOutput_;
  // The pulse lasts for one call, whether or not the drive turns out to be faulted.
  alarmResetPulse_ = false;
  if (reset && drive.Faulted()) return cia402::kCwFaultReset;
  if (!servoWanted_) return cia402::kCwDisableVoltage;
  switch (drive.State()) {
    case PowerState::SwitchOnDisabled:
      return cia402::kCwShutdown;
    case PowerState::ReadyToSwitchOn:
      return cia402::kCwSwitchOn;
    case PowerState::SwitchedOn:
    case PowerState::OperationEnabled:
      return DriveHomingRuns() ? cia402::kCwEnableOperation | cia402::kCwHomingStart : cia402::kCwEnableOperation;
    case PowerState::QuickStopActive:
    case PowerState::Fault:
      return cia402::kCwDisableVoltage;
  }
  return cia402::kCwDisableVoltage;
}

std::optional<std::int8_t> AxisMotion::TakeDriveMode() {
  if (!std::exchange(modeChanged_, false)) return std::nullopt;
  return DriveModeWanted();
}

// First half of a cycle: moves the command on and returns what the drive is to be sent; EndCycle
// follows with the drive's answer.
AxisMotion::DriveDemand AxisMotion::BeginCycle(const ServoAxis& drive, double period, bool reachable) {
  reachable_ = reachable;
  DriveDemand demand;
  demand.mode = TakeDriveMode();
  if (activity_ != Activity::Idle && activity_ != Activity::Settling && activity_ != Activity::Path && !armed_) {
    // A delay of 3 uses up three cycles, and the move takes its first step in the fourth.
    if (startDelay_ > 0) {
      --startDelay_;
    } else if (activity_ == Activity::Homing) {
      HomingCycle(period);
    } else {
      Supervise(period);
      // Supervise can end the move, hence the second look at the activity.
      if (activity_ != Activity::Idle) Advance(period);
    }
  }
  period_ = period;
  if (shaping_) {
    const double before = shaped_;
    // The shaper is fed the profile's position, and its delayed output is what goes out as the
    // command until Advance or EndMove switches shaping off.
    shaped_ = shaper_.Shape(position_);
    shapedSpeed_ = (shaped_ - before) / period;
  }
  externalInputBefore_ = externalInput_;
  ServoAxis::Outputs& outputs = demand.outputs;
  outputs.controlWord = ControlWord(drive);
  // Converts back from the axis's counts to the drive's by taking the offset off again.
  outputs.targetPosition = Rounded(RoundHalfAway(OutputPosition()) - static_cast<double>(countOffset_));
  outputs.targetVelocity = mode_ == kModeVelocity ? Rounded(std::trunc(targetVelocity_)) : Rounded(OutputSpeed());
  return demand;
}

void AxisMotion::EndCycle(const ServoAxis& drive) {
  const bool faulted = drive.Faulted();
  // A drive whose slave is cut off or out of OP reports nothing and takes no
  // command: for the axis it is out of operation, whatever it last showed.
  driveEnabled_ = reachable_ && drive.OperationEnabled();
  driveFaulted_ = faulted;
  driveActual_ = drive.ActualPosition();
  driveVelocity_ = drive.ActualVelocity();
  driveHomeSwitch_ = drive.HomeSwitch();

  if (!driveEnabled_) {
    if (activity_ != Activity::Idle) {
      // A servo switched off on request leaves no error. Otherwise a fault is recorded as a drive
      // alarm, and any other dropout as a lost drive.
      EndMove(servoWanted_ || faulted ? std::optional(faulted ? kStateDriveAlarm : kStateDriveLost) : std::nullopt);
    } else if (servoWanted_ && faulted && mode_ != kModePosition) {
      errorState_ = kStateDriveAlarm;
    }
    // The drive dropped out of operation by itself: it stays off until asked again.
    if (servoWanted_ && (faulted || !reachable_) && !servo_.active) servoWanted_ = false;
    // While the drive is off, the command tracks the measured position, so that switching on again
    // does not begin with a jump.
    position_ = static_cast<double>(driveActual_) + static_cast<double>(countOffset_);
    speed_ = 0.0;
  } else if (mode_ != kModePosition) {
    position_ = static_cast<double>(driveActual_) + static_cast<double>(countOffset_);
    speed_ = 0.0;
  } else if (activity_ == Activity::Homing) {
    ObserveHoming(drive);
  } else if (activity_ == Activity::Settling) {
    // The drive is in position when it stands where it was sent: its target
    // carries what the board adds to the command position (a position
    // correction), so it is compared with the drive's own position.
    const std::int64_t error = std::int64_t{drive.TargetPosition()} - drive.ActualPosition();
    if (std::llabs(error) <= std::llabs(std::int64_t{supervision_.inPosition.rangeCounts})) EndMove(std::nullopt);
  }

  if (servo_.active) {
    if (driveEnabled_ == servo_.wantOn) {
      // Reaching the wanted state settles the request as a success; a fault or running out of
      // cycles settles it as a failure.
      servo_ = Pending{false, servo_.wantOn, 0, true};
    } else if (faulted || --servo_.cyclesLeft == 0) {
      servo_ = Pending{false, servo_.wantOn, 0, false};
      // After a failed switch-on the wish is dropped, or ControlWord would go on trying.
      if (servo_.wantOn) servoWanted_ = false;
    }
  }
  if (alarmReset_.active) {
    if (!faulted) {
      alarmReset_ = Pending{false, false, 0, true};
      errorState_ = kStateIdle;
    } else if (--alarmReset_.cyclesLeft == 0) {
      alarmReset_ = Pending{false, false, 0, false};
    }
  }
  // Wrapping waits for idle because a running move's origin and target are fixed in unwrapped
  // counts.
  if (activity_ == Activity::Idle) KeepWithinRing();
}

// The order is the priority: special conditions come before the profile's phase, and the stored
// errorState_ shows when nothing else applies. During a start delay the old state therefore
// remains visible.
std::int16_t AxisMotion::State() const {
  if (Following()) return kStateFollowing;
  if (sensorSlowDownShown_ && activity_ == Activity::Path && phase_ != 0) return kStateSensorSlowDown;
  if (armed_) return kStateWaitingForSync;
  if (slowed_ && startDelay_ == 0 && (activity_ == Activity::PointToPoint || activity_ == Activity::Velocity)) {
    return kStateSensorSlowDown;
  }
  if (activity_ == Activity::Settling) return kStateSettling;
  if (activity_ == Activity::Homing && startDelay_ == 0) return kStateHoming;
  if (activity_ != Activity::Idle && startDelay_ == 0 && phase_ != 0) return static_cast<std::int16_t>(phase_);
  if (activity_ == Activity::Idle && driveEnabled_ && mode_ == kModeVelocity) return kStateVelocityControl;
  if (activity_ == Activity::Idle && driveEnabled_ && mode_ == kModeTorque) return kStateTorqueControl;
  return errorState_;
}

std::int32_t AxisMotion::CommandCount() const { return Shown(RoundHalfAway(OutputPosition())); }
std::int32_t AxisMotion::CommandSpeed() const {
  return mode_ == kModePosition ? Rounded(OutputSpeed()) : driveVelocity_;
}

void AxisMotion::EngageShaper() {
  const VibrationSuppression& settings = settings_.vibration;
  if (settings.enable == 0) return;
  // The shaper is laid out again only if its settings or the cycle period have changed.
  if (!shaper_.LaidOutFor(settings, period_)) shaper_.Configure(settings, period_);
  if (!shaper_.On()) return;
  // Starting from the present position makes the shaped and the plain command agree at first, so
  // the output does not jump.
  shaper_.Restart(position_);
  shaping_ = true;
  shaped_ = position_;
  shapedSpeed_ = 0.0;
}
std::int32_t AxisMotion::FeedbackCount() const {
  return Shown(static_cast<double>(driveActual_) + static_cast<double>(countOffset_));
}

double AxisMotion::RingCounts() const { return settings_.ring.Counts(unitDistance_); }

std::int32_t AxisMotion::Shown(double counts) const {
  const double ring = RingCounts();
  return Rounded(ring == 0.0 ? counts : RoundHalfAway(ring::Wrap(counts, ring)));
}

void AxisMotion::KeepWithinRing() {
  const double ring = RingCounts();
  if (ring == 0.0 || (position_ >= 0.0 && position_ < ring)) return;
  // The axis's counts and the offset to the drive move by whole turns: the
  // drive's target stays where it is.
  const double turns = std::floor(position_ / ring);
  const double shift = std::round(turns * ring);
  if (!std::isfinite(shift) || std::fabs(shift) > 1e15) return;
  position_ -= shift;
  countOffset_ -= static_cast<std::int64_t>(shift);
  // The resume goal moves along, or a resumed move would travel the removed turns as well.
  if (lastGoal_) lastGoal_->target -= shift;
}

}  // namespace sim::motion
