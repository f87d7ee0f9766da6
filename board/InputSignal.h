#pragma once
// What an input channel of a simulated I/O module reads cycle by cycle, as
// a board description gives it: a digital input constant, a square wave or
// a train of pulses; an analog input constant, a sine or a ramp, in the
// module's own units (volts for the default range).
//
// Cycles count from the module's first cycle. A square wave of period P is
// high for its first P/2 cycles (rounded up) and low for the rest; a pulse
// train is high for `width` cycles at the start of every period, `count`
// times (0: without end), then low. A sine is offset + amplitude x
// sin(2 pi cycle / period); a ramp runs from `from` to `to` over a period
// and starts again.

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

struct InputSignal {
  enum class Shape : std::uint8_t { Constant, SquareWave, Pulses, Sine, Ramp };
  int channel = 0;
  bool analog = false;
  Shape shape = Shape::Constant;
  double value = 0.0;      // Constant: the level (0 or 1) or the analog value; Sine: the offset
  double amplitude = 0.0;  // Sine
  double from = 0.0;       // Ramp
  double to = 0.0;         // Ramp
  std::uint32_t period = 0;  // cycles: square wave, pulses, sine, ramp
  std::uint32_t width = 0;   // Pulses: cycles high per period
  std::uint32_t count = 0;   // Pulses: how many; 0: without end
  friend bool operator==(const InputSignal&, const InputSignal&) = default;
};

// Longest period of a signal, in cycles.
inline constexpr std::uint32_t kMaxSignalPeriod = 100'000'000;

// What the signal reads in `cycle`: 0 or 1 for a digital one.
double SignalValue(const InputSignal& signal, std::uint64_t cycle);

// What is wrong with a signal (channel ranges aside), or nothing.
std::optional<std::string> CheckInputSignal(const InputSignal& signal);

}  // namespace sim
