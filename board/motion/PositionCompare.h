#pragma once
// The position compare outputs of one axis as the board keeps them: a
// one-shot compare against one position and a continuous compare walking a
// table of positions. Each drives its own output point with a pulse when its
// condition is met, counts the outputs it fired and keeps the axis's
// position at the last one; the output can also be forced on or off, or
// pulsed by hand (neither counts).
//
// A condition names the count it watches (0 command, 1 feedback), a method
// and a position in user units. Methods 0-2 fire when the count crosses the
// position between two cycles (0 downwards, 1 upwards, 2 either way); 3-6
// fire when the count comes to lie below, above, at or below, at or above
// it (a level that already holds when the compare is armed fires at once).
// The continuous compare tests the entry at its active index; when that
// entry fires the index moves on, and the next entries are tested against
// the same two positions, so a cycle that passes several positions fires
// them all. Past the table's end it rests.
//
// On a ring axis (RingCounter.h) the counts wrap: positions are taken
// within the ring, and a count passing the ring's end is a move across
// it, not a jump back over every position.
//
// This class decides the output's logical level; the firmware writes it to
// the output point (inverted when the channel's logic asks for it).
// Not thread-safe: the network's engine guards it.

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim::motion {

struct CompareCondition {
  std::uint8_t counter = 0;  // 0 command count, 1 feedback count
  std::uint8_t method = 0;   // 0-6
  double position = 0.0;     // user units
};

struct CompareChannel {
  std::uint32_t logBitAddr = 0;  // the output point
  std::uint16_t logic = 0;       // 0 the output is on while set, else inverted
  std::uint16_t onTime = 0;      // pulse length in milliseconds; 0 one cycle
};

// Whether `method` fires for a count moving from `previous` (none: the
// first sample since the compare was armed) to `current`, against `reference`.
bool CompareFires(std::uint8_t method, std::optional<double> previous, double current, double reference);

// The output, the result and the enable one compare has.
// Cycles a pulse of `onTimeMs` milliseconds lasts at `period` seconds a cycle: at least one.
inline std::uint32_t PulseCycles(std::uint16_t onTimeMs, double period) {
  if (!(period > 0.0)) return 1;
  const double cycles = std::ceil(onTimeMs / 1000.0 / period - 1e-9);
  return cycles < 1.0 ? 1u : static_cast<std::uint32_t>(cycles);
}

class CompareOutput {
 public:
  bool Enabled() const { return enabled_; }
  // Enabling arms the compare: its first sample has no previous position.
  void SetEnabled(bool on);
  void SetChannel(const CompareChannel& channel) { channel_ = channel; }
  const CompareChannel& Channel() const { return channel_; }

  // A compare fired at `position` (user units): counted, and a pulse starts.
  void Fire(double position, std::uint32_t pulseCycles);
  // A pulse fired by hand: not counted.
  void Pulse(std::uint32_t pulseCycles);
  // The output forced on or off; a running pulse ends.
  void Force(bool on);
  bool On() const { return on_; }
  // One cycle passes: a pulse that has run its length ends.
  void Tick();

  std::int32_t Count() const { return count_; }
  double LastPosition() const { return lastPosition_; }
  void ClearResult();

  // Whether the next test has no previous position (armed since the last cycle).
  bool TakeArmed();
  void Arm() { armed_ = true; }

  // The level last driven onto the output point and the point; the firmware keeps them.
  std::optional<bool> written;
  std::uint32_t writtenTo = 0;

 private:
  bool enabled_ = false;
  bool armed_ = true;
  CompareChannel channel_;
  bool on_ = false;
  std::uint32_t pulseLeft_ = 0;  // cycles; 0 while forced or off
  std::int32_t count_ = 0;
  double lastPosition_ = 0.0;
};

class PositionCompare {
 public:
  static constexpr std::int32_t kMaxTableSize = 32767;

  CompareOutput& OneShot() { return oneShot_; }
  const CompareOutput& OneShot() const { return oneShot_; }
  CompareOutput& Continuous() { return continuous_; }
  const CompareOutput& Continuous() const { return continuous_; }

  // --- One-shot condition. False for a counter or method out of range.
  bool SetCondition(const CompareCondition& condition);
  const CompareCondition& Condition() const { return condition_; }

  // --- Continuous table. Sizing keeps the entries that remain and starts
  // the walk over at entry 0; false for a size out of 0-kMaxTableSize.
  bool SetTableSize(std::int32_t size);
  std::int32_t TableSize() const { return static_cast<std::int32_t>(table_.size()); }
  bool SetEntry(std::int32_t index, const CompareCondition& entry);
  std::optional<CompareCondition> Entry(std::int32_t index) const;
  // 0 to the table size (the end); false beyond.
  bool SetActiveIndex(std::int32_t index);
  std::int32_t ActiveIndex() const { return active_; }

  // Whether either output compares in this cycle. One that does not needs
  // no counts: the last ones serve only the next test of an output that
  // compared in the cycle before, and an output enabled anew starts over
  // (armed).
  bool Comparing() const { return oneShot_.Enabled() || continuous_.Enabled(); }
  // A cycle in which neither output compares: running pulses go on.
  void Idle() {
    oneShot_.Tick();
    continuous_.Tick();
  }

  // One cycle: the counts the axis shows now (counts), its unit distance
  // (counts per user unit), its ring's length in counts (0: no ring) and
  // the pulse length of each output in cycles for its channel's on-time
  // (`pulseCycles(onTime)`). Allocates nothing.
  template <class PulseCycles>
  void Run(double commandCount, double feedbackCount, double unitDistance, double ringCounts,
           PulseCycles pulseCycles) {
    Idle();
    const double counts[2] = {commandCount, feedbackCount};
    ring_ = std::isfinite(ringCounts) && ringCounts > 0.0 ? ringCounts : 0.0;
    if (unitDistance != 0.0 && std::isfinite(unitDistance)) {  // no positions without units
      // The pulse length only matters to an output that may fire.
      if (oneShot_.Enabled()) RunOneShot(counts, unitDistance, pulseCycles(oneShot_.Channel().onTime));
      if (continuous_.Enabled()) RunContinuous(counts, unitDistance, pulseCycles(continuous_.Channel().onTime));
    }
    previous_[0] = commandCount;
    previous_[1] = feedbackCount;
  }

  static bool ValidCondition(const CompareCondition& condition) {
    return condition.counter < 2 && condition.method < 7;
  }

 private:
  void RunOneShot(const double (&counts)[2], double unitDistance, std::uint32_t pulseCycles);
  void RunContinuous(const double (&counts)[2], double unitDistance, std::uint32_t pulseCycles);
  // CompareFires for `counter`'s count, taking the ring into account.
  bool Fires(const CompareCondition& condition, bool armed, const double (&counts)[2], double unitDistance) const;

  CompareOutput oneShot_;
  CompareOutput continuous_;
  CompareCondition condition_;
  std::vector<CompareCondition> table_;
  std::int32_t active_ = 0;
  std::optional<double> previous_[2];
  double ring_ = 0.0;
};

}  // namespace sim::motion
