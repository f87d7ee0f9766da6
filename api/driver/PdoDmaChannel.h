#pragma once
// One DMA channel of the bridge (input: board to host, or output: host to
// board), shared by the board's networks. Per network it keeps a 2048-byte
// common buffer the board reaches by bus address and a state word:
// restart wanted (a start found the channel busy) and transfer in progress.
//
// Not locked by itself: starts, completions and teardown run under the
// device's DPC lock. Setup and the buffer release run at passive level.

#include <array>
#include <cstdint>
#include <memory>

#include "BoardLayout.h"
#include "BoardWindows.h"
#include "DmaAdapter.h"
#include "NetCtxtConst.h"

namespace vexo {

class PdoDmaChannel {
 public:
  static constexpr std::uint32_t kRestartWanted = 1u << 1;
  static constexpr std::uint32_t kInProgress = 1u << 2;
  static constexpr int kStartTries = 10;
  static constexpr int kDoneReads = 20;
  static constexpr int kAbortTries = 10;
  static constexpr std::uint32_t kAbortWaitMs = 35;

  using Buffers = std::array<std::unique_ptr<wdm::CommonBuffer>, kNetsPerBoard>;

  PdoDmaChannel(const board::DmaChannelRegs& regs, const BoardWindows& windows) : regs_(regs), windows_(windows) {}

  // Allocates the buffers of `netCount` networks (replacing earlier ones)
  // and programs the channel for network 0. A network whose buffer could
  // not be had never transfers.
  void Setup(wdm::DmaAdapter& adapter, unsigned netCount);
  // Disables the channel and its interrupt and aborts a running transfer;
  // nothing when the channel was not set up. The buffers stay until
  // TakeBuffers.
  void Teardown();
  // Hands the buffers out so that they are freed outside the DPC lock;
  // from then on no network transfers.
  Buffers TakeBuffers();

  // Steps before a start: false (and restart wanted noted) when the channel
  // is busy; false without a note when the network has no buffer. True
  // means idle: a transfer of the network still marked has finished.
  bool ClaimIdle(unsigned net);
  // Programs and starts the transfer of `length` bytes (at most 2048) of
  // network `net`, after a successful ClaimIdle; true when it runs.
  bool Launch(unsigned net, std::uint32_t length);
  // True when the channel is idle (after at most kAbortTries aborts).
  bool Abort();

  // The network's transfer finished: true (and the mark cleared) when one
  // was in progress and the channel reads idle. A transfer still running
  // (a completion reported for an earlier one) stays marked.
  bool TakeFinished(unsigned net) {
    return (State(net) & kInProgress) != 0 && (ReadCmd() & board::kDmaDone) != 0 && TakeBit(net, kInProgress);
  }
  bool InProgress(unsigned net) const { return (State(net) & kInProgress) != 0; }
  bool RestartWanted(unsigned net) const { return net < kNetsPerBoard && (state_[net] & kRestartWanted) != 0; }
  std::uint32_t State(unsigned net) const { return net < kNetsPerBoard ? state_[net] : 0; }

  // Host side of the network's buffer; null without one.
  std::uint8_t* Buffer(unsigned net) const {
    return net < kNetsPerBoard && buffers_[net] ? buffers_[net]->Data() : nullptr;
  }

 private:
  bool TakeBit(unsigned net, std::uint32_t bit);
  std::uint8_t ReadCmd() const { return windows_.Read8(board::kBridgeWindow, regs_.cmdStatus); }
  void WriteCmd(std::uint8_t value) const { windows_.Write8(board::kBridgeWindow, regs_.cmdStatus, value); }
  void WriteReg(std::uint32_t reg, std::uint32_t value) const { windows_.Write32(board::kBridgeWindow, reg, value); }

  const board::DmaChannelRegs& regs_;
  const BoardWindows& windows_;
  Buffers buffers_;
  std::array<std::uint32_t, kNetsPerBoard> state_{};
  bool setUp_ = false;  // registers programmed, not yet torn down
};

}  // namespace vexo
