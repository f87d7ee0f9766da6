/*
 * Simulates one EtherCAT slave. Master accesses enter through ReadMemory and WriteMemory, which
 * split them between the register file and process RAM; a write to AL control goes straight on to
 * RequestState. The AL state has no field of its own: SetAlStatus stores it in the status
 * registers and AlState reads it back. RunModel passes process data between RAM and the drive or
 * I/O module. A request for receive times only sets a flag, which stays until LatchReceiveTimes or
 * DropLatchRequest clears it.
 */
#include "slaves/VirtualSlave.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "slaves/AlState.h"
#include "slaves/CoeDictionaries.h"

namespace sim {

// Members are built in the order the class declares them, so eeprom_ must stay declared before
// registers_, which is built from it.
VirtualSlave::VirtualSlave(const SlaveDescription& description)
    : description_(description),
      sizes_(ProcessDataOf(description)),
      eeprom_(description.eeprom.empty() ? SiiEeprom::DefaultFor(description) : SiiEeprom(description.eeprom)),
      registers_(eeprom_, EscFeatures{description.ports, description.dc}),
      ram_(kEscMemorySize - kProcessRamStart, 0),
      coe_(DictionaryOf(description)) {
  if (description.kind == SlaveKind::ServoDrive) {
    drive_.emplace(description);
    drive_->BindObjects(coe_.Dictionary());
  }
  if (sizes_.inputs + sizes_.outputs != 0 && description.kind != SlaveKind::ServoDrive) io_.emplace(description);
  RestoreDescription();
  SetAlStatus(al::kInit, false, 0);
}

void VirtualSlave::RestoreDescription() {
  mappings_ = description_.mappings;
  SetRegister16(esc::kStationAddress, description_.stationAddress);
  SetRegister16(esc::kStationAlias, description_.alias);
}

// Only the change from absent to present resets anything; going absent just changes the flags, so
// memory and AL status stay as they were.
void VirtualSlave::Attach(bool plugged, bool reachable) {
  const bool wasPresent = Present();
  const bool wasPlugged = plugged_;
  plugged_ = plugged;
  reachable_ = reachable;
  if (Present() && !wasPresent) {
    SetAlStatus(al::kInit, false, 0);
    // Plugged in again, the slave powers up with its objects' defaults;
    // one whose link came back kept its power and what was written to it,
    // and only its exchanges with the master were broken off.
    if (wasPlugged) {
      coe_.LinkRestored();
    } else {
      coe_.PowerUp();
    }
    if (drive_) drive_->PowerUp();
  }
}

void VirtualSlave::ResetController() {
  registers_.PowerUp(eeprom_);
  SetAlStatus(al::kInit, false, 0);
}

bool VirtualSlave::RequestState(std::uint8_t target) {
  if (!al::IsState(target)) return false;
  std::uint8_t state = AlState();
  SetAlStatus(state, false, 0);
  // The steps are taken in the local variable, and AL status is written only where the walk ends.
  // On the way from INIT to OP with SAFE-OP refused, the slave stops in PRE-OP and shows 0x12:
  // state 2 plus the error bit 0x10.
  while (state != target) {
    const std::uint8_t next = al::NextStep(state, target);
    // INIT is exempt, so a slave whose EEPROM did not load can still be taken down. Tested before
    // the scripted refusal, this does not use up a one-time one.
    if (next != al::kInit && !registers_.PdiOperational()) {
      SetAlStatus(state, true, esc::kAlCodeEepromError);
      return false;
    }
    // A one-time refusal matches whichever step comes next; a lasting one matches its state even
    // when the walk only passes through it. The code must be stored before reset() discards it.
    if (refusal_ && (refusal_->once || refusal_->state == next)) {
      SetAlStatus(state, true, refusal_->code);
      if (refusal_->once) refusal_.reset();
      return false;
    }
    state = next;
  }
  SetAlStatus(state, false, 0);
  return true;
}

bool VirtualSlave::ReadMemory(std::uint32_t address, std::span<std::uint8_t> destination) const {
  // Comparing the size with the room left, instead of adding it to the address, cannot overflow
  // for an address near the 32-bit limit.
  if (address > kEscMemorySize || destination.size() > kEscMemorySize - address) return false;
  // An access may straddle the border at 0x1000: 8 bytes at 0x0FFC take 4 from the registers and 4
  // from ram_ at offset 0x0FFC + 4 - 0x1000 = 0.
  const std::size_t inRegisters = address < kProcessRamStart
                                      ? std::min<std::size_t>(destination.size(), kProcessRamStart - address)
                                      : 0;
  if (inRegisters != 0) registers_.Read(static_cast<std::uint16_t>(address), destination.first(inRegisters));
  const auto rest = destination.subspan(inRegisters);
  if (!rest.empty()) {
    const std::uint32_t ramOffset = address + static_cast<std::uint32_t>(inRegisters) - kProcessRamStart;
    std::copy_n(ram_.begin() + ramOffset, rest.size(), rest.begin());
  }
  return true;
}

bool VirtualSlave::WriteMemory(std::uint32_t address, std::span<const std::uint8_t> source) {
  if (address > kEscMemorySize || source.size() > kEscMemorySize - address) return false;
  const std::size_t inRegisters =
      address < kProcessRamStart ? std::min<std::size_t>(source.size(), kProcessRamStart - address) : 0;
  if (inRegisters != 0) {
    const EscRegisters::WriteEffects effects =
        registers_.Write(static_cast<std::uint16_t>(address), source.first(inRegisters), eeprom_);
    // The slave's application answers a written AL control with the state
    // it asks for (bits 0-3; bit 4 acknowledges an error, which any
    // request does here).
    if (effects.alControl) RequestState(static_cast<std::uint8_t>(*effects.alControl & al::kStateMask));
    // Kept once set, so a later write in the same frame that does not ask cannot cancel the
    // request.
    latchRequested_ = latchRequested_ || effects.latchReceiveTimes;
  }
  const auto rest = source.subspan(inRegisters);
  if (!rest.empty()) {
    const std::uint32_t ramOffset = address + static_cast<std::uint32_t>(inRegisters) - kProcessRamStart;
    std::copy(rest.begin(), rest.end(), ram_.begin() + ramOffset);
  }
  return true;
}

void VirtualSlave::RunModel() {
  if (!Present()) return;
  // An I/O module's input terminals follow their signals and script whatever the state.
  if (io_ && io_->Active()) {
    constexpr std::size_t kMaxIoInputBytes = 16;  // the largest module has 8
    std::array<std::uint8_t, kMaxIoInputBytes> bytes{};
    const auto inputs = std::span(bytes).first(std::min<std::size_t>(sizes_.inputs, kMaxIoInputBytes));
    ReadMemory(kInputRam, inputs);
    io_->Run(inputs);
    WriteMemory(kInputRam, inputs);
  }
  if (drive_) {
    // Process RAM through the slave's own memory access, one axis block each way.
    constexpr std::size_t kMaxBytes = kDriveAxisBytes * kMaxAxesPerDrive;
    const std::size_t bytes = kDriveAxisBytes * static_cast<std::size_t>(drive_->AxisCount());
    std::array<std::uint8_t, kMaxBytes> outputs{};
    // Starts from zero on each run, so an input byte the drive does not fill is published as 0.
    std::array<std::uint8_t, kMaxBytes> inputs{};
    ReadMemory(kOutputRam, std::span(outputs).first(bytes));
    drive_->Run(std::span(outputs).first(bytes), std::span(inputs).first(bytes), AlState() == al::kOp);
    WriteMemory(kInputRam, std::span(inputs).first(bytes));
  }
}

namespace {

std::size_t ClockBytes(DcKind dc) {
  switch (dc) {
    case DcKind::None: return 0;
    case DcKind::Bits32: return 4;
    case DcKind::Bits64: return 8;
  }
  return 0;
}

// On a 32-bit clock 5'000'000'000 ns reads 705'032'704, what is left after one wrap of
// 4'294'967'296.
std::uint64_t CutToWidth(std::uint64_t value, DcKind dc) {
  return dc == DcKind::Bits32 ? value & 0xFFFF'FFFFu : value;
}

}  // namespace

void VirtualSlave::LatchReceiveTimes(const std::array<std::optional<std::int64_t>, esc::kPorts>& arrivals,
                                     int entryPort) {
  latchRequested_ = false;
  for (int port = 0; port < description_.ports && port < esc::kPorts; ++port) {
    if (const auto& arrival = arrivals[static_cast<std::size_t>(port)]) {
      registers_.SetBytes(static_cast<std::uint16_t>(esc::kReceiveTimePort0 + 4 * port),
                          static_cast<std::uint64_t>(LocalTime(*arrival)), 4);
    }
  }
  const auto& entry = arrivals[static_cast<std::size_t>(entryPort & 3)];
  if (entry) {
    registers_.SetBytes(esc::kReceiveTimeUnit, static_cast<std::uint64_t>(LocalTime(*entry)), ClockBytes(Dc()));
  }
}

std::optional<std::uint64_t> VirtualSlave::SystemTime(std::int64_t networkNs, bool reference) const {
  if (Dc() == DcKind::None) return std::nullopt;
  // The sum is unsigned and wraps, so an offset register holding -1000 in two's complement takes
  // 1000 ns off the local time.
  std::uint64_t time = static_cast<std::uint64_t>(LocalTime(networkNs)) + registers_.Get64(esc::kSystemTimeOffset);
  if (!reference) {
    // The 32-bit delay is read as two halves, low half first: 0x86A0 and 0x0001 make 0x186A0,
    // which is 100'000 ns.
    time += registers_.Get16(esc::kSystemTimeDelay) |
            (std::uint64_t{registers_.Get16(esc::kSystemTimeDelay + 2)} << 16);
  }
  return CutToWidth(time, Dc());
}

void VirtualSlave::ShowSystemTime(std::int64_t networkNs, bool reference) {
  if (const auto time = SystemTime(networkNs, reference)) registers_.SetBytes(esc::kSystemTime, *time, ClockBytes(Dc()));
}

void VirtualSlave::SetAlStatus(std::uint8_t state, bool error, std::uint16_t code) {
  SetRegister16(esc::kAlStatus, static_cast<std::uint16_t>(state | (error ? al::kErrorBit : 0)));
  SetRegister16(esc::kAlStatusCode, code);
}

}  // namespace sim
