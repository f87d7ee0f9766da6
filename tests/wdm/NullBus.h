#pragma once
// A board with no windows: every read is 0, writes are dropped. It keeps
// what the physical device attached to it, so tests can reach the
// interrupt line and DMA port the way a board would.

#include <cstddef>
#include <cstdint>

#include "BoardBus.h"

namespace wdm_tests {

class NullBus : public wdm::BoardBus {
 public:
  std::uint16_t ConfigRead16(std::uint32_t) override { return 0; }
  std::size_t WindowSize(int) const override { return 0; }
  std::uint8_t Read8(int, std::uint32_t) override { return 0; }
  std::uint16_t Read16(int, std::uint32_t) override { return 0; }
  std::uint32_t Read32(int, std::uint32_t) override { return 0; }
  void Write8(int, std::uint32_t, std::uint8_t) override {}
  void Write16(int, std::uint32_t, std::uint16_t) override {}
  void Write32(int, std::uint32_t, std::uint32_t) override {}
  void Attach(wdm::InterruptSink* line, wdm::DmaMemory* dma) override {
    attachedLine = line;
    attachedDma = dma;
  }
  wdm::InterruptSink* attachedLine = nullptr;
  wdm::DmaMemory* attachedDma = nullptr;
};

}  // namespace wdm_tests
