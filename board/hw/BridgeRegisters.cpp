/*
 * Splits each register access into 32-bit words with a byte mask and routes every word to the
 * interrupt controller, to a DMA channel's registers or to the command/status word the two
 * channels share. ReadWord and WriteWord decode the same offsets and must stay in step. This class
 * takes no lock of its own; the channels lock for themselves, so an access touching both channels
 * is not atomic as a whole. Reading a command byte can complete a transfer, so the byte mask
 * matters for reads as much as for writes.
 */
#include "hw/BridgeRegisters.h"

#include "hw/WordChunks.h"

namespace sim {

using namespace layout;

namespace {

// Exclusive end of two back-to-back blocks of 4-byte registers, the input channel's first.
constexpr std::uint32_t kDmaRegistersEnd = kInputDmaBase + 2 * 4 * kDmaRegisterCount;
constexpr std::uint32_t kCommandWord = kInputDmaCommand & ~3u;
// Byte lanes of the two command/status bytes inside their shared word.
constexpr unsigned kInputCommandLane = kInputDmaCommand & 3;
constexpr unsigned kOutputCommandLane = kOutputDmaCommand & 3;

// `lane` must be 0 to 3; lane 1 gives 0x0000FF00.
constexpr std::uint32_t LaneMask(unsigned lane) { return 0xFFu << (8 * lane); }

}  // namespace

BridgeRegisters::BridgeRegisters(WordMemory& processData, InterruptController& interrupts)
    : interrupts_(interrupts),
      input_(DmaChannelId::Input, processData, interrupts),
      output_(DmaChannelId::Output, processData, interrupts) {}

std::uint32_t BridgeRegisters::Read(std::uint32_t offset, unsigned width) {
  return ReadThroughWords(offset, width, [this](std::uint32_t wordOffset, std::uint32_t byteMask) {
    return ReadWord(wordOffset, byteMask);
  });
}

void BridgeRegisters::Write(std::uint32_t offset, unsigned width, std::uint32_t value) {
  WriteThroughWords(offset, width, value,
                    [this](std::uint32_t wordOffset, std::uint32_t bits, std::uint32_t byteMask) {
                      WriteWord(wordOffset, bits, byteMask);
                    });
}

std::uint32_t BridgeRegisters::ReadWord(std::uint32_t wordOffset, std::uint32_t byteMask) {
  if (wordOffset == kBridgeInterrupt) return interrupts_.ReadBridge();
  if (wordOffset >= kInputDmaBase && wordOffset < kDmaRegistersEnd) {
    const std::uint32_t index = (wordOffset - kInputDmaBase) / 4;
    // Index kDmaRegisterCount is the output channel's register 0: the comparison picks the block,
    // the remainder the register within it.
    const auto& channel = index < kDmaRegisterCount ? input_ : output_;
    return channel.ReadRegister(static_cast<DmaRegister>(index % kDmaRegisterCount));
  }
  if (wordOffset == kCommandWord) {
    // Only the bytes actually read count as a read of a channel's status.
    std::uint32_t word = 0;
    // ReadCommand ends a running transfer, so calling it for a byte the driver did not read would
    // complete the other channel unobserved.
    if ((byteMask & LaneMask(kInputCommandLane)) != 0) {
      word |= std::uint32_t{input_.ReadCommand()} << (8 * kInputCommandLane);
    }
    if ((byteMask & LaneMask(kOutputCommandLane)) != 0) {
      word |= std::uint32_t{output_.ReadCommand()} << (8 * kOutputCommandLane);
    }
    return word;
  }
  return 0;
}

void BridgeRegisters::WriteWord(std::uint32_t wordOffset, std::uint32_t bits,
                                std::uint32_t byteMask) {
  if (wordOffset == kBridgeInterrupt) {
    interrupts_.WriteBridge(bits, byteMask);
  } else if (wordOffset >= kInputDmaBase && wordOffset < kDmaRegistersEnd) {
    const std::uint32_t index = (wordOffset - kInputDmaBase) / 4;
    auto& channel = index < kDmaRegisterCount ? input_ : output_;
    channel.WriteRegister(static_cast<DmaRegister>(index % kDmaRegisterCount), bits, byteMask);
  } else if (wordOffset == kCommandWord) {
    // A lane that was not written must not reach WriteCommand: that call takes the enable bit from
    // its value each time, so a zero would disable the channel.
    if ((byteMask & LaneMask(kInputCommandLane)) != 0) {
      input_.WriteCommand(static_cast<std::uint8_t>(bits >> (8 * kInputCommandLane)));
    }
    if ((byteMask & LaneMask(kOutputCommandLane)) != 0) {
      output_.WriteCommand(static_cast<std::uint8_t>(bits >> (8 * kOutputCommandLane)));
    }
  }
}

}  // namespace sim
