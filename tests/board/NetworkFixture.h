/*
 * Lets a test work one board from two sides: through window reads and writes on the board's
 * hardware, as a host would, and directly through the engine of network 0. Cycles come from Step,
 * which drives network 0's cycle source, so a test writes or posts first, then steps, then reads
 * the outcome. Both sides refer to the single board the fixture holds.
 */
#pragma once
// A simulated board stepped by the test, with network 0 holding the slaves
// a test asks for, and the driver's view of its memory: window 2 images,
// the dual-port area and the command mailbox.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "slaves/AlState.h"
#include "hw/BoardLayout.h"
#include "MailboxDriverSide.h"
#include "SimulatedBoard.h"

namespace sim::test {

using Bytes = std::vector<std::uint8_t>;

inline BoardDescription WithSlaves(std::vector<SlaveDescription> slaves) {
  BoardDescription description;
  description.networkCount = 1;
  description.networks[0].slaves = std::move(slaves);
  return description;
}

class SteppedNetwork {
 public:
  explicit SteppedNetwork(const BoardDescription& description) : board(description) {}

  void Step(std::uint32_t cycles = 1) { board.CycleSourceOf(0).Step(cycles); }

  Bytes InputImage(std::uint32_t offset, std::size_t length) {
    return ReadBytes(layout::kProcessDataWindow, layout::kInputImage + offset, length);
  }
  void WriteOutputImage(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      board.Hardware().Write8(layout::kProcessDataWindow, layout::kOutputImage + offset + static_cast<std::uint32_t>(i),
                              bytes[i]);
    }
  }
  Bytes DualPort(std::uint32_t offset, std::size_t length) {
    return ReadBytes(layout::kDualPortWindow, offset, length);
  }
  std::uint32_t DualPort32(std::uint32_t offset) { return board.Hardware().Read32(layout::kDualPortWindow, offset); }
  void WriteDualPort32(std::uint32_t offset, std::uint32_t value) {
    board.Hardware().Write32(layout::kDualPortWindow, offset, value);
  }

  // Must stay declared before net and driver: members are initialised in declaration order, and
  // both of those are bound to this board.
  SimulatedBoard board;
  NetworkEngine& net = board.Network(0);
  MailboxDriverSide driver{board.Hardware(), 0};

 private:
  // Reads byte by byte, so offset and length need no alignment; a length of 0 gives an empty
  // vector.
  Bytes ReadBytes(int window, std::uint32_t offset, std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
      bytes[i] = board.Hardware().Read8(window, offset + static_cast<std::uint32_t>(i));
    }
    return bytes;
  }
};

}  // namespace sim::test
