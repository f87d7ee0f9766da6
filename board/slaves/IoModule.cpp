/*
 * Packs and unpacks channel values as bit fields in byte spans that the caller passes in; the
 * module itself keeps only its format, signals, scripts and cycle count. RawOf and ValueOf convert
 * between units and raw field values. Run is the step per cycle: it writes the signals first and
 * the scripts after them, and whatever it does not write stays as it was in the caller's bytes.
 */
#include "slaves/IoModule.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {

namespace {

// Writes the low `bits` bits of `value` from bit `position` of `bytes`.
void PutField(std::span<std::uint8_t> bytes, unsigned position, unsigned bits, std::uint32_t value) {
  // Lowest bit first: 12-bit channel 1 starts at bit 12, so it fills the high half of byte 1 and
  // then all of byte 2. Bits outside the field keep their values, and bits past the end of the
  // span are dropped.
  for (unsigned k = 0; k < bits; ++k) {
    const unsigned at = position + k;
    if (at / 8 >= bytes.size()) return;
    const auto mask = static_cast<std::uint8_t>(1u << (at % 8));
    std::uint8_t& byte = bytes[at / 8];
    byte = ((value >> k) & 1u) != 0 ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
  }
}

// The counterpart of PutField; bits past the end of the span read as 0.
std::uint32_t GetField(std::span<const std::uint8_t> bytes, unsigned position, unsigned bits) {
  std::uint32_t value = 0;
  for (unsigned k = 0; k < bits; ++k) {
    const unsigned at = position + k;
    if (at / 8 < bytes.size() && ((bytes[at / 8] >> (at % 8)) & 1u) != 0) value |= 1u << k;
  }
  return value;
}

// The raw values of an analog field and the steps its range spans, as the
// channel maps of the network's saved configuration scale it: a signed
// field from its lowest raw value (the range's low end) to its highest (the
// high end), 2^n - 1 steps; an unsigned field from 0 (the low end) in 2^n
// steps, so that its highest raw value lies one step below the high end.
struct FieldRange {
  double lowest;
  double highest;
  double steps;
};

FieldRange FieldRangeOf(const IoChannels& channels, const AnalogFormat& format) {
  const int bits = channels.analogBits != 0 ? channels.analogBits : format.bits;
  const double values = std::ldexp(1.0, bits);
  // For 12 bits, signed gives -2048 to 2047 in 4095 steps, unsigned 0 to 4095 in 4096 steps.
  if (format.isSigned) return {-values / 2.0, values / 2.0 - 1.0, values - 1.0};
  return {0.0, values - 1.0, values};
}

}  // namespace

IoModule::IoModule(const SlaveDescription& description)
    : channels_(IoChannelsOf(description)),
      format_(description.analog),
      signals_(description.signals),
      analogScripts_(static_cast<std::size_t>(channels_.analogInputs)) {}

void IoModule::PutDigitalInputs(std::span<std::uint8_t> inputs, std::uint32_t bits) const {
  PutField(inputs, 0, static_cast<unsigned>(channels_.digitalInputs), bits);
}

bool IoModule::PutAnalogInput(std::span<std::uint8_t> inputs, int channel, std::int32_t raw) const {
  if (channel < 0 || channel >= channels_.analogInputs) return false;
  const auto bits = static_cast<unsigned>(channels_.analogBits);
  // The cast keeps the two's complement bits, so -1 in a 12-bit field is stored as 0xFFF.
  PutField(inputs, static_cast<unsigned>(channel) * bits, bits, static_cast<std::uint32_t>(raw));
  return true;
}

std::int32_t IoModule::RawOf(double value) const {
  const FieldRange field = FieldRangeOf(channels_, format_);
  double raw = 0.0;
  if (format_.scale == AnalogFormat::Scale::Gain) {
    // With Gain, format_.min holds the units per raw step: at 0.5, a value of 10 becomes raw 20.
    raw = value / format_.min;
  } else {
    // Unsigned 12 bits over 0 to 10: 5 gives 2048, while 10 gives 4096, which the clamp below
    // brings to 4095.
    raw = field.lowest + (value - format_.min) / (format_.max - format_.min) * field.steps;
  }
  // A zero gain or a range with equal ends divides by zero; clamping would let a NaN through to
  // the rounding, so such results become 0 first.
  if (!std::isfinite(raw)) raw = 0.0;
  return static_cast<std::int32_t>(std::lround(std::clamp(raw, field.lowest, field.highest)));
}

