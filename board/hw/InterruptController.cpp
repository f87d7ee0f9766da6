/*
 * Merges the control bits, the DMA channels' flags and the networks' held sources into one line
 * level. A change is made under mutex_ and followed by UpdateLine; LatchAcknowledge only takes a
 * snapshot, so it leaves the level alone. The sink is called with mutex_ held, so it must not call
 * back into a method that takes it.
 */
#include "hw/InterruptController.h"

namespace sim {

using namespace layout;

std::uint32_t InterruptController::ReadBridge() const {
  const std::uint32_t control = control_.load(std::memory_order_acquire);
  std::uint32_t value = control | channelActive_.load(std::memory_order_acquire);
  // The board-active bit is worked out on each read and never stored. Sources held while the
  // enable is off show up as soon as it is set.
  if ((control & kBoardInterruptEnable) != 0) {
    for (const auto& status : networkStatus_) {
      if (status.load(std::memory_order_acquire) != 0) {
        value |= kBoardInterruptActive;
        break;
      }
    }
  }
  return value;
}

void InterruptController::WriteBridge(std::uint32_t value, std::uint32_t byteMask) {
  std::lock_guard lock(mutex_);
  // Masking out the status bits lets a driver write back a value it read without storing live
  // status in control_, where it would stick.
  const std::uint32_t writable = byteMask & ~kBridgeStatusBits;
  const std::uint32_t old = control_.load(std::memory_order_relaxed);
  control_.store((old & ~writable) | (value & writable), std::memory_order_release);
  UpdateLine();
}

void InterruptController::Raise(int network, NetworkInterrupt source) {
  std::lock_guard lock(mutex_);
  constexpr auto kKnownSources = static_cast<std::uint16_t>(
      static_cast<std::uint16_t>(NetworkInterrupt::Answer) |
      static_cast<std::uint16_t>(NetworkInterrupt::Cycle));
  networkStatus_[network].fetch_or(static_cast<std::uint16_t>(source) & kKnownSources,
                                   std::memory_order_acq_rel);
  UpdateLine();
}

void InterruptController::LatchAcknowledge(int network) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier latch that was not committed.
  latchedAcknowledge_[network] = networkStatus_[network].load(std::memory_order_relaxed);
}

void InterruptController::CommitAcknowledge(int network) {
  std::lock_guard lock(mutex_);
  // If Answer (1) was latched and Cycle (2) raised since, status 3 becomes 2 and the source still
  // counts towards the line.
  networkStatus_[network].fetch_and(static_cast<std::uint16_t>(~latchedAcknowledge_[network]),
                                    std::memory_order_acq_rel);
  latchedAcknowledge_[network] = 0;
  UpdateLine();
}

void InterruptController::ChannelDone(DmaChannelId channel) {
  std::lock_guard lock(mutex_);
  const std::uint32_t enable = channel == DmaChannelId::Input ? kInputDmaInterruptEnable
                                                              : kOutputDmaInterruptEnable;
  // A completion that finds its enable off is not remembered, so setting the enable later raises
  // nothing for it.
  if ((control_.load(std::memory_order_relaxed) & enable) == 0) return;
  channelActive_.fetch_or(ChannelActiveBit(channel), std::memory_order_acq_rel);
  UpdateLine();
}

void InterruptController::ClearChannel(DmaChannelId channel) {
  std::lock_guard lock(mutex_);
  channelActive_.fetch_and(~ChannelActiveBit(channel), std::memory_order_acq_rel);
  UpdateLine();
}

void InterruptController::Attach(wdm::InterruptSink* sink) {
  std::lock_guard lock(mutex_);
  sink_ = sink;
  if (sink_ != nullptr) sink_->SetLevel(lineAsserted_.load(std::memory_order_relaxed));
}

void InterruptController::UpdateLine() {
  // ReadBridge takes no lock, so it can be called here with mutex_ held.
  const std::uint32_t bridge = ReadBridge();
  const bool asserted = (bridge & kInterruptOutputEnable) != 0 &&
                        (bridge & (kBoardInterruptActive | kInputDmaInterruptActive |
                                   kOutputDmaInterruptActive)) != 0;
  if (asserted == lineAsserted_.load(std::memory_order_relaxed)) return;
  lineAsserted_.store(asserted, std::memory_order_release);
  if (sink_ != nullptr) sink_->SetLevel(asserted);
}

}  // namespace sim
