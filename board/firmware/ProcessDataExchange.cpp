#include "firmware/ProcessDataExchange.h"

#include "slaves/AlState.h"
#include "hw/BoardLayout.h"

namespace sim {

using namespace layout;
using Direction = FmmuMapping::Direction;

namespace {

// The slave's handshake byte asks the board to keep the slave's outputs.
bool OutputsHeld(std::uint8_t handshake) {
  return (handshake & kSyncRequested) != 0 && (handshake & kSyncDone) == 0;
}

// Sets bit 1 of slave `index`'s handshake byte without disturbing the other
// three bytes of its word (the driver and the library rewrite whole words,
// so a lost update is repeated on the next cycle).
void MarkCopyReady(MemoryArea& dualPort, std::uint32_t index) {
  const std::uint32_t offset = kOutputSyncHandshake + index;
  dualPort.Modify32(offset & ~3u, 0, std::uint32_t{kSyncCopyReady} << (8 * (offset & 3u)));
}

}  // namespace

void ExchangeProcessData(VirtualNetwork& network, MemoryArea& processData, MemoryArea& dualPort,
                         const FirmwareOutputs& firmwareOutputs) {
  const bool networkInOp = network.State() == al::kOp;
  const std::size_t count = network.SlaveCount();
  for (std::size_t index = 0; index < count; ++index) {
    VirtualSlave& slave = network.Slave(index);
    if (!slave.Present()) continue;
    const auto handshakeAt = kOutputSyncHandshake + static_cast<std::uint32_t>(index);
    const std::uint8_t handshake = dualPort.Load8(handshakeAt);
    const bool held = OutputsHeld(handshake);
    const bool takesOutputs = networkInOp && slave.AlState() == al::kOp && !held;
    const bool givesInputs = al::ExchangesInputs(slave.AlState());

    const auto& mappings = slave.Mappings();
    if (takesOutputs) {
      for (const FmmuMapping& mapping : mappings) {
        if (mapping.direction == Direction::Output) {
          processData.Read(kOutputImage + mapping.logicalAddress, slave.MappedBytes(mapping));
        }
      }
      if (firmwareOutputs) firmwareOutputs(index, slave);
    }
    slave.RunModel();
    for (const FmmuMapping& mapping : mappings) {
      if (mapping.direction == Direction::Input) {
        if (givesInputs) {
          processData.Write(kInputImage + (mapping.logicalAddress - kInputAddressBias), slave.MappedBytes(mapping));
        }
      } else {
        dualPort.Write(kBoardOutputCopy + mapping.logicalAddress, slave.MappedBytes(mapping));
      }
    }
    if (held && (handshake & kSyncCopyReady) == 0) MarkCopyReady(dualPort, static_cast<std::uint32_t>(index));
  }
}

}  // namespace sim
