/*
 * Routes the driver's accesses to the part of the board behind each window, and gives the firmware
 * side views of the same memories. Read and Write first check the range and then pick the bridge,
 * the dual-port window or one of the two plain word memories. The bridge and the dual-port window
 * share one interrupt controller, which RaiseInterrupt also feeds.
 */
#include "hw/Board.h"

#include <stdexcept>

namespace sim {

using namespace layout;

namespace {

// Returns its argument so that the check can run inside the initializer list, before a member is
// sized from the description.
const BoardDescription& Checked(const BoardDescription& description) {
  if (auto fault = CheckBoardDescription(description)) throw std::invalid_argument(*fault);
  return description;
}

bool IsNetwork(int network, int networkCount) { return network >= 0 && network < networkCount; }

}  // namespace

// Members are built in the order of their declaration: description_ must stay first, and
// processData_ and interrupts_ must precede the parts that receive them.
Board::Board(const BoardDescription& description)
    : description_(Checked(description)),
      processData_(description_.windowSizes[kProcessDataWindow]),
      plainMemory_(description_.windowSizes[kPlainWindow]),
      bridge_(processData_, interrupts_),
      dualPort_(description_.windowSizes[kDualPortWindow], description_.networkCount,
                description_.idSwitch, interrupts_) {}

std::uint16_t Board::SubsystemId() const {
  // An id given in the description wins over the one derived from the network count.
  if (description_.subsystemId) return *description_.subsystemId;
  return description_.networkCount == 2 ? kSubsystemIdTwoNetworks : kSubsystemIdOneNetwork;
}

std::uint16_t Board::ConfigRead16(std::uint32_t offset) {
  return offset == kConfigSubsystemId ? SubsystemId() : 0;
}

std::size_t Board::WindowSize(int window) const {
  return window >= 0 && window < kWindowCount ? description_.windowSizes[window] : 0;
}

std::uint32_t Board::Read(int window, std::uint32_t offset, unsigned width) {
  // An access that only partly fits is refused whole: four bytes at two below the window's end
  // read as 0, and such a write is dropped.
  if (!InWindow(window, offset, width)) return 0;
  switch (window) {
    case kBridgeWindow:
      return bridge_.Read(offset, width);
    case kDualPortWindow:
      return dualPort_.Read(offset, width);
    case kProcessDataWindow:
      return processData_.Load(offset, width);
    default:
      return plainMemory_.Load(offset, width);
  }
}

void Board::Write(int window, std::uint32_t offset, unsigned width, std::uint32_t value) {
  if (!InWindow(window, offset, width)) return;
  switch (window) {
    case kBridgeWindow:
      bridge_.Write(offset, width, value);
      break;
    case kDualPortWindow:
      dualPort_.Write(offset, width, value);
      break;
    case kProcessDataWindow:
      processData_.Store(offset, width, value);
      break;
    default:
      plainMemory_.Store(offset, width, value);
      break;
  }
}

void Board::Attach(wdm::InterruptSink* interruptLine, wdm::DmaMemory* dmaMemory) {
  // Both channels work on the same host memory.
  bridge_.Channel(DmaChannelId::Input).Attach(dmaMemory);
  bridge_.Channel(DmaChannelId::Output).Attach(dmaMemory);
  interrupts_.Attach(interruptLine);
}

MemoryArea Board::DualPortArea(int network) {
  if (!IsNetwork(network, NetworkCount())) return MemoryArea(dualPort_.Ram(), 0, 0);
  // Network 1 starts at 0x4000 here, and at 0x8000 in the process-data memory.
  return MemoryArea(dualPort_.Ram(), kDualPortAreaSize * network, kDualPortAreaSize);
}

MemoryArea Board::ProcessDataArea(int network) {
  if (!IsNetwork(network, NetworkCount())) return MemoryArea(processData_, 0, 0);
  return MemoryArea(processData_, kProcessDataAreaSize * network, kProcessDataAreaSize);
}

bool Board::RaiseInterrupt(int network, NetworkInterrupt source) {
  if (!IsNetwork(network, NetworkCount())) return false;
  interrupts_.Raise(network, source);
  return true;
}

void Board::ServeDma() {
  bridge_.Channel(DmaChannelId::Input).CompleteRunning();
  bridge_.Channel(DmaChannelId::Output).CompleteRunning();
}

}  // namespace sim
