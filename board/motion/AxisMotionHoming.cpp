// Homing in the axis engine: the board's own homing modes run a HomeSearch
// through the profile generator, the drive's modes hand homing to the
// drive and follow it (see AxisHoming.h).

#include <cmath>
#include <utility>

#include "motion/AxisMotion.h"

namespace sim::motion {

namespace {

double JerkShare(std::uint16_t mode, const AxisSettings& settings) {
  switch (mode) {
    case kSpeedModeSCurve:
      return std::isfinite(settings.jerkRatio) ? settings.jerkRatio : 0.0;
    case kSpeedModeFullSCurve:
      return 1.0;
    default:
      return 0.0;
  }
}

}  // namespace

Refusal AxisMotion::PlanHoming(HomingRun& run) const {
  if (const Refusal refusal = CanStart(); refusal != Refusal::None) return refusal;
  const std::int32_t mode = homingSettings_.mode;
  const HomingSpeedPattern& pattern = homingSettings_.pattern;
  const double unit = std::fabs(unitSpeed_);
  run.fastSpeed = pattern.speed * unit;
  run.slowSpeed = pattern.reverseSpeed * unit;
  run.shape = {std::fabs(pattern.acceleration) * unit, std::fabs(pattern.deceleration) * unit,
               JerkShare(pattern.mode, settings_)};
  if (!std::isfinite(run.fastSpeed) || !std::isfinite(run.slowSpeed) || !std::isfinite(run.shape.acceleration) ||
      !std::isfinite(run.shape.deceleration) || pattern.mode > kSpeedModeLast) {
    return Refusal::BadValue;
  }
  if (IsDriveHomeMode(mode)) {
    run.byDrive = true;
    return Refusal::None;
  }
  const auto method = BoardHomeMethod(mode);
  if (!method) return Refusal::BadValue;
  const bool switchSearch = method->signal == HomeSignal::Switch || method->signal == HomeSignal::SwitchThenIndex;
  if (method->signal != HomeSignal::Here && (!(run.slowSpeed > 0.0) || (switchSearch && !(run.fastSpeed > 0.0)))) {
    return Refusal::BadValue;
  }
  run.search = HomeSearch(*method, driveHomeSwitch_, std::round(position_));
  return Refusal::None;
}

Refusal AxisMotion::CheckHoming() const {
  HomingRun run;
  return PlanHoming(run);
}

Refusal AxisMotion::StartHoming(std::int32_t) {
  HomingRun run;
  if (const Refusal refusal = PlanHoming(run); refusal != Refusal::None) return refusal;
  if (run.byDrive) modeChanged_ = true;  // the drive goes into its homing mode
  ResetMoveSupervision();
  position_ = std::round(position_);
  homing_ = run;
  lastGoal_.reset();
  activity_ = Activity::Homing;
  speed_ = 0.0;
  elapsed_ = 0.0;
  errorState_ = kStateIdle;
  interrupted_ = false;
  cyclesRun_ = 0;
  phase_ = 0;
  startDelay_ = std::exchange(nextStartDelay_, 0u);
  homingFlags_ = kFlagHoming;
  return Refusal::None;
}

void AxisMotion::HomingCycle(double period) {
  HomingRun& run = homing_;
  if (run.toZero) {
    if (StepProfile(period)) {
      position_ = target_;
      FinishHoming();
    }
    return;
  }
  run.segmentEnded = false;
  if (!run.search) {
    ++cyclesRun_;  // the drive homes; the cycle's end follows it
    return;
  }
  if (!run.segment || *run.segment != run.search->CurrentStep()) BeginHomingSegment(run.search->Now());
  run.segmentEnded = StepProfile(period);
}

void AxisMotion::BeginHomingSegment(const HomeSearch::Demand& demand) {
  using Kind = HomeSearch::Demand::Kind;
  HomingRun& run = homing_;
  run.segment = run.search->CurrentStep();
  // The speed along the new direction: a search reverses only from a standstill.
  const double speed = demand.direction == direction_ ? speed_ : 0.0;
  switch (demand.kind) {
    case Kind::RunFast:
      Begin(Activity::Homing, MotionProfile::Endless(speed, run.fastSpeed, run.shape), demand.direction);
      break;
    case Kind::RunSlow:
      Begin(Activity::Homing, MotionProfile::Endless(speed, run.slowSpeed, run.shape), demand.direction);
      break;
    case Kind::Stop:
      Begin(Activity::Homing, MotionProfile::Stop(speed_, run.shape), direction_);
      break;
    case Kind::GoTo: {
      const double target = std::round(demand.target);
      const auto profile =
          MotionProfile::ToDistance(std::fabs(target - position_), 0.0, run.slowSpeed, 0.0, run.shape);
      Begin(Activity::Homing, profile.value_or(MotionProfile::Stop(0.0, run.shape)), target >= position_ ? 1 : -1);
      break;
    }
    case Kind::Hold:
      Begin(Activity::Homing, MotionProfile::Stop(0.0, run.shape), direction_);
      break;
  }
}

void AxisMotion::ObserveHoming(const ServoAxis& drive) {
  HomingRun& run = homing_;
  if (run.toZero) return;
  const double offset = static_cast<double>(countOffset_);
  if (run.byDrive) {
    position_ = static_cast<double>(driveActual_) + offset;
    speed_ = 0.0;
    const std::uint16_t status = drive.StatusWord();
    // The board put the drive into its homing mode in this cycle's start,
    // before the drive ran: a drive that shows another mode was switched
    // away from homing (its mode of operation written by SDO) and has
    // stopped searching. Waiting for it would wait for ever.
    if (drive.ModeDisplay() != cia402::kModeHoming) {
      EndMove(kStateHomingFailed);
      return;
    }
    if ((status & cia402::kSwHomingError) != 0) {
      EndMove(kStateHomingFailed);
    } else if ((status & cia402::kSwHomingAttained) != 0) {
      // The drive's coordinates are the axis's now.
      modeChanged_ = true;
      run.byDrive = false;
      countOffset_ = 0;
      position_ = driveActual_;
      homingFlags_ |= kFlagHomeFound;
      HomeReached(position_);
    }
    return;
  }
  if (!run.search) return;
  HomeSearch::Observation seen;
  seen.switchActive = drive.HomeSwitch();
  if (const auto fell = drive.HomeSwitchEdges().falling) seen.switchFell = *fell + offset;
  if (const auto index = drive.IndexPassed()) seen.indexPassed = *index + offset;
  seen.limitAhead = drive.LimitAhead(run.search->Now().direction);
  seen.standing = run.segmentEnded;
  seen.arrived = run.segmentEnded;
  run.search->Observe(seen);
  if (run.search->Failed()) {
    EndMove(kStateHomingFailed);
    return;
  }
  if (run.search->Home()) homingFlags_ |= kFlagHomeFound;
  if (run.search->Done()) {
    const double home = std::round(*run.search->Home());
    // Home takes the offset's count; the drive stays where it is.
    const double count = homingSettings_.HomeCount();
    countOffset_ += static_cast<std::int64_t>(count - home);
    position_ += count - home;
    HomeReached(count);
  }
}

void AxisMotion::HomeReached(double home) {
  HomingRun& run = homing_;
  run.search.reset();
  if (homingSettings_.moveToZero != 0 && home != 0.0) {
    const CountPattern pattern{0.0, run.fastSpeed, 0.0, run.shape};
    const auto profile = MotionProfile::ToDistance(std::fabs(home), 0.0, pattern.workSpeed, 0.0, pattern.shape);
    if (profile) {
      run.toZero = true;
      target_ = 0.0;
      Begin(Activity::Homing, *profile, home > 0.0 ? -1 : 1);
      return;
    }
  }
  FinishHoming();
}

void AxisMotion::FinishHoming() {
  EndMove(std::nullopt);
  homingFlags_ = kFlagHomed;
}

}  // namespace sim::motion
