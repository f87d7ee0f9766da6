#include "slaves/VirtualSlave.h"

#include <algorithm>
#include <cstring>

#include "slaves/AlState.h"
#include "slaves/CoeDictionaries.h"

namespace sim {

VirtualSlave::VirtualSlave(const SlaveDescription& description)
    : description_(description),
      sizes_(ProcessDataOf(description.kind, description.axes)),
      memory_(kEscMemorySize, 0),
      coe_(DictionaryOf(description)) {
  SetRegister16(esc::kTypeRevision, esc::kSimulatedTypeRevision);
  SetRegister16(esc::kBuild, esc::kSimulatedBuild);
  SetRegister16(esc::kFmmuSmCount, esc::kSimulatedFmmuSmCount);
  SetRegister16(esc::kRamSizePorts, esc::kSimulatedRamSizePorts);
  RestoreDescription();
  SetAlStatus(al::kInit, false, 0);
}

void VirtualSlave::RestoreDescription() {
  mappings_ = description_.mappings;
  SetRegister16(esc::kStationAddress, description_.stationAddress);
  SetRegister16(esc::kStationAlias, description_.alias);
}

void VirtualSlave::SetPresent(bool present) {
  if (present && !present_) {
    SetAlStatus(al::kInit, false, 0);
    coe_.PowerUp();
  }
  present_ = present;
}

void VirtualSlave::RequestState(std::uint8_t target) {
  if (!al::IsState(target)) return;
  std::uint8_t state = AlState();
  SetAlStatus(state, false, 0);
  while (state != target) {
    const std::uint8_t next = al::NextStep(state, target);
    if (refusal_ && refusal_->state == next) {
      SetAlStatus(state, true, refusal_->code);
      return;
    }
    state = next;
  }
  SetAlStatus(state, false, 0);
}

std::uint16_t VirtualSlave::Register16(std::uint16_t address) const {
  if (std::uint32_t{address} + 2 > memory_.size()) return 0;
  return static_cast<std::uint16_t>(memory_[address] | (memory_[address + 1u] << 8));
}

void VirtualSlave::SetRegister16(std::uint16_t address, std::uint16_t value) {
  if (std::uint32_t{address} + 2 > memory_.size()) return;
  memory_[address] = static_cast<std::uint8_t>(value);
  memory_[address + 1u] = static_cast<std::uint8_t>(value >> 8);
}

bool VirtualSlave::ReadMemory(std::uint32_t address, std::span<std::uint8_t> destination) const {
  if (address > memory_.size() || destination.size() > memory_.size() - address) return false;
  std::copy_n(memory_.begin() + address, destination.size(), destination.begin());
  return true;
}

bool VirtualSlave::WriteMemory(std::uint32_t address, std::span<const std::uint8_t> source) {
  if (address > memory_.size() || source.size() > memory_.size() - address) return false;
  std::copy(source.begin(), source.end(), memory_.begin() + address);
  return true;
}

void VirtualSlave::RunModel() {
  if (!present_ || AlState() != al::kOp) return;
  if (description_.kind == SlaveKind::ServoDrive) {
    // An ideal drive: each axis is where it was told to be, at the speed it
    // was told (position and velocity follow the control word's targets).
    for (int axis = 0; axis < description_.axes; ++axis) {
      const std::size_t offset = static_cast<std::size_t>(axis) * kDriveAxisBytes + 2;
      std::memcpy(memory_.data() + kInputRam + offset, memory_.data() + kOutputRam + offset, 8);
    }
  }
}

void VirtualSlave::SetAlStatus(std::uint8_t state, bool error, std::uint16_t code) {
  SetRegister16(esc::kAlStatus, static_cast<std::uint16_t>(state | (error ? al::kErrorBit : 0)));
  SetRegister16(esc::kAlStatusCode, code);
}

}  // namespace sim