double IoModule::ValueOf(std::int32_t raw) const {
  if (format_.scale == AnalogFormat::Scale::Gain) return format_.min * raw;
  const FieldRange field = FieldRangeOf(channels_, format_);
  // The inverse of RawOf up to rounding: unsigned 12 bits over 0 to 10 turn raw 4095 into about
  // 9.998.
  return format_.min + (raw - field.lowest) / field.steps * (format_.max - format_.min);
}

std::uint32_t IoModule::DigitalInputs(std::span<const std::uint8_t> inputs) const {
  return GetField(inputs, 0, static_cast<unsigned>(channels_.digitalInputs));
}

std::optional<std::int32_t> IoModule::AnalogInput(std::span<const std::uint8_t> inputs, int channel) const {
  if (channel < 0 || channel >= channels_.analogInputs) return std::nullopt;
  return SignedField(GetField(inputs, static_cast<unsigned>(channel) * static_cast<unsigned>(channels_.analogBits),
                              static_cast<unsigned>(channels_.analogBits)));
}

std::uint32_t IoModule::DigitalOutputs(std::span<const std::uint8_t> outputs) const {
  return GetField(outputs, 0, static_cast<unsigned>(channels_.digitalOutputs));
}

std::optional<std::int32_t> IoModule::AnalogOutput(std::span<const std::uint8_t> outputs, int channel) const {
  if (channel < 0 || channel >= channels_.analogOutputs) return std::nullopt;
  const auto bits = static_cast<unsigned>(channels_.analogBits);
  return SignedField(GetField(outputs, static_cast<unsigned>(channel) * bits, bits));
}

std::int32_t IoModule::SignedField(std::uint32_t raw) const {
  const auto bits = static_cast<unsigned>(channels_.analogBits);
  // Fills the bits above the field when its top bit is set: 12-bit 0xFFF becomes 0xFFFFFFFF, which
  // is -1. A width of 0 is left out because the shift by bits - 1 would be invalid.
  if (format_.isSigned && bits > 0 && ((raw >> (bits - 1)) & 1u) != 0) raw |= ~((1u << bits) - 1u);
  return static_cast<std::int32_t>(raw);
}

void IoModule::ScriptDigitalInputs(std::vector<std::uint32_t> perCycle) {
  // A signal left in place would overwrite the last scripted value once the script had run out. An
  // empty script therefore still ends the digital signals, as well as any running script.
  DropDigitalSignals();
  digitalScript_.assign(perCycle.begin(), perCycle.end());
}

bool IoModule::ScriptAnalogInput(int channel, std::vector<std::int32_t> perCycle) {
  // Checked before anything is dropped, so a refused channel leaves signals and scripts as they
  // were.
  if (channel < 0 || channel >= channels_.analogInputs) return false;
  DropAnalogSignal(channel);
  analogScripts_[static_cast<std::size_t>(channel)].assign(perCycle.begin(), perCycle.end());
  return true;
}

void IoModule::DropDigitalSignals() {
  std::erase_if(signals_, [](const InputSignal& signal) { return !signal.analog; });
}

void IoModule::DropDigitalSignal(int channel) {
  std::erase_if(signals_, [channel](const InputSignal& signal) { return !signal.analog && signal.channel == channel; });
}

void IoModule::DropAnalogSignal(int channel) {
  std::erase_if(signals_, [channel](const InputSignal& signal) { return signal.analog && signal.channel == channel; });
}

bool IoModule::Scripted() const {
  if (!digitalScript_.empty()) return true;
  for (const auto& script : analogScripts_)
    if (!script.empty()) return true;
  return false;
}

void IoModule::Run(std::span<std::uint8_t> inputs) {
  for (const InputSignal& signal : signals_) {
    // cycle_ goes up only after the loop, so the first Run evaluates the signals at cycle 0.
    const double value = SignalValue(signal, cycle_);
    if (signal.analog) {
      PutAnalogInput(inputs, signal.channel, RawOf(value));
    } else {
      PutField(inputs, static_cast<unsigned>(signal.channel), 1, value != 0.0 ? 1u : 0u);
    }
  }
  ++cycle_;
  if (!digitalScript_.empty()) {
    // One entry sets all the module's digital channels together.
    PutDigitalInputs(inputs, digitalScript_.front());
    digitalScript_.pop_front();
  }
  for (std::size_t channel = 0; channel < analogScripts_.size(); ++channel) {
    auto& script = analogScripts_[channel];
    // A script that has run out writes nothing, which is how its last value stays in the inputs.
    if (script.empty()) continue;
    PutAnalogInput(inputs, static_cast<int>(channel), script.front());
    script.pop_front();
  }
}

}  // namespace sim
