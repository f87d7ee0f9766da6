/*
 * Moves a homing motor one cycle at a time on behalf of a HomeSearch. Start checks the settings
 * and creates the search; each Advance asks it what to do, ramps the velocity, moves the position,
 * and reports what the machine showed along the way. The search works in drive coordinates and the
 * machine in its own, which differ by `shift`.
 */
#include "slaves/DriveHoming.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

std::optional<HomeMethod> DriveHoming::MethodOf(std::int8_t method) {
  switch (method) {
    case 3:
    case 4:
      return HomeMethod{HomeSignal::SwitchThenIndex, 1};
    case 5:
    case 6:
      return HomeMethod{HomeSignal::SwitchThenIndex, -1};
    case 19:
    case 20:
      return HomeMethod{HomeSignal::Switch, 1};
    case 21:
    case 22:
      return HomeMethod{HomeSignal::Switch, -1};
    case 33:
      return HomeMethod{HomeSignal::Index, -1};
    case 34:
      return HomeMethod{HomeSignal::Index, 1};
    case 35:
    case 37:
      return HomeMethod{HomeSignal::Here, 1};
    default:
      return std::nullopt;
  }
}

std::optional<DriveHoming> DriveHoming::Start(const Settings& settings, const MachineInputs& machine, double position,
                                              double shift) {
  const auto method = MethodOf(settings.method);
  if (!method) return std::nullopt;
  const bool needsSwitchSpeed = method->signal == HomeSignal::Switch || method->signal == HomeSignal::SwitchThenIndex;
  // Every moving search needs the zero speed, the switch searches also the switch speed. The
  // negated comparisons reject NaN as well as zero and negative speeds.
  if (method->signal != HomeSignal::Here && (!(settings.zeroSpeed > 0.0) || (needsSwitchSpeed && !(settings.switchSpeed > 0.0)))) {
    return std::nullopt;
  }
  return DriveHoming(settings, HomeSearch(*method, machine.HomeSwitch(position - shift), position));
}

// Changes the velocity by at most one cycle's acceleration: at 1000 counts/s^2 and 1 ms, the step
// is 1 count/s. Without an acceleration the step is infinite and the target is reached at once.
double DriveHoming::Ramp(double target, double period) const {
  const double step = settings_.acceleration > 0.0 ? settings_.acceleration * period
                                                : std::numeric_limits<double>::infinity();
  return velocity_ + std::clamp(target - velocity_, -step, step);
}

double DriveHoming::Advance(double position, double period, const MachineInputs& machine, double shift) {
  using Kind = HomeSearch::Demand::Kind;
  const HomeSearch::Demand demand = search_.Now();
  HomeSearch::Observation seen;
  double next = position;
  switch (demand.kind) {
    case Kind::RunFast:
      velocity_ = Ramp(demand.direction * settings_.switchSpeed, period);
      break;
    case Kind::RunSlow:
      velocity_ = Ramp(demand.direction * settings_.zeroSpeed, period);
      break;
    case Kind::Stop:
      velocity_ = Ramp(0.0, period);
      // The exact comparison works because the last step of the ramp subtracts the velocity from
      // itself.
      seen.standing = velocity_ == 0.0;
      break;
    case Kind::GoTo: {
      const double remaining = demand.target - position;
      // The rest fits into one cycle at zero speed, so land exactly on the target instead of
      // passing it.
      if (std::fabs(remaining) <= settings_.zeroSpeed * period) {
        velocity_ = 0.0;
        next = demand.target;
        seen.arrived = true;
      } else {
        double speed = settings_.zeroSpeed;
        // The highest speed that can still be braked to rest in the remaining distance: 5 counts
        // at 1000 counts/s^2 allow 100 counts/s.
        if (settings_.acceleration > 0.0) speed = std::min(speed, std::sqrt(2.0 * settings_.acceleration * std::fabs(remaining)));
        velocity_ = Ramp(remaining > 0.0 ? speed : -speed, period);
      }
      break;
    }
    case Kind::Hold:
      velocity_ = 0.0;
      break;
  }
  // On arrival `next` already holds the target; the velocity of 0 would put it back at `position`.
  if (!seen.arrived) next = position + velocity_ * period;
  const MachineInputs::Edges edges = machine.HomeSwitchEdges(position - shift, next - shift);
  seen.switchActive = machine.HomeSwitch(next - shift);
  seen.limitAhead = machine.LimitAhead(next - shift, demand.direction);
  if (edges.falling) seen.switchFell = *edges.falling + shift;
  if (const auto index = machine.IndexPassed(position - shift, next - shift)) seen.indexPassed = *index + shift;
  // Reported last, so the search's next demand takes this cycle's whole move into account.
  search_.Observe(seen);
  return next;
}

}  // namespace sim
