/*
 * Holds what is fixed about each slave kind and refuses descriptions that contradict themselves.
 * One table gives name and product code; IoChannelsOf gives the channel counts, from which
 * ProcessDataOf works out byte sizes and CheckSignals the valid channels. CheckSlaveDescription
 * returns the first fault it meets, and its order matters: the axis count is checked before the
 * axes' machines are indexed. The size and channel functions check nothing themselves, so a
 * description should pass the check first.
 */
#include "SlaveDescription.h"

#include <array>

#include "hw/BoardLayout.h"
#include "slaves/SiiEeprom.h"

namespace sim {

namespace {

// The board's own vendor id and a product code per kind.
constexpr std::uint32_t kVendorId = 0x00000E5A;

struct KindInfo {
  SlaveKind kind;
  std::string_view name;
  std::uint32_t productCode;
};

// InfoOf falls back to the first row for a kind not listed, so a new kind needs its own row and a
// larger array size.
constexpr std::array<KindInfo, 9> kKinds{{
    {SlaveKind::ServoDrive, "servo-drive", 0x00402000},
    {SlaveKind::DigitalInput16, "digital-input-16", 0x00001016},
    {SlaveKind::DigitalOutput16, "digital-output-16", 0x00002016},
    {SlaveKind::AnalogInput4, "analog-input-4", 0x00003004},
    {SlaveKind::AnalogOutput2, "analog-output-2", 0x00004002},
    {SlaveKind::DigitalInput8, "digital-input-8", 0x00001008},
    {SlaveKind::DigitalInput32, "digital-input-32", 0x00001032},
    {SlaveKind::DigitalOutput8, "digital-output-8", 0x00002008},
    {SlaveKind::DigitalOutput32, "digital-output-32", 0x00002032},
}};

constexpr int kAnalogInputChannels = 4;
constexpr int kAnalogOutputChannels = 2;

// Rounds up to whole bytes: four 12-bit channels are 48 bits, so 6 bytes, while a single bit would
// still take 1.
constexpr std::uint16_t BytesOfBits(int bits) { return static_cast<std::uint16_t>((bits + 7) / 8); }

const KindInfo& InfoOf(SlaveKind kind) {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return info;
  }
  return kKinds[0];
}

std::string Hex(std::uint32_t value) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  bool started = false;
  for (int shift = 28; shift >= 0; shift -= 4) {
    const unsigned digit = (value >> shift) & 0xF;
    // Leading zeros are skipped, but the last digit is written in any case, so 0x00001100 gives
    // "0x1100" and 0 gives "0x0".
    started = started || digit != 0 || shift == 0;
    if (started) text += kDigits[digit];
  }
  return text;
}

// What is wrong with the input signals of a slave, or nothing.
std::optional<std::string> CheckSignals(const SlaveDescription& slave) {
  const IoChannels channels = IoChannelsOf(slave);
  for (std::size_t k = 0; k < slave.signals.size(); ++k) {
    const InputSignal& signal = slave.signals[k];
    // Analog and digital channels are numbered separately, so digital 0 and analog 0 do not clash.
    // A kind without such inputs has a count of 0, which refuses every channel.
    const int count = signal.analog ? channels.analogInputs : channels.digitalInputs;
    const std::string which = std::string(signal.analog ? "analog" : "digital") + " input " + std::to_string(signal.channel);
    if (signal.channel < 0 || signal.channel >= count) {
      return "the slave has no " + which + " (it has " + std::to_string(count) + ")";
    }
    // Looking only at earlier signals is enough: a duplicate is reported when the second of the
    // pair is reached.
    for (std::size_t before = 0; before < k; ++before) {
      if (slave.signals[before].analog == signal.analog && slave.signals[before].channel == signal.channel) {
        return which + " has two signals";
      }
    }
    if (auto fault = CheckInputSignal(signal)) return which + ": " + *fault;
  }
  return std::nullopt;
}

}  // namespace

// The values stand for digital inputs, digital outputs, analog inputs, analog outputs and bits per
// analog channel. A drive has none of them, so CheckSignals refuses any signal on it.
IoChannels IoChannelsOf(const SlaveDescription& slave) {
  switch (slave.kind) {
    case SlaveKind::DigitalInput8: return {8, 0, 0, 0, 0};
    case SlaveKind::DigitalInput16: return {16, 0, 0, 0, 0};
    case SlaveKind::DigitalInput32: return {32, 0, 0, 0, 0};
    case SlaveKind::DigitalOutput8: return {0, 8, 0, 0, 0};
    case SlaveKind::DigitalOutput16: return {0, 16, 0, 0, 0};
    case SlaveKind::DigitalOutput32: return {0, 32, 0, 0, 0};
    case SlaveKind::AnalogInput4: return {0, 0, kAnalogInputChannels, 0, slave.analog.bits};
    case SlaveKind::AnalogOutput2: return {0, 0, 0, kAnalogOutputChannels, slave.analog.bits};
    case SlaveKind::ServoDrive: return {};
  }
  return {};
}

// The result lists inputs first. A drive takes the same size both ways, 10 bytes per axis, so 3
// axes give 30 and 30. An analog input module with four 16-bit channels gives 8 input bytes and no
// outputs.
ProcessDataSize ProcessDataOf(const SlaveDescription& slave) {
  if (slave.kind == SlaveKind::ServoDrive) {
    const auto bytes = static_cast<std::uint16_t>(kDriveAxisBytes * slave.axes);
    return {bytes, bytes};
  }
  const IoChannels channels = IoChannelsOf(slave);
  return {BytesOfBits(channels.digitalInputs + channels.analogInputs * channels.analogBits),
          BytesOfBits(channels.digitalOutputs + channels.analogOutputs * channels.analogBits)};
}

