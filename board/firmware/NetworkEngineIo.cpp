// The engine's script interface to the network's I/O modules and to the
// board's own digital inputs and outputs, and command 62.

#include <vector>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/NetworkEngine.h"
#include "slaves/AlState.h"

namespace sim {

namespace {

// Target number that a command must carry to address the board's own outputs instead of a slave.
constexpr std::uint16_t kOnboardTarget = 0xFFFF;

// The slave's input (or output) bytes.
std::vector<std::uint8_t> InputsOf(const VirtualSlave& slave) {
  // The buffer is zero-filled and exactly as long as the slave's input image, so it is empty for a
  // slave without inputs.
  std::vector<std::uint8_t> bytes(slave.Sizes().inputs);
  slave.ReadMemory(kInputRam, bytes);
  return bytes;
}

std::vector<std::uint8_t> OutputsOf(const VirtualSlave& slave) {
  // Zero-filled first: a slave that is absent or not in OP skips the read below, and its outputs
  // then come back as 0.
  std::vector<std::uint8_t> bytes(slave.Sizes().outputs);
  // Outside OP an output module holds its outputs at 0.
  if (slave.Present() && slave.AlState() == al::kOp) slave.ReadMemory(kOutputRam, bytes);
  return bytes;
}

}  // namespace

// Replaces all digital inputs of a module at once. The whole input image is read, changed and
// written back, so bytes that PutDigitalInputs leaves alone keep their values. The lock covers the
// full sequence, since a change made between the read and the write would be lost. False means no
// such slave, no I/O module, no digital inputs or a failed write.
bool NetworkEngine::SetDigitalInputs(std::size_t slave, std::uint32_t bits) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  if (found == nullptr || found->Io() == nullptr || found->Io()->Channels().digitalInputs == 0) return false;
  std::vector<std::uint8_t> inputs = InputsOf(*found);
  // The signals are dropped first, so that a script does not replace the fixed levels in a later
  // cycle.
  found->Io()->DropDigitalSignals();
  found->Io()->PutDigitalInputs(inputs, bits);
  return found->WriteMemory(kInputRam, inputs);
}

// Sets one digital input, or toggles it when no level is given, and answers the level it now has.
// An empty answer means failure, which keeps it distinct from an input that was set to false.
std::optional<bool> NetworkEngine::SetDigitalInput(std::size_t slave, int channel, std::optional<bool> level) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  if (found == nullptr || found->Io() == nullptr || channel < 0 || channel >= found->Io()->Channels().digitalInputs) {
    return std::nullopt;
  }
  IoModule& module = *found->Io();
  std::vector<std::uint8_t> inputs = InputsOf(*found);
  const std::uint32_t bits = module.DigitalInputs(inputs);
  const std::uint32_t mask = 1u << channel;
  // Without a level the channel's present state is inverted. With bits 0101 and channel 1, the
  // mask is 0010 and the bit is clear, so now is true and 0111 is written; a second call gives
  // 0101 again.
  const bool now = level.value_or((bits & mask) == 0);
  // Only this channel's script ends; the other channels go on with theirs.
  module.DropDigitalSignal(channel);
  module.PutDigitalInputs(inputs, now ? bits | mask : bits & ~mask);
  if (!found->WriteMemory(kInputRam, inputs)) return std::nullopt;
  return now;
}

bool NetworkEngine::ScriptDigitalInputs(std::size_t slave, std::vector<std::uint32_t> perCycle) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  if (found == nullptr || found->Io() == nullptr || found->Io()->Channels().digitalInputs == 0) return false;
  found->Io()->ScriptDigitalInputs(std::move(perCycle));
  return true;
}

// Sets an analog input to a raw value. The channel is not checked here: PutAnalogInput judges it
// and the call fails on its refusal.
bool NetworkEngine::SetAnalogInput(std::size_t slave, int channel, std::int32_t raw) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  if (found == nullptr || found->Io() == nullptr) return false;
  std::vector<std::uint8_t> inputs = InputsOf(*found);
  if (!found->Io()->PutAnalogInput(inputs, channel, raw)) return false;
  // Dropped only after the value was accepted, so a refused call leaves a running script in place.
  found->Io()->DropAnalogSignal(channel);
  return found->WriteMemory(kInputRam, inputs);
}

// Like SetAnalogInput, but takes a value that the module converts to raw, and answers that raw
// number so the caller sees what was stored.
std::optional<std::int32_t> NetworkEngine::SetAnalogInputValue(std::size_t slave, int channel, double value) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  if (found == nullptr || found->Io() == nullptr || channel < 0 || channel >= found->Io()->Channels().analogInputs) {
    return std::nullopt;
  }
  const std::int32_t raw = found->Io()->RawOf(value);
  std::vector<std::uint8_t> inputs = InputsOf(*found);
  // The result can be ignored because the channel was already checked against the module's analog
  // input count.
  found->Io()->PutAnalogInput(inputs, channel, raw);
  found->Io()->DropAnalogSignal(channel);
  if (!found->WriteMemory(kInputRam, inputs)) return std::nullopt;
  return raw;
}

bool NetworkEngine::ScriptAnalogInput(std::size_t slave, int channel, std::vector<std::int32_t> perCycle) {
  std::lock_guard lock(mutex_);
  VirtualSlave* found = Find(slave);
  return found != nullptr && found->Io() != nullptr && found->Io()->ScriptAnalogInput(channel, std::move(perCycle));
}

std::optional<std::uint32_t> NetworkEngine::DigitalOutputs(std::size_t slave) const {
  std::lock_guard lock(mutex_);
  const VirtualSlave* found = Find(slave);
  if (found == nullptr || found->Io() == nullptr || found->Io()->Channels().digitalOutputs == 0) return std::nullopt;
  return found->Io()->DigitalOutputs(OutputsOf(*found));
}

// OutputsOf supplies zeros outside OP, so the module decodes those instead of the last values
// written to the output memory.
std::optional<std::int32_t> NetworkEngine::AnalogOutput(std::size_t slave, int channel) const {
  std::lock_guard lock(mutex_);
  const VirtualSlave* found = Find(slave);
  if (found == nullptr || found->Io() == nullptr) return std::nullopt;
  return found->Io()->AnalogOutput(OutputsOf(*found), channel);
}

void NetworkEngine::SetOnboardInputs(std::uint8_t bits) {
  std::lock_guard lock(mutex_);
  onboardIo_.SetInputs(bits);
}

void NetworkEngine::ScriptOnboardInputs(std::vector<std::uint8_t> perCycle) {
  std::lock_guard lock(mutex_);
  onboardIo_.ScriptInputs(std::move(perCycle));
}

std::uint8_t NetworkEngine::OnboardOutputs() const {
  std::lock_guard lock(mutex_);
  return onboardIo_.Outputs();
}

// Both refusals come before the lock, as they look at the command alone. Just the first payload
// byte is used; further bytes are ignored.
CommandReply NetworkEngine::SetOnboardOutputs(const FirmwareCommand& command) {
  if (command.Target() != kOnboardTarget) return Refuse(result::kBadIndex);
  if (command.payload.empty()) return Refuse(result::kBadPayload);
  std::lock_guard lock(mutex_);
  onboardIo_.SetOutputs(command.payload[0]);
  return Done();
}

}  // namespace sim
