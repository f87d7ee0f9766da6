/*
 * Keeps each switch and probe input as a Track of ordered edges and answers two kinds of question:
 * the level at a position, and the edges crossed between two positions. Levels are cached with the
 * edge-free span around their position, and the same span lets edge queries return early; placing
 * an input discards the cache. Index pulses have no level and are calculated directly. The const
 * queries write the cache, so concurrent calls need outside locking.
 */
#include "slaves/MachineInputs.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {

MachineInputs::MachineInputs(const AxisMachine& machine) {
  if (const auto& cam = machine.homeSwitch) {
    PlaceHomeSwitch(Range{cam->position, static_cast<std::int32_t>(std::int64_t{cam->position} + cam->width)});
    // Set without Placed() because no levels have been worked out during construction.
    homeActiveLow_ = cam->activeLow;
  }
  PlaceLimitSwitches(machine.negativeLimit, machine.positiveLimit);
  if (machine.index) PlaceIndexPulses(machine.index->phase, machine.index->spacing);
  for (int probe = 0; probe < kProbes; ++probe) PlaceProbeEdges(probe, machine.probes[static_cast<std::size_t>(probe)]);
}

MachineInputs::Track MachineInputs::Track::Of(std::optional<Range> range) {
  if (!range) return {};
  if (range->from > range->to) std::swap(range->from, range->to);
  return Track({{range->from, true}, {range->to, false}});
}

bool MachineInputs::Track::Level(double position) const {
  // Below the first edge the level is the opposite of what that edge switches to; a negative
  // limit, a single falling edge, thus reads active there.
  bool level = !edges_.empty() && !edges_.front().rising;
  for (const InputEdge& edge : edges_) {
    // Active from a rising edge on; inactive only past a falling one.
    if (edge.rising ? !(edge.position <= position) : !(edge.position < position)) break;
    level = edge.rising;
  }
  return level;
}

// With edges at 100 and 200, position 150 gives the span 100 to 200. Position 100 collapses it to
// 100, and the max and min for further edges cannot widen it again, whichever track they belong
// to.
void MachineInputs::Track::NarrowSpan(double position, double& from, double& to) const {
  for (const InputEdge& edge : edges_) {
    const double at = edge.position;
    if (at < position) {
      from = std::max(from, at);
    } else if (at > position) {
      to = std::min(to, at);
    } else {
      from = position;  // an edge lies here: the span holds no other position
      to = position;
    }
  }
}

// The half-open comparisons agree with Level, so consecutive moves report a crossing once. For a
// range of 100 to 200, going 90 to 100 reports rising at 100 and 100 to 110 nothing; 190 to 200
// reports nothing and 200 to 201 falling at 200. Going down, 210 to 200 reports rising at 200, and
// 100 to 99 falling at 100.
MachineInputs::Edges MachineInputs::Track::Crossed(double from, double to) const {
  Edges edges;
  if (from == to) return edges;
  const auto take = [&edges](bool rising, double at) {
    std::optional<double>& slot = rising ? edges.rising : edges.falling;
    // Only the first edge of each kind is kept, so the edges must be walked in the order of
    // travel.
    if (!slot) slot = at;
  };
  if (to > from) {
    for (const InputEdge& edge : edges_) {
      const double at = edge.position;
      if (edge.rising ? (from < at && at <= to) : (from <= at && at < to)) take(edge.rising, at);
    }
  } else {
    // Travelling down, every edge switches the other way.
    for (auto edge = edges_.rbegin(); edge != edges_.rend(); ++edge) {
      const double at = edge->position;
      if (edge->rising ? (to < at && at <= from) : (to <= at && at < from)) take(!edge->rising, at);
    }
  }
  return edges;
}

void MachineInputs::PlaceHomeSwitch(std::optional<Range> range) {
  homeSwitch_ = Track::Of(range);
  Placed();
}

void MachineInputs::PlaceProbeInput(int probe, std::optional<Range> range) {
  if (probe >= 0 && probe < kProbes) probes_[static_cast<std::size_t>(probe)] = Track::Of(range);
  Placed();
}

bool MachineInputs::PlaceProbeEdges(int probe, std::span<const InputEdge> edges) {
  if (probe < 0 || probe >= kProbes || CheckInputEdges(edges)) return false;
  probes_[static_cast<std::size_t>(probe)] = Track({edges.begin(), edges.end()});
  Placed();
  return true;
}

void MachineInputs::PlaceLimitSwitches(std::optional<std::int32_t> negative, std::optional<std::int32_t> positive) {
  // One edge is enough for a limit: the negative one is active at and below its position, the
  // positive one at and above.
  negativeLimit_ = negative ? Track({{*negative, false}}) : Track();
  positiveLimit_ = positive ? Track({{*positive, true}}) : Track();
  Placed();
}

void MachineInputs::PlaceIndexPulses(std::int32_t first, std::int32_t pitch) {
  // No level depends on the pulses, so the cached levels stay valid.
  index_ = Pulses{first, pitch > 0 ? pitch : 0};
}

const MachineInputs::Levels& MachineInputs::WorkOutLevels(double position) const {
  // A position that is no number equals none: it is worked out each time.
  levels_.homeSwitch = homeSwitch_.Level(position);
  levels_.homeSwitchInput = levels_.homeSwitch != homeActiveLow_;
  levels_.negativeLimit = negativeLimit_.Level(position);
  levels_.positiveLimit = positiveLimit_.Level(position);
  for (std::size_t probe = 0; probe < probes_.size(); ++probe) levels_.probes[probe] = probes_[probe].Level(position);
  levelsAt_ = position;
  // Starts unbounded; with no edge placed, one calculation serves all finite positions.
  spanFrom_ = -HUGE_VAL;
  spanTo_ = HUGE_VAL;
  homeSwitch_.NarrowSpan(position, spanFrom_, spanTo_);
  negativeLimit_.NarrowSpan(position, spanFrom_, spanTo_);
  positiveLimit_.NarrowSpan(position, spanFrom_, spanTo_);
  for (const Track& probe : probes_) probe.NarrowSpan(position, spanFrom_, spanTo_);
  if (std::isnan(position)) spanFrom_ = spanTo_ = 0.0;  // no span: worked out each time
  // The reference is to the cache, which the next query elsewhere overwrites; copy it to compare
  // two positions.
  return levels_;
}

bool MachineInputs::ProbeInput(int probe, double position) const {
  return probe >= 0 && probe < kProbes && LevelsAt(position).probes[static_cast<std::size_t>(probe)];
}

MachineInputs::Edges MachineInputs::ProbeEdges(int probe, double from, double to) const {
  // Both ends inside one edge-free span means that no input switched between them.
  if (probe < 0 || probe >= kProbes || (InSpan(from) && InSpan(to))) return {};
  return probes_[static_cast<std::size_t>(probe)].Crossed(from, to);
}

std::optional<double> MachineInputs::IndexPassed(double from, double to) const {
  if (!index_ || from == to) return std::nullopt;
  const double first = index_->first;
  double pulse = first;
  if (index_->pitch > 0) {
    const double pitch = index_->pitch;
    // The nearest pulse beyond `from` in the direction of travel.
    const double steps = (from - first) / pitch;
    // The added or subtracted 1 skips a pulse stood on at the start. With first 10 and pitch 100,
    // going up from 110 gives 210, going down gives 10.
    pulse = first + pitch * (to > from ? std::floor(steps) + 1.0 : std::ceil(steps) - 1.0);
  }
  const bool passed = to > from ? (from < pulse && pulse <= to) : (to <= pulse && pulse < from);
  return passed ? std::optional(pulse) : std::nullopt;
}

}  // namespace sim
