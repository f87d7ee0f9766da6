#pragma once
// Vibration suppression of an axis by zero-vibration input shaping: the
// command position the drive receives is the axis's own command convolved
// with a few impulses, so that a machine resonance at the set frequency
// (Hz) and damping ratio is not excited. With K = exp(-damping x pi /
// sqrt(1 - damping^2)) and a half damped period of 1 / (2 x frequency x
// sqrt(1 - damping^2)), order 0 is the two-impulse shaper (1 and K over
// 1 + K, half a period apart); each further order convolves it with itself
// once more (order 1: three impulses 1, 2K, K^2 over (1 + K)^2), which
// keeps the suppression over a wider band of frequencies. The impulses
// sum to 1, so a standing command comes out unchanged, after the shaper's
// length.
//
// The vibration-suppression parameters name the frequency (first), the
// damping ratio (second) and the order (third, 0-3); parameters outside
// these shape nothing.
//
// Configuring allocates the history; shaping does not.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::motion {

struct VibrationSuppression {
  std::uint8_t enable = 0;
  double first = 0.0;   // frequency, Hz
  double second = 0.0;  // damping ratio, 0 to below 1
  std::uint16_t third = 0;  // order

  bool operator==(const VibrationSuppression&) const = default;
};

class InputShaper {
 public:
  static constexpr unsigned kMaxOrder = 3;
  // The longest shaper, in cycles.
  static constexpr std::size_t kMaxCycles = 1u << 16;

  // Impulses for `settings` at a cycle of `period` seconds; off when the
  // suppression is not enabled or its parameters shape nothing.
  void Configure(const VibrationSuppression& settings, double period);
  bool On() const { return count_ > 0; }
  // Whether the impulses are those of `settings` at `period`.
  bool LaidOutFor(const VibrationSuppression& settings, double period) const {
    return settings == settings_ && period == period_;
  }

  // From standstill at `position`: the history holds it throughout.
  void Restart(double position);
  // One cycle: the unshaped command; returns the shaped one.
  double Shape(double position);
  // Whether the output catches up this cycle with a command standing at
  // `position`: it then equals it exactly.
  bool SettlesWith(double position) const {
    return count_ == 0 || (position == history_[newest_] && steady_ + 1 >= length_);
  }

 private:
  struct Impulse {
    double amplitude = 0.0;
    std::size_t cycles = 0;   // whole cycles of delay
    double fraction = 0.0;    // and the part of one more
  };
  double Sample(std::size_t back) const;

  std::array<Impulse, kMaxOrder + 2> impulses_{};
  std::size_t count_ = 0;
  std::size_t length_ = 0;  // cycles to the last impulse, rounded up
  VibrationSuppression settings_;
  double period_ = 0.0;
  std::vector<double> history_;  // ring of the unshaped commands
  std::size_t newest_ = 0;
  std::size_t steady_ = 0;  // cycles the command has stood, as the history shows it
};

}  // namespace sim::motion
