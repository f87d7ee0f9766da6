#pragma once
// The machine around one motor of a simulated drive, as its description or
// a test places it: a home switch (a cam that reads active over a range of
// motor positions, wired active-high or active-low), the two limit switches
// (active at and beyond their positions), the encoder's index pulse (at
// fixed positions) and the two touch-probe inputs (each switching at the
// edges placed for it, as a sensor the machine moves past). Positions are
// the motor's own counts, which homing never shifts. The drive asks, cycle
// by cycle, what the motor passed on its way from one position to the next;
// an edge lies exactly at the boundary the motor crossed.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "MachineDescription.h"

namespace sim {

class MachineInputs {
 public:
  // Active for from <= position <= to.
  struct Range {
    std::int32_t from = 0;
    std::int32_t to = 0;
  };
  static constexpr int kProbes = kMachineProbes;

  // Nothing placed: no switch, no index pulse, no probe input.
  MachineInputs() = default;
  // The machine of a description that CheckAxisMachine accepts.
  explicit MachineInputs(const AxisMachine& machine);

  // Nothing removes the input. A range whose ends are swapped is taken the right way round.
  void PlaceHomeSwitch(std::optional<Range> range);
  void SetHomeSwitchActiveLow(bool activeLow) {
    homeActiveLow_ = activeLow;
    Placed();
  }
  void PlaceProbeInput(int probe, std::optional<Range> range);
  // Edges in position order, rising and falling taking turns; false (and
  // nothing changed) for any others or a probe that does not exist.
  bool PlaceProbeEdges(int probe, std::span<const InputEdge> edges);
  // Nothing: no such switch.
  void PlaceLimitSwitches(std::optional<std::int32_t> negative, std::optional<std::int32_t> positive);
  // Pulses at first + k x pitch for every whole k; a pitch of 0 or less: at `first` only.
  void PlaceIndexPulses(std::int32_t first, std::int32_t pitch);
  void RemoveIndexPulses() { index_.reset(); }

  // Every switch's and probe input's level with the motor at `position`.
  // A drive reads its inputs several times a cycle where its motor stands,
  // and a motor moves for many cycles between two edges: the levels are
  // worked out for a position along with the span between the edges around
  // it, and hold anywhere inside that span (placing an input works them out
  // anew).
  struct Levels {
    bool homeSwitch = false;       // on the cam
    bool homeSwitchInput = false;  // the level the drive's home-switch input reads, as wired
    bool negativeLimit = false;
    bool positiveLimit = false;
    std::array<bool, kProbes> probes{};
  };
  const Levels& LevelsAt(double position) const {
    return levelsAt_ == position || InSpan(position) ? levels_ : WorkOutLevels(position);
  }

  // Whether the motor is on the home switch's cam.
  bool HomeSwitch(double position) const { return LevelsAt(position).homeSwitch; }
  // The level the drive's home-switch input reads there.
  bool HomeSwitchInput(double position) const { return LevelsAt(position).homeSwitchInput; }
  bool NegativeLimit(double position) const { return LevelsAt(position).negativeLimit; }
  bool PositiveLimit(double position) const { return LevelsAt(position).positiveLimit; }
  // The limit switch in `direction` (positive: above 0) reads active.
  bool LimitAhead(double position, int direction) const {
    return direction > 0 ? PositiveLimit(position) : NegativeLimit(position);
  }
  bool ProbeInput(int probe, double position) const;

  // What an input did while the motor went from `from` to `to`: where it
  // first became active and where it first stopped being active (both may
  // happen in one cycle when the motor passes a short range).
  struct Edges {
    std::optional<double> rising;
    std::optional<double> falling;
  };
  Edges HomeSwitchEdges(double from, double to) const {
    return InSpan(from) && InSpan(to) ? Edges{} : homeSwitch_.Crossed(from, to);
  }
  Edges ProbeEdges(int probe, double from, double to) const;
  // The first index pulse the motor passed going from `from` to `to` (one
  // it stands on at `from` does not count).
  std::optional<double> IndexPassed(double from, double to) const;

 private:
  // An input as the edges it switches at, in position order; before the
  // first edge it reads the opposite of what that edge switches to.
  class Track {
   public:
    Track() = default;
    explicit Track(std::vector<InputEdge> edges) : edges_(std::move(edges)) {}
    static Track Of(std::optional<Range> range);
    bool Level(double position) const;
    Edges Crossed(double from, double to) const;
    // Narrows [from, to] to the edges next to `position` (see spanFrom_).
    void NarrowSpan(double position, double& from, double& to) const;

   private:
    std::vector<InputEdge> edges_;
  };
  struct Pulses {
    std::int32_t first;
    std::int32_t pitch;
  };

  void Placed() { levelsAt_.reset(); }
  const Levels& WorkOutLevels(double position) const;
  // Whether `position` lies strictly inside the span around the levels'
  // position that holds no edge of any input.
  bool InSpan(double position) const { return levelsAt_ && spanFrom_ < position && position < spanTo_; }

  Track homeSwitch_;
  bool homeActiveLow_ = false;
  Track negativeLimit_;
  Track positiveLimit_;
  std::array<Track, kProbes> probes_{};
  std::optional<Pulses> index_;
  // The levels at the position last asked about.
  mutable std::optional<double> levelsAt_;
  mutable Levels levels_;
  // The edges next to the levels' position below and above it; both the
  // position itself when an edge lies there.
  mutable double spanFrom_ = 0.0;
  mutable double spanTo_ = 0.0;
};

}  // namespace sim
