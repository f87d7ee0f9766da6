/*
 * Tests counts against positions once per cycle and turns a hit into a counted pulse. Run first
 * ticks the running pulses, then sends each enabled output through Fires and CompareFires, and
 * stores the counts only after both have been tested. Both outputs therefore judge the same move
 * from previous_ to the current counts. Arming an output hides the previous count from its next
 * test, so an old move cannot fire a new setting.
 */
#include "motion/PositionCompare.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "motion/RingCounter.h"

namespace sim::motion {

namespace {

bool LevelHolds(std::uint8_t method, double count, double reference) {
  switch (method) {
    case 3: return count < reference;
    case 4: return count > reference;
    case 5: return count <= reference;
    case 6: return count >= reference;
    default: return false;
  }
}

}  // namespace

bool CompareFires(std::uint8_t method, std::optional<double> previous, double current, double reference) {
  // The old count must lie strictly beyond the reference while the new one may equal it. Going up,
  // 90 to 100 against 100 fires, and 100 to 110 does not fire again.
  const bool down = previous && *previous > reference && current <= reference;
  const bool up = previous && *previous < reference && current >= reference;
  switch (method) {
    case 0: return down;
    case 1: return up;
    case 2: return down || up;
    case 3:
    case 4:
    case 5:
    case 6:
      // A level fires only when it begins to hold: with method 4 and reference 100, 90 to 110
      // fires but 110 to 120 does not.
      return LevelHolds(method, current, reference) && !(previous && LevelHolds(method, *previous, reference));
    default: return false;
  }
}

void CompareOutput::SetEnabled(bool on) {
  // Enabling an output that is already on does not arm it, so its next test keeps the previous
  // count.
  if (on && !enabled_) armed_ = true;
  enabled_ = on;
}

void CompareOutput::Fire(double position, std::uint32_t pulseCycles) {
  ++count_;
  lastPosition_ = position;
  Pulse(pulseCycles);
}

void CompareOutput::Pulse(std::uint32_t pulseCycles) {
  on_ = true;
  // At least 1, because Tick reads 0 as no pulse and would leave the output on. A new pulse
  // replaces the remaining length and does not add to it.
  pulseLeft_ = std::max<std::uint32_t>(pulseCycles, 1);
}

void CompareOutput::Force(bool on) {
  on_ = on;
  // With no cycles left to count, Tick leaves the forced level alone.
  pulseLeft_ = 0;
}

void CompareOutput::Tick() {
  if (pulseLeft_ == 0) return;
  if (--pulseLeft_ == 0) on_ = false;
}

void CompareOutput::ClearResult() {
  count_ = 0;
  lastPosition_ = 0.0;
}

bool CompareOutput::TakeArmed() { return std::exchange(armed_, false); }

bool PositionCompare::SetCondition(const CompareCondition& condition) {
  if (!ValidCondition(condition) || !std::isfinite(condition.position)) return false;
  condition_ = condition;
  oneShot_.Arm();
  return true;
}

bool PositionCompare::SetTableSize(std::int32_t size) {
  if (size < 0 || size > kMaxTableSize) return false;
  table_.resize(static_cast<std::size_t>(size));
  active_ = 0;
  continuous_.Arm();
  return true;
}

bool PositionCompare::SetEntry(std::int32_t index, const CompareCondition& entry) {
  if (index < 0 || index >= TableSize() || !ValidCondition(entry) || !std::isfinite(entry.position)) return false;
  // This does not arm the compare, so a changed active entry is tested against the last move.
  table_[static_cast<std::size_t>(index)] = entry;
  return true;
}

std::optional<CompareCondition> PositionCompare::Entry(std::int32_t index) const {
  if (index < 0 || index >= TableSize()) return std::nullopt;
  return table_[static_cast<std::size_t>(index)];
}

bool PositionCompare::SetActiveIndex(std::int32_t index) {
  // An index equal to the table size is allowed and means the walk is at rest.
  if (index < 0 || index > TableSize()) return false;
  active_ = index;
  continuous_.Arm();
  return true;
}

bool PositionCompare::Fires(const CompareCondition& condition, bool armed, const double (&counts)[2],
                            double unitDistance) const {
  const double current = counts[condition.counter];
  std::optional<double> previous = armed ? std::nullopt : previous_[condition.counter];
  const double reference = condition.position * unitDistance;
  if (ring_ == 0.0) return CompareFires(condition.method, previous, current, reference);
  if (condition.method > 2 || !previous) return CompareFires(condition.method, previous, current, ring::Wrap(reference, ring_));
  // The count moved the short way round the ring: it passed the position on
  // this turn or across the ring's end.
  previous = current - ring::Step(*previous, current, ring_);
  const double position = ring::Wrap(reference, ring_);
  // On a ring of 360, a move from 350 to 10 is treated as -10 to 10. Position 355 is missed as it
  // stands, but one turn lower it is -5, which lies on that path.
  for (const double turn : {0.0, -ring_, ring_}) {
    if (CompareFires(condition.method, previous, current, position + turn)) return true;
  }
  return false;
}

void PositionCompare::RunOneShot(const double (&counts)[2], double unitDistance, std::uint32_t pulseCycles) {
  if (!oneShot_.Enabled()) return;
  const bool armed = oneShot_.TakeArmed();
  // The result holds the count at the time of the test, which may lie past the condition's
  // position.
  if (Fires(condition_, armed, counts, unitDistance)) oneShot_.Fire(counts[condition_.counter] / unitDistance, pulseCycles);
}

void PositionCompare::RunContinuous(const double (&counts)[2], double unitDistance, std::uint32_t pulseCycles) {
  if (!continuous_.Enabled()) return;
  // The flag is taken once before the loop, so every entry tested in this cycle sees the same
  // previous count or none.
  const bool armed = continuous_.TakeArmed();
  while (active_ < TableSize()) {
    const CompareCondition& entry = table_[static_cast<std::size_t>(active_)];
    // The walk stops at the first entry that does not fire. With upward entries at 100, 200 and
    // 300, a move from 50 to 250 fires two and leaves active_ at the third.
    if (!Fires(entry, armed, counts, unitDistance)) break;
    continuous_.Fire(counts[entry.counter] / unitDistance, pulseCycles);
    ++active_;
  }
}

}  // namespace sim::motion
