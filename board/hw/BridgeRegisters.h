#pragma once
// Window 0 of the board: the bridge's interrupt control and status register
// and its two DMA channels. Other offsets read 0 and ignore writes.

#include <cstdint>

#include "hw/DmaChannel.h"
#include "hw/InterruptController.h"
#include "hw/WordMemory.h"

namespace sim {

class BridgeRegisters {
 public:
  BridgeRegisters(WordMemory& processData, InterruptController& interrupts);

  std::uint32_t Read(std::uint32_t offset, unsigned width);
  void Write(std::uint32_t offset, unsigned width, std::uint32_t value);

  DmaChannel& Channel(DmaChannelId id) { return id == DmaChannelId::Input ? input_ : output_; }
  const DmaChannel& Channel(DmaChannelId id) const {
    return id == DmaChannelId::Input ? input_ : output_;
  }

 private:
  std::uint32_t ReadWord(std::uint32_t wordOffset, std::uint32_t byteMask);
  void WriteWord(std::uint32_t wordOffset, std::uint32_t bits, std::uint32_t byteMask);

  InterruptController& interrupts_;
  DmaChannel input_;
  DmaChannel output_;
};

}  // namespace sim
