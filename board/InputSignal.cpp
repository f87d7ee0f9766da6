/*
 * Computes what a simulated input reads at a given cycle and tells which signal settings are not
 * allowed. SignalValue keeps no state, so cycles may be asked for in any order.
 */
#include "InputSignal.h"

#include <cmath>
#include <numbers>

namespace sim {

double SignalValue(const InputSignal& signal, std::uint64_t cycle) {
  using Shape = InputSignal::Shape;
  // Keeps the modulo and the divisions below defined for a period of 0.
  const std::uint64_t period = signal.period == 0 ? 1 : signal.period;
  const std::uint64_t phase = cycle % period;
  switch (signal.shape) {
    case Shape::Constant:
      return signal.value;
    case Shape::SquareWave:
      // An odd period gives the extra cycle to the high half: with 5, phases 0 to 2 read 1 and 3
      // to 4 read 0.
      return phase < (period + 1) / 2 ? 1.0 : 0.0;
    case Shape::Pulses:
      // A count of 0 repeats forever; count 3 with period 10 reads 0 from cycle 30 on.
      if (signal.count != 0 && cycle / period >= signal.count) return 0.0;
      return phase < signal.width ? 1.0 : 0.0;
    case Shape::Sine:
      return signal.value +
             signal.amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(phase) / static_cast<double>(period));
    case Shape::Ramp:
      // The end value is never reached: 0 to 10 over 4 cycles gives 0, 2.5, 5, 7.5, then 0 again.
      return signal.from + (signal.to - signal.from) * static_cast<double>(phase) / static_cast<double>(period);
  }
  return 0.0;
}

std::optional<std::string> CheckInputSignal(const InputSignal& signal) {
  using Shape = InputSignal::Shape;
  const bool analogShape = signal.shape == Shape::Sine || signal.shape == Shape::Ramp;
  const bool digitalShape = signal.shape == Shape::SquareWave || signal.shape == Shape::Pulses;
  if (signal.analog && digitalShape) return std::string("square waves and pulse trains are for digital inputs");
  if (!signal.analog && analogShape) return std::string("sines and ramps are for analog inputs");
  if (!signal.analog && signal.shape == Shape::Constant && signal.value != 0.0 && signal.value != 1.0) {
    return std::string("a digital input reads 0 or 1");
  }
  if (signal.shape == Shape::Constant) return std::nullopt;
  const std::uint32_t shortest = signal.shape == Shape::SquareWave || signal.shape == Shape::Pulses ? 2 : 1;
  if (signal.period < shortest || signal.period > kMaxSignalPeriod) {
    return "a period of " + std::to_string(signal.period) + " cycles is outside " + std::to_string(shortest) +
           " to " + std::to_string(kMaxSignalPeriod);
  }
  // The width stays below the period so that each pulse is followed by a low cycle.
  if (signal.shape == Shape::Pulses && (signal.width < 1 || signal.width >= signal.period)) {
    return "a pulse is 1 to " + std::to_string(signal.period - 1) + " cycles wide, not " + std::to_string(signal.width);
  }
  for (const double value : {signal.value, signal.amplitude, signal.from, signal.to}) {
    if (!std::isfinite(value)) return std::string("a signal's values are finite numbers");
  }
  return std::nullopt;
}

}  // namespace sim
