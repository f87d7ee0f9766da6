#pragma once
// The behaviour of a digital or analog I/O module: where its channels sit in
// its process data, the values its input terminals report and the values
// its output terminals drive.
//
// Digital channel n is bit n mod 8 of byte n / 8 of the module's inputs (or
// outputs). Analog channel n is a field of the format's 12 or 16 bits from
// bit n x bits, little-endian, signed or unsigned as the format says.
//
// The description may give input channels a signal (see InputSignal):
// each cycle of the module puts the signal's value into its channel.
// Inputs can also be scripted per cycle: each cycle of the module takes the
// next value of a script into its inputs, and the last one stays. A value
// set directly goes into the inputs at once. A value set or scripted for a
// channel takes the place of its signal. Not thread-safe: the slave's
// network guards it.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "SlaveDescription.h"

namespace sim {

class IoModule {
 public:
  // A description of an I/O kind (IoChannelsOf gives it channels).
  explicit IoModule(const SlaveDescription& description);

  const IoChannels& Channels() const { return channels_; }
  const AnalogFormat& Format() const { return format_; }

  // Digital inputs: bit n of `bits` into channel n (bits beyond the
  // module's channels are ignored).
  void PutDigitalInputs(std::span<std::uint8_t> inputs, std::uint32_t bits) const;
  // An analog input's raw value (its low bits); false for no such channel.
  bool PutAnalogInput(std::span<std::uint8_t> inputs, int channel, std::int32_t raw) const;
  // The raw value nearest to `value` in the module's units (clamped to the
  // field), and the value a raw one stands for.
  std::int32_t RawOf(double value) const;
  double ValueOf(std::int32_t raw) const;
  // The digital inputs the module's input bytes show.
  std::uint32_t DigitalInputs(std::span<const std::uint8_t> inputs) const;
  std::optional<std::int32_t> AnalogInput(std::span<const std::uint8_t> inputs, int channel) const;

  // What the output channels hold: digital bit n for channel n; an analog
  // raw value, sign-extended for a signed format.
  std::uint32_t DigitalOutputs(std::span<const std::uint8_t> outputs) const;
  std::optional<std::int32_t> AnalogOutput(std::span<const std::uint8_t> outputs, int channel) const;

  // Scripts of input values, one per coming cycle; replace a running one.
  void ScriptDigitalInputs(std::vector<std::uint32_t> perCycle);
  bool ScriptAnalogInput(int channel, std::vector<std::int32_t> perCycle);
  // Whether the inputs change by themselves: a script or a signal runs.
  bool Active() const { return !signals_.empty() || Scripted(); }

  // The signals of the channels end: every digital channel's, or one analog channel's.
  void DropDigitalSignals();
  void DropDigitalSignal(int channel);
  void DropAnalogSignal(int channel);
  const std::vector<InputSignal>& Signals() const { return signals_; }

  // One cycle: the signals' values, then the next scripted values go into the inputs.
  void Run(std::span<std::uint8_t> inputs);

 private:
  IoChannels channels_;
  AnalogFormat format_;
  bool Scripted() const;
  // A field's raw value, sign-extended for a signed format.
  std::int32_t SignedField(std::uint32_t raw) const;

  std::vector<InputSignal> signals_;
  std::uint64_t cycle_ = 0;  // the module's cycles so far
  std::deque<std::uint32_t> digitalScript_;
  std::vector<std::deque<std::int32_t>> analogScripts_;
};

}  // namespace sim
