#include "firmware/ProcessDataExchange.h"

#include <algorithm>
#include <vector>

#include "slaves/AlState.h"
#include "hw/BoardLayout.h"
#include "hw/GatheredWrites.h"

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

bool SynchronisedMarked(std::uint8_t handshake) {
  return (handshake & kSyncRequested) != 0 && (handshake & kSyncDone) != 0;
}

// The bytes of the slave's output mappings: in the output image, or in the
// slave (what it holds now).
void OutputBytes(VirtualSlave& slave, const MemoryArea* image, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  for (const FmmuMapping& mapping : slave.Mappings()) {
    if (mapping.direction != Direction::Output) continue;
    const auto held = slave.MappedBytes(mapping);
    const std::size_t at = bytes.size();
    bytes.resize(at + held.size());
    if (image == nullptr || !image->Read(kOutputImage + mapping.logicalAddress, std::span(bytes).subspan(at))) {
      std::copy(held.begin(), held.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
}

}  // namespace

bool ProcessDataExchange::KeepsOutputs(std::size_t index, std::uint8_t handshake, VirtualSlave& slave,
                                       const MemoryArea& processData) {
  Holding& holding = holding_[index];
  if (OutputsHeld(handshake)) {
    holding.cycles = 1;
    OutputBytes(slave, &processData, holding.imageWhileHeld);
    return true;
  }
  if (holding.cycles == 0) return false;
  // Marked synchronised: an image that still carries what it carried while
  // the outputs were held is one transferred before the library's copy.
  OutputBytes(slave, &processData, image_);
  OutputBytes(slave, nullptr, outputs_);
  const bool stale = image_ == holding.imageWhileHeld && image_ != outputs_;
  if (!SynchronisedMarked(handshake) || holding.cycles > kCatchUpCycles || !stale) {
    holding.cycles = 0;
    return false;
  }
  ++holding.cycles;
  return true;
}

void ProcessDataExchange::Run(VirtualNetwork& network, MemoryArea& processData, MemoryArea& dualPort,
                              const FirmwareOutputs& firmwareOutputs) {
  const bool networkInOp = network.CycleState() == al::kOp;
  const std::size_t count = network.SlaveCount();
  holding_.resize(count);
  // The slaves' inputs and output copies lie back to back: each gathered into runs.
  GatheredWrites inputImage(processData);
  GatheredWrites outputCopy(dualPort);
  for (std::size_t index = 0; index < count; ++index) {
    VirtualSlave& slave = network.Slave(index);
    if (!slave.Present()) continue;
    const auto handshakeAt = kOutputSyncHandshake + static_cast<std::uint32_t>(index);
    const std::uint8_t handshake = dualPort.Load8(handshakeAt);
    const bool held = OutputsHeld(handshake);
    const bool keeps = KeepsOutputs(index, handshake, slave, processData);
    const bool takesOutputs = networkInOp && slave.AlState() == al::kOp && !keeps;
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
          inputImage.Write(kInputImage + (mapping.logicalAddress - kInputAddressBias), slave.MappedBytes(mapping));
        }
      } else {
        outputCopy.Write(kBoardOutputCopy + mapping.logicalAddress, slave.MappedBytes(mapping));
      }
    }
    if (held && (handshake & kSyncCopyReady) == 0) {
      outputCopy.Flush();  // the copy holds the outputs before the handshake says so
      MarkCopyReady(dualPort, static_cast<std::uint32_t>(index));
    }
  }
}

}  // namespace sim
