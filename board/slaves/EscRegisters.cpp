/*
 * Keeps the controller's registers as one byte array and applies the rules for a master's access.
 * PowerUp fills the array and ends in LoadConfiguration, which brings in the EEPROM's
 * configuration words and the result of its checksum. Write goes through a datagram byte by byte,
 * then carries out what has to wait for its end: clearing counters, rebuilding the DL status and
 * running an EEPROM command. Set8, Set16 and SetBytes bypass the read-only rules, which is how the
 * controller changes registers the master cannot.
 */
#include "slaves/EscRegisters.h"

#include <algorithm>

namespace sim {

namespace {

// EEPROM control and status (0x0502) bits.
constexpr std::uint16_t kEepromWriteEnable = 0x0001;
constexpr std::uint16_t kEepromReadsEightBytes = 0x0040;
constexpr std::uint16_t kEepromCommandMask = 0x0700;
constexpr std::uint16_t kEepromRead = 0x0100;
constexpr std::uint16_t kEepromWrite = 0x0200;
constexpr std::uint16_t kEepromReload = 0x0400;
constexpr std::uint16_t kEepromChecksumError = 0x0800;
constexpr std::uint16_t kEepromCommandError = 0x2000;
constexpr std::uint16_t kEepromWriteEnableError = 0x4000;
// The bits that survive in the control register between commands; command and write-enable bits
// are left out, so they never read back as set.
constexpr std::uint16_t kEepromStatusBits = kEepromReadsEightBytes | kEepromChecksumError | kEepromCommandError |
                                             kEepromWriteEnableError;
// EEPROM configuration (0x0500) bit 0: the EEPROM is offered to the PDI.
constexpr std::uint8_t kEepromOfferedToPdi = 0x01;
constexpr std::size_t kEepromReadBytes = 8;

// Power-up values: watchdog divider of 100 us (2498 + 2 steps of 40 ns),
// both watchdogs 100 ms.
constexpr std::uint16_t kDividerPowerUp = 0x09C2;
constexpr std::uint16_t kWatchdogPowerUp = 1000;

// The range is half-open: `end` itself is outside.
bool In(std::uint32_t address, std::uint32_t first, std::uint32_t end) { return address >= first && address < end; }

// The distributed clock's registers the master may not change; for a
// 32-bit clock also the upper halves of the 64-bit ones.
bool DcReadOnly(std::uint32_t address, DcKind dc) {
  // The caller passes addresses from 0x0900 on, so without a clock the whole area is closed to the
  // master.
  if (dc == DcKind::None) return address >= esc::kReceiveTimePort0;
  // This one range, 0x0900 to 0x091F, covers the receive times of the ports, the system time and
  // the receive time of the processing unit.
  if (In(address, esc::kReceiveTimePort0, esc::kSystemTimeOffset) ||
      In(address, esc::kSystemTimeDifference, esc::kSystemTimeDifference + 4)) {
    return true;
  }
  return dc == DcKind::Bits32 && In(address, esc::kSystemTimeOffset + 4, esc::kSystemTimeDelay);
}

// Sets two bits for each port present: two ports give 0x3 | 0xC = 0x0F, and the ports left out
// read 00.
std::uint16_t PortDescriptor(int ports) {
  std::uint16_t descriptor = 0;
  for (int port = 0; port < ports; ++port) descriptor = static_cast<std::uint16_t>(descriptor | (esc::kMiiPort << (2 * port)));
  return descriptor;
}

std::uint16_t FeaturesOf(DcKind dc) {
  switch (dc) {
    case DcKind::None: return 0;
    case DcKind::Bits32: return esc::kFeatureDc;
    case DcKind::Bits64: return esc::kFeatureDc | esc::kFeatureDc64;
  }
  return 0;
}

}  // namespace

bool EscRegisters::ReadOnly(std::uint32_t address) const {
  // The clock area has rules that depend on the clock kind, so it is decided here before the fixed
  // list.
  if (In(address, esc::kDcStart, esc::kDcEnd)) return DcReadOnly(address, features_.dc);
  return address < esc::kIdentificationEnd || In(address, esc::kDlStatus, esc::kDlStatus + 2) ||
         In(address, esc::kAlStatus, esc::kAlStatus + 2) || In(address, esc::kAlStatusCode, esc::kAlStatusCode + 2) ||
         In(address, esc::kPdiControl, esc::kPdiControl + 2) || In(address, esc::kPdiConfig, esc::kPdiConfig + 2) ||
         In(address, esc::kPdiError + 1, esc::kLostLink);
}

// Goes from the highest byte down, so the byte at `address` ends up lowest. Bytes past the
// register file count as 0.
std::uint64_t EscRegisters::Get64(std::uint16_t address) const {
  std::uint64_t value = 0;
  for (unsigned i = 8; i-- > 0;) value = (value << 8) | Get8(static_cast<std::uint16_t>(address + i));
  return value;
}

void EscRegisters::SetBytes(std::uint16_t address, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes && i < 8; ++i) {
    Set8(static_cast<std::uint16_t>(address + i), static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void EscRegisters::PowerUp(const SiiEeprom& eeprom) {
  // Only the bytes are cleared; links_ stays, and the DL status is rebuilt from it at the end of
  // LoadConfiguration.
  bytes_.fill(0);
  Set16(esc::kTypeRevision, esc::kSimulatedTypeRevision);
  Set16(esc::kBuild, esc::kSimulatedBuild);
  Set16(esc::kFmmuSmCount, esc::kSimulatedFmmuSmCount);
  Set8(esc::kRamSizePorts, esc::kSimulatedRamSizeKb);
  Set8(esc::kRamSizePorts + 1, static_cast<std::uint8_t>(PortDescriptor(features_.ports)));
  Set16(esc::kFeatures, FeaturesOf(features_.dc));
  Set16(esc::kWatchdogDivider, kDividerPowerUp);
  Set16(esc::kPdiWatchdog, kWatchdogPowerUp);
  Set16(esc::kProcessDataWatchdog, kWatchdogPowerUp);
  // Has to come before LoadConfiguration, which reads this word back to set or clear its checksum
  // bit.
  Set16(esc::kEepromControl, kEepromReadsEightBytes);
  LoadConfiguration(eeprom);
}

void EscRegisters::LoadConfiguration(const SiiEeprom& eeprom) {
  const bool valid = eeprom.ChecksumValid();
  // With a bad checksum these registers keep what they hold: zeros after power-up, the earlier
  // configuration after a reload.
  if (valid) {
    Set16(esc::kPdiControl, eeprom.Word(sii::kPdiControl));
    Set16(esc::kPdiConfig, eeprom.Word(sii::kPdiConfig));
    Set16(esc::kSyncImpulseLength, eeprom.Word(sii::kSyncImpulseLength));
    Set16(esc::kStationAlias, eeprom.Word(sii::kStationAlias));
  }
  const std::uint16_t control = Get16(esc::kEepromControl);
  Set16(esc::kEepromControl,
        static_cast<std::uint16_t>(valid ? control & ~kEepromChecksumError : control | kEepromChecksumError));
  Set8(esc::kDlStatus, static_cast<std::uint8_t>((Get8(esc::kDlStatus) & ~esc::kPdiOperational) |
                                                 (valid ? esc::kPdiOperational | esc::kPdiWatchdogOk : 0)));
  // Adds the link and loop bits; it keeps the two PDI bits, so they have to be written first.
  UpdateDlStatus();
}

void EscRegisters::Read(std::uint16_t address, std::span<std::uint8_t> destination) const {
  // The count is cut at the end of the file: 4 bytes from 0x0FFE copy 2 and leave the rest of
  // `destination` as it was.
  const std::size_t count = std::min<std::size_t>(destination.size(), bytes_.size() - std::min<std::size_t>(address, bytes_.size()));
  std::copy_n(bytes_.begin() + address, count, destination.begin());
}

// Bytes are handled in address order. Effects that concern several bytes are only noted in the
// loop and run once after it, so they see the registers as the whole datagram leaves them.
EscRegisters::WriteEffects EscRegisters::Write(std::uint16_t first, std::span<const std::uint8_t> source,
                                               SiiEeprom& eeprom) {
  WriteEffects effects;
  bool loopWritten = false;
  bool clearRx = false;
  bool clearLostLinks = false;
  std::optional<std::uint16_t> eepromControl;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const std::uint32_t address = first + static_cast<std::uint32_t>(i);
    if (address >= bytes_.size()) break;
    // Checked before the read-only test, which would skip these bytes: the write is a request to
    // latch, and its data is dropped.
    if (In(address, esc::kReceiveTimePort0, esc::kReceiveTimePort0 + 4)) effects.latchReceiveTimes = true;
    if (ReadOnly(address)) continue;
    const std::uint8_t value = source[i];
    // The value written does not matter for the counters; the write itself clears them.
    if (In(address, esc::kInvalidFrame, esc::kProcessingUnitError)) {
      clearRx = true;
    } else if (address == esc::kProcessingUnitError || address == esc::kPdiError) {
      Set8(static_cast<std::uint16_t>(address), 0);
    } else if (In(address, esc::kLostLink, esc::kErrorCountersEnd)) {
      clearLostLinks = true;
    } else if (In(address, esc::kEepromControl, esc::kEepromControl + 2)) {
      // Command and write-enable bits take effect once the whole word is in.
      std::uint16_t control = eepromControl.value_or(Get16(esc::kEepromControl));
      // Replaces one half of the word and keeps the other: 0x01 written to 0x0503 has a shift of 8
      // and gives 0x01 in the high byte, a read command.
      const unsigned shift = 8 * (address - esc::kEepromControl);
      control = static_cast<std::uint16_t>((control & ~(0xFFu << shift)) | (std::uint32_t{value} << shift));
      eepromControl = control;
    } else {
      bytes_[address] = value;
      loopWritten = loopWritten || In(address, esc::kDlControl, esc::kDlControl + 4);
      // When both bytes are written, the second pass replaces the first value, so the slave gets
      // the complete word. A single byte is joined with the stored other half.
      if (In(address, esc::kAlControl, esc::kAlControl + 2)) effects.alControl = Get16(esc::kAlControl);
    }
  }
  if (clearRx) std::fill(bytes_.begin() + esc::kInvalidFrame, bytes_.begin() + esc::kProcessingUnitError, 0);
  if (clearLostLinks) std::fill(bytes_.begin() + esc::kLostLink, bytes_.begin() + esc::kErrorCountersEnd, 0);
  if (loopWritten) UpdateDlStatus();
  // Runs after the loop because the address and data registers lie behind the control word; one
  // datagram can carry the command together with its address and data.
  if (eepromControl) RunEepromCommand(*eepromControl, eeprom);
  return effects;
}

void EscRegisters::RunEepromCommand(std::uint16_t control, SiiEeprom& eeprom) {
  // Errors of the previous command are dropped, while the checksum error stays until a load
  // decides it anew.
  std::uint16_t status = Get16(esc::kEepromControl) & kEepromStatusBits & ~(kEepromCommandError | kEepromWriteEnableError);
  const std::uint16_t command = control & kEepromCommandMask;
  const std::uint32_t address = Get16(esc::kEepromAddress) | (std::uint32_t{Get16(esc::kEepromAddress + 2)} << 16);
  // A control word without a command passes even while the PDI holds the EEPROM; it just clears
  // the old command errors.
  if ((Get8(esc::kEepromConfig) & kEepromOfferedToPdi) != 0 && command != 0) {
    status |= kEepromCommandError;  // the PDI holds the EEPROM
  } else if (command == kEepromRead) {
    std::array<std::uint8_t, kEepromReadBytes> data{};
    // Bytes that the read does not fill reach the data registers as 0xFF.
    std::fill(data.begin(), data.end(), 0xFF);
    if (eeprom.Read(address, data) == 0) status |= kEepromCommandError;
    std::copy(data.begin(), data.end(), bytes_.begin() + esc::kEepromData);
  } else if (command == kEepromWrite) {
    // The enable bit counts only in the same control word as the command, since it is never
    // stored.
    if ((control & kEepromWriteEnable) == 0) {
      status |= kEepromWriteEnableError;
    } else if (!eeprom.Write(address, std::span(bytes_).subspan(esc::kEepromData, 2))) {
      status |= kEepromCommandError;
    }
  } else if (command == kEepromReload) {
    // LoadConfiguration updates the checksum bit in the stored word, so the status goes in first.
    // The return keeps the line at the end from overwriting that bit with the old one.
    Set16(esc::kEepromControl, status);
    LoadConfiguration(eeprom);
    return;
  } else if (command != 0) {
    status |= kEepromCommandError;
  }
  // Commands complete at once: busy is never seen, the command bits read 0.
  Set16(esc::kEepromControl, status);
}

void EscRegisters::SetLink(int port, bool up) {
  if (port < 0 || port >= features_.ports) return;
  auto& link = links_[static_cast<std::size_t>(port)];
  // Counts only the change from up to down; reporting a port down twice adds one lost link.
  if (link && !up) Saturating(static_cast<std::uint16_t>(esc::kLostLink + port), 1);
  link = up;
  UpdateDlStatus();
}

bool EscRegisters::LoopClosed(int port) const {
  if (port < 0 || port >= features_.ports) return true;
  // Each port has two bits: 0x08 in the loop control is 10 for port 1, which holds its loop open
  // even without a link. Settings 00 and 01 follow the link.
  switch ((Get8(esc::kLoopControl) >> (2 * port)) & 3u) {
    case 2: return false;
    case 3: return true;
    default: return !links_[static_cast<std::size_t>(port)];
  }
}

bool EscRegisters::AddErrors(EscErrorCounter counter, int port, unsigned count) {
  const bool perPort = counter != EscErrorCounter::ProcessingUnit && counter != EscErrorCounter::Pdi;
  if (perPort && (port < 0 || port >= esc::kPorts)) return false;
  const auto p = static_cast<std::uint16_t>(perPort ? port : 0);
  switch (counter) {
    // Invalid-frame and RX error counters alternate, so port 1 has 0x0302 and 0x0303; the
    // forwarded and lost-link counters lie side by side, at 0x0309 and 0x0311 for port 1.
    case EscErrorCounter::InvalidFrame: Saturating(static_cast<std::uint16_t>(esc::kInvalidFrame + 2 * p), count); break;
    case EscErrorCounter::RxError: Saturating(static_cast<std::uint16_t>(esc::kRxError + 2 * p), count); break;
    case EscErrorCounter::ForwardedRxError: Saturating(static_cast<std::uint16_t>(esc::kForwardedRxError + p), count); break;
    case EscErrorCounter::ProcessingUnit: Saturating(esc::kProcessingUnitError, count); break;
    case EscErrorCounter::Pdi: Saturating(esc::kPdiError, count); break;
    case EscErrorCounter::LostLink: Saturating(static_cast<std::uint16_t>(esc::kLostLink + p), count); break;
  }
  return true;
}

// `count` is limited before the addition so that a huge one cannot wrap around: 0xFA plus 1000
// becomes 0xFA + 0xFF and is stored as 0xFF.
void EscRegisters::Saturating(std::uint16_t address, unsigned count) {
  Set8(address, static_cast<std::uint8_t>(std::min<unsigned>(0xFF, Get8(address) + std::min(count, 0xFFu))));
}

// Rebuilds all link and loop bits and carries over only the PDI bits. With two ports, automatic
// loops and a link on port 0 alone, the result is 0x5610 plus the PDI bits: port 0 gives 0x0210,
// and the closed loops of ports 1 to 3 give 0x5400.
void EscRegisters::UpdateDlStatus() {
  std::uint16_t status = Get16(esc::kDlStatus) & (esc::kPdiOperational | esc::kPdiWatchdogOk);
  for (int port = 0; port < esc::kPorts; ++port) {
    const bool link = Link(port);
    if (link) status |= static_cast<std::uint16_t>(0x10u << port);
    if (LoopClosed(port)) status |= static_cast<std::uint16_t>(0x100u << (2 * port));
    if (link) status |= static_cast<std::uint16_t>(0x200u << (2 * port));
  }
  Set16(esc::kDlStatus, status);
}

}  // namespace sim
