#pragma once
// Output-bit events of a network: the firmware tells the driver that it set
// or cleared one bit of the output image itself, so the host's image follows.
// The dual-port holds one event at a time (flag 0x620, address 0x624, value
// 0x628); further events wait here, in order, until the driver clears the
// flag. Not thread-safe: the network's engine guards it.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "hw/MemoryArea.h"

namespace sim {

struct OutputBitEvent {
  std::uint16_t byte = 0;   // image byte, 14 bits
  std::uint16_t bit = 0;    // bit number
  std::uint32_t value = 0;  // non-zero sets the bit, zero clears it
};

class OutputBitEvents {
 public:
  static constexpr std::size_t kMaxWaiting = 256;
  static constexpr std::uint16_t kMaxByte = 0x3FFF;

  // False (nothing queued) when the byte does not fit its 14 bits or too
  // many events wait.
  bool Queue(const OutputBitEvent& event);
  // Posts the next event when the driver has taken the last one.
  void Deliver(MemoryArea& dualPort);
  std::size_t Waiting() const { return waiting_.size(); }

 private:
  std::deque<OutputBitEvent> waiting_;
};

}  // namespace sim
