/*
 * Handles window accesses that do not lie wholly in the RAM, word by word, so one access may touch
 * both RAM and registers. Interrupt status and acknowledges pass straight to the interrupt
 * controller, while doorbell values are kept here as atomics and a rising bit 0 calls the
 * firmware's handler. Register reads change no state.
 */
#include "hw/DualPortWindow.h"

#include <algorithm>
#include <utility>

#include "hw/WordChunks.h"

namespace sim {

using namespace layout;

DualPortWindow::DualPortWindow(std::size_t windowSize, int networkCount, std::uint8_t idSwitch,
                               InterruptController& interrupts)
    : ram_(std::min<std::size_t>(windowSize, kDualPortRamSize)),
      networkCount_(networkCount),
      idSwitch_(idSwitch),
      interrupts_(interrupts) {}

void DualPortWindow::SetDoorbellHandler(DoorbellHandler handler) {
  // Waits for a running handler to return. The same mutex is held during the call, so a handler
  // that called this would deadlock.
  std::lock_guard lock(handlerMutex_);
  handler_ = std::move(handler);
}

std::uint32_t DualPortWindow::ReadMixed(std::uint32_t offset, unsigned width) {
  return ReadThroughWords(offset, width, [this](std::uint32_t wordOffset, std::uint32_t) {
    return wordOffset < ram_.Size() ? ram_.Load(wordOffset, 4) : ReadRegisterWord(wordOffset);
  });
}

void DualPortWindow::WriteMixed(std::uint32_t offset, unsigned width, std::uint32_t value) {
  WriteThroughWords(offset, width, value,
                    [this](std::uint32_t wordOffset, std::uint32_t bits, std::uint32_t byteMask) {
                      if (wordOffset < ram_.Size()) {
                        // One atomic update of just the written bytes, so a concurrent firmware
                        // change to the word's other bytes is not lost.
                        ram_.Modify32(wordOffset, byteMask, bits & byteMask);
                      } else {
                        WriteRegisterWord(wordOffset, bits, byteMask);
                      }
                    });
}

int DualPortWindow::BankOf(std::uint32_t wordOffset) const {
  // Checked before the subtraction, which would otherwise wrap around to a huge unsigned value.
  if (wordOffset < kBankBase) return -1;
  const std::uint32_t network = (wordOffset - kBankBase) / kBankStride;
  return network < static_cast<std::uint32_t>(networkCount_) ? static_cast<int>(network) : -1;
}

std::uint32_t DualPortWindow::ReadRegisterWord(std::uint32_t wordOffset) const {
  if (wordOffset == kBoardIdOffset) return idSwitch_;
  const int network = BankOf(wordOffset);
  if (network < 0) return 0;
  switch (wordOffset - kBankBase - kBankStride * network) {
    case kBankInterruptStatus:
      // Network 2 holding both sources (3) reads as 0x30000.
      return std::uint32_t{interrupts_.NetworkStatus(network)} << (8 * network);
    case kBankDoorbell:
      return doorbells_[network][0].load(std::memory_order_relaxed);
    case kBankSecondDoorbell:
      return doorbells_[network][1].load(std::memory_order_relaxed);
    default:
      return 0;
  }
}

void DualPortWindow::WriteRegisterWord(std::uint32_t wordOffset, std::uint32_t bits,
                                       std::uint32_t byteMask) {
  const int network = BankOf(wordOffset);
  if (network < 0) return;
  // A write that leaves out the low byte acknowledges nothing, whatever its bits.
  const bool bit0Written = (byteMask & 0xFF) != 0 && (bits & 1) != 0;
  switch (wordOffset - kBankBase - kBankStride * network) {
    case kBankDoorbell:
      WriteDoorbell(network, Doorbell::Command, bits, byteMask);
      break;
    case kBankSecondDoorbell:
      WriteDoorbell(network, Doorbell::Second, bits, byteMask);
      break;
    case kBankAcknowledge:
      if (bit0Written) interrupts_.LatchAcknowledge(network);
      break;
    case kBankAcknowledgeCommit:
      if (bit0Written) interrupts_.CommitAcknowledge(network);
      break;
    default:
      break;
  }
}

void DualPortWindow::WriteDoorbell(int network, Doorbell doorbell, std::uint32_t bits,
                                   std::uint32_t byteMask) {
  // The registers are 16 bits wide, so a write to the upper two bytes alone leaves an empty mask
  // and is ignored.
  const auto mask = static_cast<std::uint16_t>(byteMask);
  if (mask == 0) return;
  auto& latch = doorbells_[network][doorbell == Doorbell::Command ? 0 : 1];
  std::uint16_t old = latch.load(std::memory_order_relaxed);
  std::uint16_t now = 0;
  // A failed exchange reloads `old` and merges again. Of two drivers writing 1 over 0 at once,
  // just one sees the 0 and rings.
  do {
    now = static_cast<std::uint16_t>((old & ~mask) | (bits & mask));
  } while (!latch.compare_exchange_weak(old, now, std::memory_order_acq_rel,
                                        std::memory_order_relaxed));
  // Writing 1 over a stored 1 stays silent until a 0 has been written.
  if ((old & 1) != 0 || (now & 1) == 0) return;
  std::lock_guard lock(handlerMutex_);
  if (handler_) handler_(network, doorbell);
}

}  // namespace sim
