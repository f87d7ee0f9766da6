#pragma once
// The PCI function of one board as the driver sees it: configuration space,
// the memory windows, the board's interrupt output and its DMA master port.
// The host gives each device one BoardBus; a simulated board implements it
// (a real board behind a user-space PCI driver could implement it later).
//
// Accesses are single 8-, 16- or 32-bit accesses at a byte offset inside a
// window, as the CPU would make them through a mapped memory range. A
// window that is absent (size 0) or an access beyond a window's end reads 0
// and ignores writes. Register writes may have side effects on the board
// (doorbell, acknowledge, DMA start), which happen before the write returns.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace wdm {

// The interrupt line of a board: level-triggered. The board raises it while
// any enabled source is active and lowers it when the sources are cleared.
class InterruptSink {
 public:
  virtual ~InterruptSink() = default;
  virtual void SetLevel(bool asserted) = 0;
};

// Host memory reachable by the board's DMA engine: the common buffers the
// driver allocated, addressed by the 32-bit bus addresses handed to the
// board. An address range that is not inside one buffer is refused (false),
// which the board treats as a failed transfer.
class DmaMemory {
 public:
  virtual ~DmaMemory() = default;
  virtual bool Read(std::uint32_t busAddress, void* destination, std::size_t length) = 0;
  virtual bool Write(std::uint32_t busAddress, const void* source, std::size_t length) = 0;
};

class BoardBus {
 public:
  virtual ~BoardBus() = default;

  // PCI configuration space (the driver reads the subsystem id at 0x2E).
  virtual std::uint16_t ConfigRead16(std::uint32_t offset) = 0;

  static constexpr int kWindowCount = 4;
  // Size in bytes of memory window 0..3; 0 when the window is not present.
  virtual std::size_t WindowSize(int window) const = 0;

  virtual std::uint8_t Read8(int window, std::uint32_t offset) = 0;
  virtual std::uint16_t Read16(int window, std::uint32_t offset) = 0;
  virtual std::uint32_t Read32(int window, std::uint32_t offset) = 0;
  virtual void Write8(int window, std::uint32_t offset, std::uint8_t value) = 0;
  virtual void Write16(int window, std::uint32_t offset, std::uint16_t value) = 0;
  virtual void Write32(int window, std::uint32_t offset, std::uint32_t value) = 0;

  // Connects the board's interrupt output and DMA master port; called by the
  // host before the device starts, with null to disconnect before the bus
  // goes away. The board must not call either after disconnection returns.
  virtual void Attach(InterruptSink* interruptLine, DmaMemory* dmaMemory) = 0;

  // A driver poll of the mailboxes that has gone on for a while (for an
  // acknowledge or an answer) may sleep here rather than spin, until the
  // board's processor next writes its mailboxes or `limit` has passed.
  // `mark` is MailboxMark() read before the poll looked, so that a write
  // made after it ends the sleep at once. False when the board cannot tell
  // (the poll then spins on, as for a real board).
  virtual std::uint32_t MailboxMark() { return 0; }
  virtual bool AwaitMailboxWrite(std::uint32_t mark, std::chrono::microseconds limit) {
    (void)mark;
    (void)limit;
    return false;
  }
};

}  // namespace wdm
