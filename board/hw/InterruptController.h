#pragma once
// The board's interrupt logic: the bridge's interrupt control and status
// register, the interrupt sources each network's firmware raises (held until
// the driver acknowledges them through the network's bank), the DMA channels'
// interrupts, and the level of the interrupt line derived from them:
//   board active (15)  = a network source is held and board input enable (11)
//   line asserted      = output enable (8) and (15 or DMA active 21 or 22)
// Register reads are lock-free; every change takes one mutex, recomputes the
// level and tells the sink when it changed, so level changes reach the sink
// in order.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "BoardBus.h"
#include "hw/BoardLayout.h"

namespace sim {

// Sources a network's firmware raises; bit values of the bank's status.
enum class NetworkInterrupt : std::uint16_t {
  Answer = 1u << 0,  // a deferred answer was posted
  Cycle = 1u << 1,   // a cycle ended and the input image is written
};

enum class DmaChannelId : int { Input = 0, Output = 1 };

class InterruptController {
 public:
  // Value of the bridge register at 0x68: control bits plus live status bits.
  std::uint32_t ReadBridge() const;
  // Writes the bytes of `byteMask`; the status bits are read-only.
  void WriteBridge(std::uint32_t value, std::uint32_t byteMask);

  // Sources a network holds, in its bank's status bits (0 answer, 1 cycle).
  std::uint16_t NetworkStatus(int network) const {
    return networkStatus_[network].load(std::memory_order_acquire);
  }
  void Raise(int network, NetworkInterrupt source);
  // First acknowledge step: latches the sources held now. Second step:
  // clears the latched ones; sources raised after the first step stay.
  void LatchAcknowledge(int network);
  void CommitAcknowledge(int network);

  // End of a transfer: the channel's interrupt becomes active when its
  // enable is set at that moment. Cleared only by ClearChannel.
  void ChannelDone(DmaChannelId channel);
  void ClearChannel(DmaChannelId channel);

  // Connects the line (null disconnects). The new sink is told the current
  // level at once; after disconnection returns the old one is never called.
  void Attach(wdm::InterruptSink* sink);
  bool LineAsserted() const { return lineAsserted_; }

 private:
  static constexpr std::uint32_t ChannelActiveBit(DmaChannelId channel) {
    return channel == DmaChannelId::Input ? layout::kInputDmaInterruptActive
                                          : layout::kOutputDmaInterruptActive;
  }
  // Recomputes the level and drives the sink on a change. Under mutex_.
  void UpdateLine();

  std::mutex mutex_;  // serialises changes and sink calls
  std::atomic<std::uint32_t> control_{0};        // writable bits of 0x68
  std::atomic<std::uint32_t> channelActive_{0};  // bits 21 and 22
  std::array<std::atomic<std::uint16_t>, layout::kMaxNetworks> networkStatus_{};
  std::array<std::uint16_t, layout::kMaxNetworks> latchedAcknowledge_{};  // under mutex_
  wdm::InterruptSink* sink_ = nullptr;                                     // under mutex_
  std::atomic<bool> lineAsserted_{false};
};

}  // namespace sim
