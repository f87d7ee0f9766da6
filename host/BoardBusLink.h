#pragma once
// Hands the driver's physical device a board that something else owns (the
// simulated board keeps its hardware model together with its firmware): a
// bus that forwards every access to that board.

#include "BoardBus.h"

namespace host {

class BoardBusLink final : public wdm::BoardBus {
 public:
  explicit BoardBusLink(wdm::BoardBus& board) : board_(board) {}

  std::uint16_t ConfigRead16(std::uint32_t offset) override { return board_.ConfigRead16(offset); }
  std::size_t WindowSize(int window) const override { return board_.WindowSize(window); }
  std::uint8_t Read8(int window, std::uint32_t offset) override { return board_.Read8(window, offset); }
  std::uint16_t Read16(int window, std::uint32_t offset) override { return board_.Read16(window, offset); }
  std::uint32_t Read32(int window, std::uint32_t offset) override { return board_.Read32(window, offset); }
  void Write8(int window, std::uint32_t offset, std::uint8_t value) override { board_.Write8(window, offset, value); }
  void Write16(int window, std::uint32_t offset, std::uint16_t value) override { board_.Write16(window, offset, value); }
  void Write32(int window, std::uint32_t offset, std::uint32_t value) override { board_.Write32(window, offset, value); }
  void Attach(wdm::InterruptSink* interruptLine, wdm::DmaMemory* dmaMemory) override {
    board_.Attach(interruptLine, dmaMemory);
  }
  std::uint32_t MailboxMark() override { return board_.MailboxMark(); }
  bool AwaitMailboxWrite(std::uint32_t mark, std::chrono::microseconds limit) override {
    return board_.AwaitMailboxWrite(mark, limit);
  }

 private:
  wdm::BoardBus& board_;
};

}  // namespace host
