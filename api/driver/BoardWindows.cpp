/*
 * Gives the driver bounds-checked access to the board's memory windows. A window counts as mapped
 * while its stored size is not 0, and the register and memory helpers pass through that size check
 * before they reach the bus: a read outside gives 0 and a write outside is dropped. Block
 * transfers are split into aligned 32-bit accesses, and the per-network helpers add the network's
 * stride to an offset. The mailbox, state, doorbell and interrupt routines are built on those
 * helpers.
 */
#include "BoardWindows.h"

#include <cstring>

#include "BoardLayout.h"
#include "Clock.h"

namespace vexo {

using namespace board;

bool BoardWindows::Map(int window) {
  if (window < 0 || window >= kWindowCount) return false;
  const std::size_t size = bus_.WindowSize(window);
  // The size is stored even when it is 0, so a failed mapping leaves the window unreachable.
  mappedSize_[static_cast<std::size_t>(window)].store(size, std::memory_order_release);
  return size != 0;
}

void BoardWindows::UnmapAll() {
  for (auto& size : mappedSize_) size.store(0, std::memory_order_release);
}

bool BoardWindows::IsMapped(int window) const { return Size(window) != 0; }

std::size_t BoardWindows::Size(int window) const {
  if (window < 0 || window >= kWindowCount) return 0;
  return mappedSize_[static_cast<std::size_t>(window)].load(std::memory_order_acquire);
}

bool BoardWindows::Contains(int window, std::uint64_t offset, std::uint64_t length) const {
  const std::size_t size = Size(window);
  // Subtracting instead of adding keeps the test free of overflow: with size 0x4000, offset 0x3FFE
  // and length 4, 4 <= 2 fails. The offset test must come first, or size - offset would wrap.
  return size != 0 && offset <= size && length <= size - offset;
}

bool BoardWindows::Reachable(int window, std::uint32_t offset, std::size_t width) const {
  return Contains(window, offset, width);
}

std::uint8_t BoardWindows::Read8(int window, std::uint32_t offset) const {
  return Reachable(window, offset, 1) ? bus_.Read8(window, offset) : 0;
}
std::uint16_t BoardWindows::Read16(int window, std::uint32_t offset) const {
  return Reachable(window, offset, 2) ? bus_.Read16(window, offset) : 0;
}
std::uint32_t BoardWindows::Read32(int window, std::uint32_t offset) const {
  return Reachable(window, offset, 4) ? bus_.Read32(window, offset) : 0;
}
void BoardWindows::Write8(int window, std::uint32_t offset, std::uint8_t value) const {
  if (Reachable(window, offset, 1)) bus_.Write8(window, offset, value);
}
void BoardWindows::Write16(int window, std::uint32_t offset, std::uint16_t value) const {
  if (Reachable(window, offset, 2)) bus_.Write16(window, offset, value);
}
void BoardWindows::Write32(int window, std::uint32_t offset, std::uint32_t value) const {
  if (Reachable(window, offset, 4)) bus_.Write32(window, offset, value);
}

void BoardWindows::ReadBlock(int window, std::uint32_t base, std::uint32_t offset, void* destination,
                             std::size_t length) const {
  auto* out = static_cast<std::uint8_t*>(destination);
  std::uint32_t position = offset;
  while (length > 0) {
    // Only offset is aligned, so base must be a multiple of 4. Offset 6 with length 5 reads the
    // word at 4 and takes its bytes 2-3, then reads the word at 8 and takes bytes 0-2.
    const std::uint32_t aligned = position & ~3u;
    const std::uint32_t skip = position - aligned;
    const std::size_t take = std::min<std::size_t>(4 - skip, length);
    const std::uint32_t word = Read32(window, base + aligned);
    std::memcpy(out, reinterpret_cast<const std::uint8_t*>(&word) + skip, take);
    out += take;
    length -= take;
    position += static_cast<std::uint32_t>(take);
  }
}

void BoardWindows::WriteBlock(int window, std::uint32_t base, std::uint32_t offset, const void* source,
                              std::size_t length) const {
  const auto* in = static_cast<const std::uint8_t*>(source);
  std::uint32_t position = offset;
  while (length > 0) {
    const std::uint32_t aligned = position & ~3u;
    const std::uint32_t skip = position - aligned;
    const std::size_t take = std::min<std::size_t>(4 - skip, length);
    std::uint32_t word = 0;
    // A whole word needs no read. For a partial one the bytes outside the range are written back
    // with the values just read, so the board must not be changing them meanwhile.
    if (take != 4) word = Read32(window, base + aligned);  // partial word: merge
    std::memcpy(reinterpret_cast<std::uint8_t*>(&word) + skip, in, take);
    Write32(window, base + aligned, word);
    in += take;
    length -= take;
    position += static_cast<std::uint32_t>(take);
  }
}

void BoardWindows::ReadNetMem(unsigned net, std::uint32_t offset, void* destination, std::size_t length) const {
  ReadBlock(kDualPortWindow, net * kNetAreaStride, offset, destination, length);
}
void BoardWindows::WriteNetMem(unsigned net, std::uint32_t offset, const void* source, std::size_t length) const {
  WriteBlock(kDualPortWindow, net * kNetAreaStride, offset, source, length);
}
std::uint32_t BoardWindows::ReadNetWord(unsigned net, std::uint32_t offset) const {
  return Read32(kDualPortWindow, net * kNetAreaStride + offset);
}
void BoardWindows::WriteNetWord(unsigned net, std::uint32_t offset, std::uint32_t value) const {
  Write32(kDualPortWindow, net * kNetAreaStride + offset, value);
}
void BoardWindows::ReadNetPd(unsigned net, std::uint32_t offset, void* destination, std::size_t length) const {
  ReadBlock(kProcessDataWindow, net * kPdAreaStride, offset, destination, length);
}

std::uint16_t BoardWindows::ReadNetReg16(unsigned net, std::uint32_t reg) const {
  return Read16(kDualPortWindow, kRegBankBase + net * kRegBankStride + reg);
}
void BoardWindows::WriteNetReg16(unsigned net, std::uint32_t reg, std::uint16_t value) const {
  Write16(kDualPortWindow, kRegBankBase + net * kRegBankStride + reg, value);
}
void BoardWindows::WriteNetReg8(unsigned net, std::uint32_t reg, std::uint8_t value) const {
  Write8(kDualPortWindow, kRegBankBase + net * kRegBankStride + reg, value);
}

void BoardWindows::WriteMailboxFlag(unsigned net, std::uint32_t flag, std::uint8_t value) const {
  WriteNetWord(net, flag, value);
}
// Only bit 0 decides, though the flag is read and written as a full 32-bit word.
bool BoardWindows::MailboxFlagSet(unsigned net, std::uint32_t flag) const { return (ReadNetWord(net, flag) & 1u) != 0; }

std::uint8_t BoardWindows::GetNetState(unsigned net) const {
  std::uint8_t state = 0;
  ReadNetMem(net, kNetState, &state, 1);
  return state & 0x0F;
}

std::uint8_t BoardWindows::GetNetRunState(unsigned net) const {
  static_assert(kNetRunState == kNetState + 1);
  // Both state bytes lie in one aligned word, so a single bus read fetches them together. With
  // bytes 0x08, 0x04 the result is 4; with 0x08, 0x00 the run state is not told and the network
  // state 8 stands in.
  std::array<std::uint8_t, 2> states{};
  ReadNetMem(net, kNetState, states.data(), states.size());
  const std::uint8_t run = states[1] & 0x0F;
  return run != 0 ? run : static_cast<std::uint8_t>(states[0] & 0x0F);
}

void BoardWindows::DspDoorbell(unsigned net) const {
  // The register is left at 1 after each ring, so it must go to 0 first for the next 1 to be a
  // change; the 2 microsecond stall holds the low level in between.
  WriteNetReg16(net, kRegDoorbell, 0);
  wdm::Clock::StallMicroseconds(2);
  WriteNetReg16(net, kRegDoorbell, 1);
}

void BoardWindows::AckNetInterrupt(unsigned net) const {
  WriteNetReg8(net, kRegAck1, 1);
  WriteNetReg8(net, kRegAck2, 1);
}

void BoardWindows::EnableInterrupts(bool on) const {
  // Read and written back so that only bits 8 and 11 change and the DMA interrupt enables keep
  // their setting: 0x000C0000 becomes 0x000C0900 when switched on. Calls must not overlap with
  // other writers of this register, or one change is lost.
  const std::uint32_t value = Read32(kBridgeWindow, kBridgeIntCtrl);
  Write32(kBridgeWindow, kBridgeIntCtrl, on ? value | kBoardIntEnableBits : value & ~kBoardIntEnableBits);
}

}  // namespace vexo
