/*
 * Latches axis positions on probe edges, one call of Run per cycle. Run compares the new function
 * word with the one kept from the previous cycle to notice a probe being enabled, then updates
 * that probe's status byte and its stored positions. The edges arrive as optional positions, so an
 * empty one means that nothing happened in the cycle.
 */
#include "slaves/TouchProbes.h"

#include <cmath>

namespace sim {

namespace {

constexpr unsigned kEnable = 0x01;
constexpr unsigned kContinuous = 0x02;
constexpr unsigned kSourceMask = 0x0C;
constexpr unsigned kSourceIndex = 0x04;
constexpr unsigned kPositiveEdge = 0x10;
constexpr unsigned kNegativeEdge = 0x20;

constexpr unsigned kStatusEnabled = 0x1;
constexpr unsigned kStatusPositive = 0x2;
constexpr unsigned kStatusNegative = 0x4;

}  // namespace

// Any source value other than the index pulse counts as the input, matching the choice made in
// Run.
bool TouchProbes::ReadsInput(std::uint16_t function, int probe) {
  const unsigned control = (function >> (8u * static_cast<unsigned>(probe))) & 0xFFu;
  return (control & kEnable) != 0 && (control & kSourceMask) != kSourceIndex;
}

void TouchProbes::Run(std::uint16_t function, const Signals& signals) {
  if ((function | function_ | status_) == 0) return;  // off and staying off: nothing to keep
  for (int probe = 0; probe < kProbes; ++probe) {
    const unsigned shift = 8u * static_cast<unsigned>(probe);
    const unsigned control = (function >> shift) & 0xFFu;
    const unsigned before = (function_ >> shift) & 0xFFu;
    unsigned status = (status_ >> shift) & 0xFFu;
    if ((control & kEnable) == 0) {
      // Only the status is cleared; the latched positions stay readable until a new edge
      // overwrites them.
      status = 0;
    } else {
      if ((before & kEnable) == 0) status = 0;  // enabled now: nothing stored yet
      status |= kStatusEnabled;
      std::optional<double> rising;
      std::optional<double> falling;
      if ((control & kSourceMask) == kSourceIndex) {
        rising = signals.index;  // a pulse: one edge
      } else {
        rising = signals.inputs[static_cast<std::size_t>(probe)].rising;
        falling = signals.inputs[static_cast<std::size_t>(probe)].falling;
      }
      const bool continuous = (control & kContinuous) != 0;
      // Without continuous mode, a stored bit blocks further edges of its direction until the
      // probe is disabled and enabled again. Positions are rounded to whole counts.
      const auto latch = [&](const std::optional<double>& edge, unsigned enable, unsigned stored, int slot) {
        if (!edge || (control & enable) == 0 || (!continuous && (status & stored) != 0)) return;
        latched_[static_cast<std::size_t>(probe * 2 + slot)] = static_cast<std::int32_t>(std::llround(*edge));
        status |= stored;
      };
      latch(rising, kPositiveEdge, kStatusPositive, 0);
      latch(falling, kNegativeEdge, kStatusNegative, 1);
    }
    // Replaces this probe's byte alone; for probe 1 the shift is 8, so the low byte survives.
    status_ = static_cast<std::uint16_t>((status_ & ~(0xFFu << shift)) | (status << shift));
  }
  // Kept only after the loop, as both probes need the previous word.
  function_ = function;
}

}  // namespace sim
