#pragma once
// Window 1 of the board: the dual-port RAM shared with the firmware (one
// area per network from 0x0000), the register bank of each network (from
// 0x8000) and the board-ID switch byte at 0xC000. Offsets of the register
// space that hold no register read 0 and ignore writes, and so does the bank
// of a network the board does not have.
//
// Bank registers: interrupt status (read-only; network n's sources appear at
// bits 8n), doorbell and second doorbell (ring when bit 0 goes from 0 to 1;
// the driver pulses 0 then 1), acknowledge (write bit 0 to latch the held
// sources) and acknowledge commit (write bit 0 to clear the latched ones).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "hw/BoardLayout.h"
#include "hw/Doorbell.h"
#include "hw/InterruptController.h"
#include "hw/WordMemory.h"

namespace sim {

class DualPortWindow {
 public:
  DualPortWindow(std::size_t windowSize, int networkCount, std::uint8_t idSwitch,
                 InterruptController& interrupts);

  // The caller keeps [offset, offset + width) inside the window.
  std::uint32_t Read(std::uint32_t offset, unsigned width) {
    if (ram_.Contains(offset, width)) return ram_.Load(offset, width);
    return ReadMixed(offset, width);
  }
  void Write(std::uint32_t offset, unsigned width, std::uint32_t value) {
    if (ram_.Contains(offset, width)) {
      ram_.Store(offset, width, value);
      return;
    }
    WriteMixed(offset, width, value);
  }

  WordMemory& Ram() { return ram_; }
  void SetDoorbellHandler(DoorbellHandler handler);

 private:
  std::uint32_t ReadMixed(std::uint32_t offset, unsigned width);
  void WriteMixed(std::uint32_t offset, unsigned width, std::uint32_t value);
  std::uint32_t ReadRegisterWord(std::uint32_t wordOffset) const;
  void WriteRegisterWord(std::uint32_t wordOffset, std::uint32_t bits, std::uint32_t byteMask);
  // Bank network of a register-space word, or -1.
  int BankOf(std::uint32_t wordOffset) const;
  void WriteDoorbell(int network, Doorbell doorbell, std::uint32_t bits, std::uint32_t byteMask);

  WordMemory ram_;
  const int networkCount_;
  const std::uint8_t idSwitch_;
  InterruptController& interrupts_;
  // Last value written to each doorbell register: [network][doorbell].
  std::array<std::array<std::atomic<std::uint16_t>, 2>, layout::kMaxNetworks> doorbells_{};
  std::mutex handlerMutex_;  // held while the handler runs, so it can be replaced safely
  DoorbellHandler handler_;
};

}  // namespace sim
