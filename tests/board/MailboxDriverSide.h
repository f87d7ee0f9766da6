#pragma once
// Drives a board's command mailbox through the bus exactly as the driver
// does: 32-bit accesses only, the acknowledge wait, the immediate-answer
// flag cleared before posting, the doorbell pulse, the answer interrupt and
// its two-step acknowledge. Waits use deadlines, never fixed sleeps.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "BoardBus.h"
#include "hw/BoardLayout.h"
#include "DspCmdHdr.h"

namespace sim::test {

struct BusAnswer {
  DspCmdHdr header{};
  std::vector<std::uint8_t> data;
};

struct PostedCommand {
  std::uint16_t code = 0;
  std::uint16_t target = vexo::kDspTargetNet;
  std::uint16_t flags = 0;
  std::uint16_t parameter = 1000;
  std::vector<std::uint8_t> payload;
  // The data length the header claims instead of the payload's own.
  std::optional<std::uint16_t> claimedLength;
};

class MailboxDriverSide {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLongWait{3000};

  MailboxDriverSide(wdm::BoardBus& bus, int network)
      : bus_(bus), network_(network), area_(layout::kDualPortAreaSize * network) {}

  // Polls `done` until it holds or `limit` passes.
  template <class Predicate>
  static bool WaitFor(Predicate done, std::chrono::milliseconds limit = kLongWait) {
    // Spins briefly (answers usually come within microseconds), then polls
    // gently so that waiting tests do not load the machine.
    const auto deadline = Clock::now() + limit;
    for (int polls = 0; !done(); ++polls) {
      if (Clock::now() >= deadline) return false;
      if (polls < 1000) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    }
    return true;
  }

  // Posts a command with the next sequence number (returned); false in
  // `acknowledged` when the previous command's acknowledge did not come
  // within `ackLimit` (posted anyway, as the driver does).
  std::uint16_t Post(const PostedCommand& command, bool* acknowledged = nullptr,
                     std::chrono::milliseconds ackLimit = std::chrono::milliseconds(100)) {
    const bool acked = WaitFor([this] { return !CommandFlagSet(); }, ackLimit);
    if (acknowledged != nullptr) *acknowledged = acked;
    sequence_ = sequence_ == 0xFFFF ? 1 : static_cast<std::uint16_t>(sequence_ + 1);
    Write32(layout::kImmediateAnswerFlag, 0);
    DspCmdHdr header{};
    header.SetFlags(static_cast<std::uint16_t>(command.flags | vexo::DspCmdFlag::Posted));
    header.SetTarget(command.target);
    header.Seq = sequence_;
    header.Code = command.code;
    header.Param = command.parameter;
    header.DataLen = command.claimedLength.value_or(static_cast<std::uint16_t>(command.payload.size()));
    header.Result = 0;
    WriteBlock(layout::kCommandPayload, command.payload);
    WriteBlock(layout::kCommandHeader, std::span(reinterpret_cast<const std::uint8_t*>(&header), sizeof header));
    Write32(layout::kCommandFlag, 1);
    RingDoorbell();
    return sequence_;
  }

  void SetSequence(std::uint16_t last) { sequence_ = last; }

  // The immediate answer, or nothing when the flag does not come in time;
  // the flag is cleared either way.
  std::optional<BusAnswer> WaitImmediate(std::chrono::milliseconds limit = kLongWait) {
    const bool came = WaitFor([this] { return (Read32(layout::kImmediateAnswerFlag) & 1) != 0; }, limit);
    Write32(layout::kImmediateAnswerFlag, 0);
    if (!came) return std::nullopt;
    return ReadAnswer(layout::kImmediateAnswerHeader, layout::kImmediateAnswerData);
  }

  // Waits for the answer interrupt, acknowledges it and takes the deferred
  // answer (clearing its flag); nothing when none comes in time.
  std::optional<BusAnswer> WaitDeferred(std::chrono::milliseconds limit = kLongWait) {
    if (!WaitFor([this] { return (InterruptStatus() & kAnswerBit) != 0; }, limit)) return std::nullopt;
    AcknowledgeInterrupt();
    if ((Read32(layout::kDeferredAnswerFlag) & 1) == 0) return std::nullopt;
    BusAnswer answer = ReadAnswer(layout::kDeferredAnswerHeader, layout::kDeferredAnswerData);
    Write32(layout::kDeferredAnswerFlag, 0);
    return answer;
  }

  static constexpr std::uint16_t kAnswerBit = 1u << 0;
  static constexpr std::uint16_t kCycleBit = 1u << 1;
  // The network's held interrupt sources (bit 0 answer, bit 1 cycle).
  std::uint16_t InterruptStatus() {
    return static_cast<std::uint16_t>(bus_.Read16(layout::kDualPortWindow, Bank(layout::kBankInterruptStatus)) >>
                                      (8 * network_));
  }
  void AcknowledgeInterrupt() {
    bus_.Write8(layout::kDualPortWindow, Bank(layout::kBankAcknowledge), 1);
    bus_.Write8(layout::kDualPortWindow, Bank(layout::kBankAcknowledgeCommit), 1);
  }

  bool CommandFlagSet() { return (Read32(layout::kCommandFlag) & 1) != 0; }
  std::uint32_t Read32(std::uint32_t offset) { return bus_.Read32(layout::kDualPortWindow, area_ + offset); }
  void Write32(std::uint32_t offset, std::uint32_t value) {
    bus_.Write32(layout::kDualPortWindow, area_ + offset, value);
  }

  // Whole-word block access from an aligned offset; a partial last word is
  // read, merged and written back.
  void WriteBlock(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    for (std::size_t done = 0; done < bytes.size(); done += 4) {
      const std::size_t n = std::min<std::size_t>(4, bytes.size() - done);
      std::uint32_t word = n == 4 ? 0 : Read32(offset + static_cast<std::uint32_t>(done));
      std::memcpy(&word, bytes.data() + done, n);
      Write32(offset + static_cast<std::uint32_t>(done), word);
    }
  }
  std::vector<std::uint8_t> ReadBlock(std::uint32_t offset, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t done = 0; done < length; done += 4) {
      const std::uint32_t word = Read32(offset + static_cast<std::uint32_t>(done));
      std::memcpy(bytes.data() + done, &word, std::min<std::size_t>(4, length - done));
    }
    return bytes;
  }

 private:
  std::uint32_t Bank(std::uint32_t reg) const {
    return layout::kBankBase + layout::kBankStride * static_cast<std::uint32_t>(network_) + reg;
  }
  void RingDoorbell() {
    bus_.Write16(layout::kDualPortWindow, Bank(layout::kBankDoorbell), 0);
    bus_.Write16(layout::kDualPortWindow, Bank(layout::kBankDoorbell), 1);
  }
  BusAnswer ReadAnswer(std::uint32_t headerOffset, std::uint32_t dataOffset) {
    BusAnswer answer;
    const auto headerBytes = ReadBlock(headerOffset, sizeof(DspCmdHdr));
    std::memcpy(&answer.header, headerBytes.data(), sizeof(DspCmdHdr));
    answer.data = ReadBlock(dataOffset, std::min<std::size_t>(answer.header.DataLen, layout::kAnswerDataCapacity));
    return answer;
  }

  wdm::BoardBus& bus_;
  const int network_;
  const std::uint32_t area_;
  std::uint16_t sequence_ = 0;
};

}  // namespace sim::test
