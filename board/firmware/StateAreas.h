#pragma once
// The areas of a network's dual-port memory that report its state to the
// driver and the library: the information block (state byte with the
// distributed-clock ready bit, processing times, firmware versions), the
// slave count, one state byte per slave with the change bitmap and the
// change flag.
//
// The driver reads the bitmap once the flag is set and then clears the flag,
// never the bitmap. So the bitmap starts afresh whenever the flag reads
// clear; groups that change while the flag is still set are flagged again
// after the driver's clear, because the driver may have read the bitmap
// before they were added. Each change reaches the driver, at worst twice.

#include <array>
#include <cstdint>

#include "BoardDescription.h"
#include "hw/BoardLayout.h"
#include "hw/MemoryArea.h"
#include "slaves/VirtualNetwork.h"

namespace sim {

class StateAreas {
 public:
  void WriteFirmwareInfo(MemoryArea& area, const FirmwareInfo& info);
  // The state byte: `state` in bits 0-3, `dcReady` in bit 4; the run-state
  // byte: `runState` in bits 0-3.
  void WriteNetworkState(MemoryArea& area, std::uint8_t state, std::uint8_t runState, bool dcReady);
  void WriteProcessingTimes(MemoryArea& area, std::uint32_t lastUs, std::uint32_t longestUs);

  // Publishes the slave count and the slaves' state bytes; flags the groups
  // whose bytes changed since the last call.
  void PublishSlaveStates(MemoryArea& area, const VirtualNetwork& network);

 private:
  // One bit per group of four slaves, laid out as the bitmap's words.
  using Groups = std::array<std::uint32_t, layout::kSlaveChangeBitmapWords>;

  std::array<std::uint8_t, layout::kMaxSlaves> published_{};  // state bytes as written
  Groups bitmap_{};  // as written
  Groups reannounce_{};
  std::uint32_t slaveCountWord_ = 0;
  bool countWritten_ = false;
};

}  // namespace sim