SlaveDescription DefaultSlave(SlaveKind kind, int axes, std::uint32_t serial) {
  SlaveDescription slave;
  slave.kind = kind;
  slave.axes = kind == SlaveKind::ServoDrive ? axes : 1;
  // A drive's product code carries its axis count: 2 axes give 0x00402002. The count is not
  // range-checked here; CheckSlaveDescription does that.
  const std::uint32_t axisPart = kind == SlaveKind::ServoDrive ? static_cast<std::uint32_t>(axes) : 0;
  slave.identity = {kVendorId, InfoOf(kind).productCode + axisPart, 1, serial};
  return slave;
}

std::string_view SlaveKindName(SlaveKind kind) { return InfoOf(kind).name; }

// The match is exact, including case; an unknown name gives nothing rather than the fallback row
// InfoOf would use.
std::optional<SlaveKind> SlaveKindNamed(std::string_view name) {
  for (const KindInfo& info : kKinds) {
    if (info.name == name) return info.kind;
  }
  return std::nullopt;
}

std::optional<std::string> CheckSlaveDescription(const SlaveDescription& slave) {
  if (slave.kind == SlaveKind::ServoDrive && (slave.axes < 1 || slave.axes > kMaxAxesPerDrive)) {
    return "a servo drive has 1 to " + std::to_string(kMaxAxesPerDrive) + " axes, not " +
           std::to_string(slave.axes);
  }
  if (slave.ports < kMinSlavePorts || slave.ports > kMaxSlavePorts) {
    return "a slave controller has " + std::to_string(kMinSlavePorts) + " to " + std::to_string(kMaxSlavePorts) +
           " ports, not " + std::to_string(slave.ports);
  }
  if (slave.inPort < 0 || slave.inPort >= slave.ports) {
    return "the master-side cable enters port " + std::to_string(slave.inPort) + ", which a controller with " +
           std::to_string(slave.ports) + " ports lacks";
  }
  // Only the port limit common to all controllers can be tested, since this function sees a single
  // slave and not the one the cable comes from.
  if (slave.from && (slave.from->port < 0 || slave.from->port >= kMaxSlavePorts)) {
    return "the master-side cable comes from port " + std::to_string(slave.from->port) + ", which no controller has";
  }
  // Only an explicit true conflicts with a missing clock, whereas the next check refuses even an
  // explicit false beside an EEPROM image.
  if (slave.dcSync && *slave.dcSync && slave.dc == DcKind::None) return "a DC SYNC unit needs a distributed clock";
  if (slave.dcSync && !slave.eeprom.empty()) return "an EEPROM image says itself whether the DC SYNC unit is used";
  if (!slave.eeprom.empty() && (slave.eeprom.size() < sii::kMinWords || slave.eeprom.size() > sii::kMaxWords)) {
    return "an EEPROM image has " + std::to_string(sii::kMinWords) + " to " + std::to_string(sii::kMaxWords) +
           " words, not " + std::to_string(slave.eeprom.size());
  }
  const bool analog = slave.kind == SlaveKind::AnalogInput4 || slave.kind == SlaveKind::AnalogOutput2;
  if (analog) {
    const AnalogFormat& format = slave.analog;
    if (format.bits != 12 && format.bits != kMaxAnalogBits) {
      return "an analog module has 12 or 16 bits per channel, not " + std::to_string(format.bits);
    }
    // Written as a negation so that a NaN bound, which compares false, is refused along with an
    // equal or reversed range.
    if (format.scale == AnalogFormat::Scale::Range && !(format.min < format.max)) {
      return "an analog range runs from a lower to a higher value, not from " + std::to_string(format.min) +
             " to " + std::to_string(format.max);
    }
    if (format.scale == AnalogFormat::Scale::Gain && !(format.min != 0.0f)) return "an analog gain is not 0";
  }
  if (slave.kind == SlaveKind::ServoDrive) {
    for (int axis = 0; axis < slave.axes; ++axis) {
      if (auto fault = CheckAxisMachine(slave.machines[static_cast<std::size_t>(axis)])) {
        return "axis " + std::to_string(axis) + ": " + *fault;
      }
    }
  }
  if (auto fault = CheckSignals(slave)) return fault;
  for (const FmmuMapping& mapping : slave.mappings) {
    const bool input = mapping.direction == FmmuMapping::Direction::Input;
    if (!input && mapping.direction != FmmuMapping::Direction::Output) return "a mapping has no direction";
    if (mapping.length == 0) return "a mapping has length 0";
    // Summed in 64 bits, because an address near 2^32 plus the length would wrap in 32 bits and
    // could seem to end inside the image.
    const std::uint64_t end = std::uint64_t{mapping.logicalAddress} + mapping.length;
    const std::uint64_t imageStart = input ? layout::kInputAddressBias : 0;
    if (mapping.logicalAddress < imageStart || end > imageStart + layout::kImageSize) {
      return std::string(input ? "input" : "output") + " mapping at logical address " +
             std::to_string(mapping.logicalAddress) + " (" + std::to_string(mapping.length) +
             " bytes) lies outside the process image";
    }
    // The process RAM ends just below 0x2000: 16 bytes at 0x1FF0 still fit, 17 do not.
    if (mapping.physicalAddress < kProcessRamStart ||
        std::uint32_t{mapping.physicalAddress} + mapping.length > kEscMemorySize) {
      return "mapping at physical address " + Hex(mapping.physicalAddress) + " lies outside the slave's process RAM";
    }
  }
  return std::nullopt;
}

}  // namespace sim
