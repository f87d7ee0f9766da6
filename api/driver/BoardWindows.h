#pragma once
// The board's memory windows as the driver uses them: mapped at start,
// unmapped at stop. Every access of an absent or unmapped window, of a
// window number outside 0-3 or beyond a window's end reads 0 and writes
// nothing. The block accessors of a network's areas use only aligned 32-bit
// accesses, merging partial words by read-modify-write.

#include <array>
#include <chrono>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "BoardBus.h"

namespace vexo {

class BoardWindows {
 public:
  explicit BoardWindows(wdm::BoardBus& bus) : bus_(bus) {}

  // Maps window `window`; false when the board has no such window.
  bool Map(int window);
  void UnmapAll();
  bool IsMapped(int window) const;
  // Size of a mapped window, 0 when unmapped.
  std::size_t Size(int window) const;
  // True when `length` bytes from `offset` lie inside mapped window `window`.
  bool Contains(int window, std::uint64_t offset, std::uint64_t length) const;

  std::uint8_t Read8(int window, std::uint32_t offset) const;
  std::uint16_t Read16(int window, std::uint32_t offset) const;
  std::uint32_t Read32(int window, std::uint32_t offset) const;
  void Write8(int window, std::uint32_t offset, std::uint8_t value) const;
  void Write16(int window, std::uint32_t offset, std::uint16_t value) const;
  void Write32(int window, std::uint32_t offset, std::uint32_t value) const;

  // Byte blocks at any alignment relative to `base`, by aligned 32-bit words.
  void ReadBlock(int window, std::uint32_t base, std::uint32_t offset, void* destination, std::size_t length) const;
  void WriteBlock(int window, std::uint32_t base, std::uint32_t offset, const void* source, std::size_t length) const;

  // Network areas (dual-port memory and process-data memory).
  void ReadNetMem(unsigned net, std::uint32_t offset, void* destination, std::size_t length) const;
  void WriteNetMem(unsigned net, std::uint32_t offset, const void* source, std::size_t length) const;
  std::uint32_t ReadNetWord(unsigned net, std::uint32_t offset) const;
  void WriteNetWord(unsigned net, std::uint32_t offset, std::uint32_t value) const;
  void ReadNetPd(unsigned net, std::uint32_t offset, void* destination, std::size_t length) const;

  // Register bank of a network.
  std::uint16_t ReadNetReg16(unsigned net, std::uint32_t reg) const;
  void WriteNetReg16(unsigned net, std::uint32_t reg, std::uint16_t value) const;
  void WriteNetReg8(unsigned net, std::uint32_t reg, std::uint8_t value) const;

  // Mailbox flags: a byte value written as a 32-bit word; bit 0 read.
  void WriteMailboxFlag(unsigned net, std::uint32_t flag, std::uint8_t value) const;
  bool MailboxFlagSet(unsigned net, std::uint32_t flag) const;
  // See wdm::BoardBus: a mark taken before a look at the mailboxes, and a
  // sleep until the board writes them after it (false: the board cannot tell).
  std::uint32_t MailboxMark() const { return bus_.MailboxMark(); }
  bool AwaitMailboxWrite(std::uint32_t mark, std::chrono::microseconds limit) const {
    return bus_.AwaitMailboxWrite(mark, limit);
  }

  // The network's EtherCAT state (low nibble of the state byte).
  std::uint8_t GetNetState(unsigned net) const;
  // The state the network was brought to, which its process data follow:
  // the board's run state, or its network state on a board that does not
  // tell one. The network state is the lowest of its slaves' states; one
  // slave below OP does not stop the others' process data.
  std::uint8_t GetNetRunState(unsigned net) const;
  void DspDoorbell(unsigned net) const;
  void AckNetInterrupt(unsigned net) const;
  void EnableInterrupts(bool on) const;

 private:
  bool Reachable(int window, std::uint32_t offset, std::size_t width) const;

  wdm::BoardBus& bus_;
  std::array<std::atomic<std::size_t>, 4> mappedSize_{};
};

}  // namespace vexo
