#pragma once
// The process-data part of a network's cycle, between the virtual slaves
// and the board's memory:
//   1. outputs: while the network and the slave are in OP, each output
//      mapping takes its bytes from the output image (window 2, 0x1000)
//      into the slave's memory - except for a slave whose outputs are being
//      synchronised (handshake requested and not yet done): it keeps the
//      outputs it has;
//   2. the firmware puts its own outputs over them (the control words and
//      targets of the drive axes it drives), then the slave's kind runs its
//      cycle;
//   3. inputs: in SAFE-OP and OP each input mapping puts the slave's bytes
//      into the input image (window 2, 0x0000) at its logical address less
//      the input bias;
//   4. the board's output copy (dual-port 0x1800) receives the outputs each
//      slave really holds, and a requested handshake is answered (bit 1)
//      once that copy holds them.
// A slave marked synchronised keeps its outputs while the output image
// still carries what it carried during the hold (a transfer of the host's
// image may have started before the library copied the outputs into it),
// for a few cycles at most.
// Absent slaves exchange nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "hw/MemoryArea.h"
#include "slaves/VirtualNetwork.h"

namespace sim {

// Writes the firmware's own outputs into a slave that takes outputs in this cycle.
using FirmwareOutputs = std::function<void(std::size_t slaveIndex, VirtualSlave& slave)>;

class ProcessDataExchange {
 public:
  // Cycles a synchronised slave waits at most for the image to carry its outputs.
  static constexpr std::uint8_t kCatchUpCycles = 4;

  void Run(VirtualNetwork& network, MemoryArea& processData, MemoryArea& dualPort,
           const FirmwareOutputs& firmwareOutputs = {});

 private:
  // Whether the slave keeps its outputs in this cycle.
  bool KeepsOutputs(std::size_t index, std::uint8_t handshake, VirtualSlave& slave, const MemoryArea& processData);

  struct Holding {
    // 0 while the outputs flow, else 1 + the cycles waited since the mark.
    std::uint8_t cycles = 0;
    std::vector<std::uint8_t> imageWhileHeld;  // the output image's bytes during the hold
  };
  std::vector<Holding> holding_;
  std::vector<std::uint8_t> image_, outputs_;  // scratch
};

}  // namespace sim
