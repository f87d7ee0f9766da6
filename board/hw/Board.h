#pragma once
// The hardware model of one simulated board, as the driver reaches it
// through wdm::BoardBus: PCI subsystem id, windows 0-3 (bridge registers
// with the DMA channels, dual-port memory with the register banks and the
// board-ID byte, process-data memory, plain memory) and the interrupt line.
//
// All entry points are safe to call from any thread. Memory accesses are
// lock-free; register accesses with side effects take short locks.
//
// The firmware side (the firmware model runs in its own threads) uses the
// second half of the interface: the dual-port and process-data areas of a
// network, raising a network's interrupt sources, the doorbell handler and
// serving the DMA channels.

#include <cstdint>
#include <utility>

#include "BoardBus.h"
#include "BoardDescription.h"
#include "hw/BridgeRegisters.h"
#include "hw/Doorbell.h"
#include "hw/DualPortWindow.h"
#include "hw/InterruptController.h"
#include "hw/MemoryArea.h"
#include "hw/WakeWord.h"
#include "hw/WordMemory.h"

namespace sim {

class Board final : public wdm::BoardBus {
 public:
  // Throws std::invalid_argument when CheckBoardDescription finds a fault.
  explicit Board(const BoardDescription& description);
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // --- The driver's side (wdm::BoardBus).
  std::uint16_t ConfigRead16(std::uint32_t offset) override;
  std::size_t WindowSize(int window) const override;
  std::uint8_t Read8(int window, std::uint32_t offset) override {
    return static_cast<std::uint8_t>(Read(window, offset, 1));
  }
  std::uint16_t Read16(int window, std::uint32_t offset) override {
    return static_cast<std::uint16_t>(Read(window, offset, 2));
  }
  std::uint32_t Read32(int window, std::uint32_t offset) override { return Read(window, offset, 4); }
  void Write8(int window, std::uint32_t offset, std::uint8_t value) override {
    Write(window, offset, 1, value);
  }
  void Write16(int window, std::uint32_t offset, std::uint16_t value) override {
    Write(window, offset, 2, value);
  }
  void Write32(int window, std::uint32_t offset, std::uint32_t value) override {
    Write(window, offset, 4, value);
  }
  void Attach(wdm::InterruptSink* interruptLine, wdm::DmaMemory* dmaMemory) override;
  std::uint32_t MailboxMark() override { return mailboxWrites_.Current(); }
  bool AwaitMailboxWrite(std::uint32_t mark, std::chrono::microseconds limit) override {
    mailboxWrites_.WaitUntil(mark, WakeWord::Clock::now() + limit);
    return true;
  }

  // --- The firmware's side.
  // The firmware has written a mailbox (served a command): ends the sleep of
  // a driver poll waiting for it.
  void NoteMailboxWrite() { mailboxWrites_.Change(); }
  const BoardDescription& Description() const { return description_; }
  int NetworkCount() const { return description_.networkCount; }
  std::uint16_t SubsystemId() const;

  // A network's dual-port area (window 1) and process-data area (window 2,
  // input image at 0x0000, output image at 0x1000). For a network the board
  // does not have the area is empty (every access is refused).
  MemoryArea DualPortArea(int network);
  MemoryArea ProcessDataArea(int network);

  // Holds `source` in the network's bank until the driver acknowledges it;
  // false (and nothing raised) for a network the board does not have.
  bool RaiseInterrupt(int network, NetworkInterrupt source);

  // Replaces the doorbell handler (empty: none). Returns only when no call
  // of the previous handler is running.
  void SetDoorbellHandler(DoorbellHandler handler) { dualPort_.SetDoorbellHandler(std::move(handler)); }

  // Completes the transfers still running on both DMA channels.
  void ServeDma();
  // The channel that carries the input images to the host.
  const DmaChannel& InputDma() const { return bridge_.Channel(DmaChannelId::Input); }

  // --- Diagnosis.
  bool InterruptLineAsserted() const { return interrupts_.LineAsserted(); }
  DmaStatistics DmaChannelStatistics(DmaChannelId channel) const {
    return bridge_.Channel(channel).Statistics();
  }

 private:
  bool InWindow(int window, std::uint32_t offset, unsigned width) const {
    if (window < 0 || window >= kWindowCount) return false;
    const std::size_t size = description_.windowSizes[window];
    return offset <= size && width <= size - offset;
  }
  std::uint32_t Read(int window, std::uint32_t offset, unsigned width);
  void Write(int window, std::uint32_t offset, unsigned width, std::uint32_t value);

  const BoardDescription description_;
  InterruptController interrupts_;
  WordMemory processData_;
  WordMemory plainMemory_;
  BridgeRegisters bridge_;
  DualPortWindow dualPort_;
  WakeWord mailboxWrites_;
};

}  // namespace sim
