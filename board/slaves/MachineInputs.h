#pragma once
// The machine around one motor of a simulated drive, as a test sets it up:
// a home switch (a cam that reads active over a range of motor positions),
// the encoder's index pulse (once per revolution, at fixed positions) and
// the two touch-probe inputs (each active over a range of positions, as a
// sensor the machine moves past). Positions are the motor's own counts,
// which homing never shifts. The drive asks, cycle by cycle, what the motor
// passed on its way from one position to the next; an edge lies exactly at
// the boundary the motor crossed.

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

class MachineInputs {
 public:
  // Active for from <= position <= to.
  struct Range {
    std::int32_t from = 0;
    std::int32_t to = 0;
  };
  static constexpr int kProbes = 2;

  // Nothing removes the input. A range whose ends are swapped is taken the right way round.
  void PlaceHomeSwitch(std::optional<Range> range) { homeSwitch_ = Ordered(range); }
  void PlaceProbeInput(int probe, std::optional<Range> range);
  // Pulses at first + k x pitch for every whole k; a pitch of 0 or less: at `first` only.
  void PlaceIndexPulses(std::int32_t first, std::int32_t pitch);
  void RemoveIndexPulses() { index_.reset(); }

  bool HomeSwitch(double position) const { return Inside(homeSwitch_, position); }
  bool ProbeInput(int probe, double position) const;

  // What an input did while the motor went from `from` to `to`: where it
  // became active and where it stopped being active (both may happen in
  // one cycle when the range is short).
  struct Edges {
    std::optional<double> rising;
    std::optional<double> falling;
  };
  Edges HomeSwitchEdges(double from, double to) const { return EdgesOf(homeSwitch_, from, to); }
  Edges ProbeEdges(int probe, double from, double to) const;
  // The first index pulse the motor passed going from `from` to `to` (one
  // it stands on at `from` does not count).
  std::optional<double> IndexPassed(double from, double to) const;

 private:
  struct Pulses {
    std::int32_t first;
    std::int32_t pitch;
  };
  static std::optional<Range> Ordered(std::optional<Range> range);
  static bool Inside(const std::optional<Range>& range, double position) {
    return range && position >= range->from && position <= range->to;
  }
  static Edges EdgesOf(const std::optional<Range>& range, double from, double to);

  std::optional<Range> homeSwitch_;
  std::array<std::optional<Range>, kProbes> probes_{};
  std::optional<Pulses> index_;
};

}  // namespace sim
