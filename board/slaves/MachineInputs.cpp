#include "slaves/MachineInputs.h"

#include <cmath>
#include <utility>

namespace sim {

std::optional<MachineInputs::Range> MachineInputs::Ordered(std::optional<Range> range) {
  if (range && range->from > range->to) std::swap(range->from, range->to);
  return range;
}

void MachineInputs::PlaceProbeInput(int probe, std::optional<Range> range) {
  if (probe >= 0 && probe < kProbes) probes_[static_cast<std::size_t>(probe)] = Ordered(range);
}

void MachineInputs::PlaceIndexPulses(std::int32_t first, std::int32_t pitch) {
  index_ = Pulses{first, pitch > 0 ? pitch : 0};
}

bool MachineInputs::ProbeInput(int probe, double position) const {
  return probe >= 0 && probe < kProbes && Inside(probes_[static_cast<std::size_t>(probe)], position);
}

MachineInputs::Edges MachineInputs::ProbeEdges(int probe, double from, double to) const {
  if (probe < 0 || probe >= kProbes) return {};
  return EdgesOf(probes_[static_cast<std::size_t>(probe)], from, to);
}

MachineInputs::Edges MachineInputs::EdgesOf(const std::optional<Range>& range, double from, double to) {
  Edges edges;
  if (!range || from == to) return edges;
  const double low = range->from;
  const double high = range->to;
  if (to > from) {
    // Entered at its lower end, left past its upper end.
    if (from < low && low <= to) edges.rising = low;
    if (from <= high && high < to) edges.falling = high;
  } else {
    if (to <= high && high < from) edges.rising = high;
    if (to < low && low <= from) edges.falling = low;
  }
  return edges;
}

std::optional<double> MachineInputs::IndexPassed(double from, double to) const {
  if (!index_ || from == to) return std::nullopt;
  const double first = index_->first;
  double pulse = first;
  if (index_->pitch > 0) {
    const double pitch = index_->pitch;
    // The nearest pulse beyond `from` in the direction of travel.
    const double steps = (from - first) / pitch;
    pulse = first + pitch * (to > from ? std::floor(steps) + 1.0 : std::ceil(steps) - 1.0);
  }
  const bool passed = to > from ? (from < pulse && pulse <= to) : (to <= pulse && pulse < from);
  return passed ? std::optional(pulse) : std::nullopt;
}

}  // namespace sim
