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
// Absent slaves exchange nothing.

#include <cstddef>
#include <functional>

#include "hw/MemoryArea.h"
#include "slaves/VirtualNetwork.h"

namespace sim {

// Writes the firmware's own outputs into a slave that takes outputs in this cycle.
using FirmwareOutputs = std::function<void(std::size_t slaveIndex, VirtualSlave& slave)>;

void ExchangeProcessData(VirtualNetwork& network, MemoryArea& processData, MemoryArea& dualPort,
                         const FirmwareOutputs& firmwareOutputs = {});

}  // namespace sim
