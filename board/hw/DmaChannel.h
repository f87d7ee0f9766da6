#pragma once
// One DMA channel of the bridge. The input channel copies from the board's
// process-data memory (local bus address 0x70000000 + window 2 offset) to a
// host bus address; the output channel copies the other way. The direction
// is fixed per channel; the mode and descriptor registers are kept for the
// driver to read back but do not change what the channel does.
//
// Timing, chosen to be deterministic: a start (bit 1, channel enabled and
// idle) clears done (bit 4) and moves the data at once. The transfer counts
// as running until the command/status byte is next read (that read still
// shows bit 4 clear, so the driver sees its start take) or until the
// firmware serves the channel; then bit 4 is set and the channel interrupt
// raised. A transfer whose range is refused or lies outside window 2, or
// that runs while no DMA port is attached, moves nothing and still
// completes; it is counted as failed. Length 0 completes without a copy.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "BoardBus.h"
#include "hw/BoardLayout.h"
#include "hw/InterruptController.h"
#include "hw/WordMemory.h"

namespace sim {

struct DmaStatistics {
  std::uint64_t completed = 0;  // transfers that moved their data (length 0 included)
  std::uint64_t failed = 0;     // transfers refused by the range checks
  std::uint64_t aborted = 0;    // running transfers ended by an abort
  // Completions whose interrupt was cleared before any read of the command
  // byte had shown the channel done: a clear meant for an earlier transfer
  // that took this one's interrupt with it.
  std::uint64_t unseenCompletionsCleared = 0;
};

class DmaChannel {
 public:
  DmaChannel(DmaChannelId id, WordMemory& processData, InterruptController& interrupts);

  std::uint32_t ReadRegister(layout::DmaRegister reg) const;
  void WriteRegister(layout::DmaRegister reg, std::uint32_t value, std::uint32_t byteMask);

  // The command/status byte; see the timing above.
  std::uint8_t ReadCommand();
  void WriteCommand(std::uint8_t value);

  // Completes a running transfer now (the firmware's cycle serves the DMA).
  void CompleteRunning();

  // What the firmware knows of the transfers that carry its memory to the
  // host: how many have started so far, and whether one that started after
  // the first `started` and read from network `network`'s process-data area
  // has finished (its data is the host's).
  std::uint64_t TransfersStarted() const;
  bool FinishedSince(std::uint64_t started, int network) const;
  // Transfers so far that moved data out of network `network`'s process-data
  // area (0 for a network the board cannot have).
  std::uint64_t TransfersFrom(int network) const;
  bool Enabled() const;

  // Connects the host memory reached by bus addresses; null disconnects and
  // returns only when no transfer is using the old one.
  void Attach(wdm::DmaMemory* memory);

  DmaStatistics Statistics() const;

 private:
  // Moves the data of the programmed transfer; false when refused. Under mutex_.
  bool MoveData();
  void CompleteLocked();

  const DmaChannelId id_;
  WordMemory& processData_;
  InterruptController& interrupts_;

  mutable std::mutex mutex_;
  std::array<std::uint32_t, layout::kDmaRegisterCount> registers_{};
  bool enabled_ = false;
  bool running_ = false;
  bool completionSeen_ = true;  // a read has shown the last completion (done)
  std::uint64_t started_ = 0;   // transfers started, the running one included
  std::optional<int> runningNetwork_;  // whose area the running transfer read
  std::array<std::uint64_t, layout::kMaxNetworks> finishedUpTo_{};  // per area: the number of its last finished transfer
  std::array<std::uint64_t, layout::kMaxNetworks> movedFrom_{};     // per area: transfers that moved its data
  wdm::DmaMemory* dmaMemory_ = nullptr;
  std::vector<std::uint8_t> staging_;  // one window 2 worth, so a transfer never allocates
  DmaStatistics statistics_;
};

}  // namespace sim
