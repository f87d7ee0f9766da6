/*
 * Copies blocks between process-data memory and host memory on a driver's start command, and keeps
 * the bookkeeping that makes the copy look like a transfer in progress. WriteCommand copies
 * through MoveData and leaves the channel running; ReadCommand or CompleteRunning later ends it
 * through CompleteLocked. mutex_ stays held during the copy and during calls into the interrupt
 * controller, so locks are taken channel first, controller second.
 */
#include "hw/DmaChannel.h"

#include <span>
#include <utility>

namespace sim {

using namespace layout;

namespace {

// The network whose process-data area holds local bus address `local`.
std::optional<int> AreaOf(std::uint32_t local) {
  if (local < kLocalBusBase) return std::nullopt;
  // A transfer belongs to the area holding its first byte, however long it is.
  const std::uint32_t network = (local - kLocalBusBase) / kProcessDataAreaSize;
  return network < static_cast<std::uint32_t>(kMaxNetworks) ? std::optional<int>(static_cast<int>(network)) : std::nullopt;
}

}  // namespace

// Staging is as large as the memory, so a length that passes the range check in MoveData fits.
DmaChannel::DmaChannel(DmaChannelId id, WordMemory& processData, InterruptController& interrupts)
    : id_(id), processData_(processData), interrupts_(interrupts), staging_(processData.Size()) {}

std::uint32_t DmaChannel::ReadRegister(DmaRegister reg) const {
  std::lock_guard lock(mutex_);
  return registers_[static_cast<int>(reg)];
}

void DmaChannel::WriteRegister(DmaRegister reg, std::uint32_t value, std::uint32_t byteMask) {
  std::lock_guard lock(mutex_);
  std::uint32_t& stored = registers_[static_cast<int>(reg)];
  stored = (stored & ~byteMask) | (value & byteMask);
}

std::uint8_t DmaChannel::ReadCommand() {
  std::lock_guard lock(mutex_);
  // Taken before CompleteLocked runs, so the read that ends a transfer still reports it as not
  // done.
  const std::uint8_t value = (enabled_ ? kDmaEnabled : 0) | (running_ ? 0 : kDmaDone);
  if (running_) {
    CompleteLocked();
  } else {
    completionSeen_ = true;
  }
  return value;
}

void DmaChannel::WriteCommand(std::uint8_t value) {
  std::lock_guard lock(mutex_);
  enabled_ = (value & kDmaEnabled) != 0;
  if ((value & kDmaClearInterrupt) != 0) {
    interrupts_.ClearChannel(id_);
    // The exchange also marks the completion as seen, so clearing twice counts it once.
    if (!std::exchange(completionSeen_, true)) ++statistics_.unseenCompletionsCleared;
  }
  // Abort wins over a start in the same byte. Data already copied stays copied, and no interrupt
  // is raised for the aborted transfer.
  if ((value & kDmaAbort) != 0) {
    if (running_) {
      running_ = false;
      runningNetwork_.reset();
      ++statistics_.aborted;
    }
    return;
  }
  if ((value & kDmaStart) != 0 && enabled_ && !running_) {
    // Numbers begin at 1, and failed transfers use one up too.
    ++started_;
    runningNetwork_.reset();
    if (MoveData()) {
      ++statistics_.completed;
      runningNetwork_ = AreaOf(registers_[static_cast<int>(DmaRegister::LocalAddress)]);
      if (runningNetwork_) ++movedFrom_[static_cast<std::size_t>(*runningNetwork_)];
    } else {
      ++statistics_.failed;
    }
    // Set even after a failed copy, so the driver still gets its completion.
    running_ = true;
  }
}

void DmaChannel::CompleteRunning() {
  std::lock_guard lock(mutex_);
  if (running_) CompleteLocked();
}

std::uint64_t DmaChannel::TransfersStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool DmaChannel::FinishedSince(std::uint64_t started, int network) const {
  std::lock_guard lock(mutex_);
  // Strictly greater: with `started` 5, transfer 5 does not count but transfer 6 does.
  return network >= 0 && network < kMaxNetworks && finishedUpTo_[static_cast<std::size_t>(network)] > started;
}

std::uint64_t DmaChannel::TransfersFrom(int network) const {
  std::lock_guard lock(mutex_);
  return network >= 0 && network < kMaxNetworks ? movedFrom_[static_cast<std::size_t>(network)] : 0;
}

bool DmaChannel::Enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void DmaChannel::CompleteLocked() {
  // No start is accepted while one is running, so started_ is still the number of the transfer
  // ending here.
  if (runningNetwork_) finishedUpTo_[static_cast<std::size_t>(*runningNetwork_)] = started_;
  runningNetwork_.reset();
  running_ = false;
  completionSeen_ = false;
  interrupts_.ChannelDone(id_);
}

void DmaChannel::Attach(wdm::DmaMemory* memory) {
  std::lock_guard lock(mutex_);
  dmaMemory_ = memory;
}

DmaStatistics DmaChannel::Statistics() const {
  std::lock_guard lock(mutex_);
  return statistics_;
}

bool DmaChannel::MoveData() {
  const std::uint32_t length = registers_[static_cast<int>(DmaRegister::Length)];
  // Tested first, so an empty transfer succeeds even with no memory attached or an address outside
  // the board.
  if (length == 0) return true;
  const std::uint32_t local = registers_[static_cast<int>(DmaRegister::LocalAddress)];
  const std::uint32_t hostAddress = registers_[static_cast<int>(DmaRegister::HostAddress)];
  if (dmaMemory_ == nullptr || local < kLocalBusBase) return false;
  const std::uint32_t offset = local - kLocalBusBase;
  if (!processData_.Contains(offset, length)) return false;

  const std::span<std::uint8_t> data(staging_.data(), length);
  if (id_ == DmaChannelId::Input) {
    processData_.ReadBytes(offset, data);
    return dmaMemory_->Write(hostAddress, data.data(), data.size());
  }
  // Process data is written only after the whole host read succeeded, so a refused read leaves it
  // unchanged.
  if (!dmaMemory_->Read(hostAddress, data.data(), data.size())) return false;
  processData_.WriteBytes(offset, data);
  return true;
}

}  // namespace sim
