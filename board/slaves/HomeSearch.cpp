/*
 * Runs homing as a state machine that Observe alone moves on, at most one step per call, while Now
 * turns the current step and direction into a demand without changing anything. The constructor
 * picks the first step from the signal and from whether the axis already stands on the switch. A
 * runner carries out Now, feeds Observe each cycle, and asks Now again when Observe returns true.
 */
#include "slaves/HomeSearch.h"

namespace sim {

HomeSearch::HomeSearch(HomeMethod method, bool switchActive, double position)
    : method_(method), direction_(method.direction >= 0 ? 1 : -1) {
  // Stored as exactly +1 or -1 (0 counts as +1), since later steps turn round by negating it.
  method_.direction = direction_;
  switch (method_.signal) {
    case HomeSignal::Switch:
    case HomeSignal::SwitchThenIndex:
      if (switchActive) {
        step_ = Step::Leave;
        // Leaving against the search direction finds the same edge as running in and backing out.
        direction_ = -method_.direction;
      } else {
        step_ = Step::Seek;
      }
      break;
    case HomeSignal::Index:
      step_ = Step::FindIndex;
      break;
    case HomeSignal::Here:
      home_ = position;
      step_ = Step::Done;
      break;
  }
}

HomeSearch::Demand HomeSearch::Now() const {
  using Kind = Demand::Kind;
  switch (step_) {
    case Step::Seek:
    case Step::SeekBack:
      return {Kind::RunFast, direction_, 0.0};
    case Step::Leave:
    case Step::FindIndex:
      return {Kind::RunSlow, direction_, 0.0};
    case Step::BrakeAtLimit:
    case Step::Brake:
    case Step::BrakeOnHome:
      return {Kind::Stop, direction_, 0.0};
    case Step::Return:
      // Only Found leads towards Return, so home_ is set here.
      return {Kind::GoTo, direction_, home_.value_or(0.0)};
    case Step::Done:
    case Step::Failed:
      break;
  }
  return {Kind::Hold, direction_, home_.value_or(0.0)};
}

void HomeSearch::SwitchLeft(double where) {
  if (method_.signal == HomeSignal::SwitchThenIndex) {
    step_ = Step::FindIndex;  // on in the same direction
  } else {
    Found(where);
  }
}

bool HomeSearch::Observe(const Observation& seen) {
  const Step before = step_;
  switch (step_) {
    case Step::Seek:
      // A fast run can cross a short cam within one cycle; then only switchFell shows it.
      if (seen.switchActive || seen.switchFell) {
        step_ = Step::Brake;
      } else if (seen.limitAhead) {
        step_ = Step::BrakeAtLimit;
      }
      break;
    case Step::BrakeAtLimit:
      if (seen.standing) {
        step_ = Step::SeekBack;
        direction_ = -method_.direction;
      }
      break;
    case Step::SeekBack:
      // Already running the way the switch is left: through it slowly.
      if (seen.switchFell) {
        SwitchLeft(*seen.switchFell);
      } else if (seen.switchActive) {
        step_ = Step::Leave;
      } else if (seen.limitAhead) {
        step_ = Step::Failed;
      }
      break;
    case Step::Brake:
      if (seen.standing) {
        step_ = Step::Leave;
        direction_ = -method_.direction;
      }
      break;
    case Step::Leave:
      if (seen.switchFell) {
        SwitchLeft(*seen.switchFell);
      } else if (seen.limitAhead) {
        step_ = Step::Failed;
      }
      break;
    case Step::FindIndex:
      // Tested before the limit, so a pulse passed in the same cycle as the limit still gives
      // home.
      if (seen.indexPassed) {
        Found(*seen.indexPassed);
      } else if (seen.limitAhead) {
        step_ = Step::Failed;
      }
      break;
    case Step::BrakeOnHome:
      if (seen.standing) step_ = Step::Return;
      break;
    case Step::Return:
      if (seen.arrived) step_ = Step::Done;
      break;
    case Step::Done:
    case Step::Failed:
      break;
  }
  return step_ != before;
}

}  // namespace sim
