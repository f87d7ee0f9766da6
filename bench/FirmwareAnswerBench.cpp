// The simulated firmware's doorbell-to-answer time on its own: a command
// posted through the board's bus as the driver posts it, answered at once by
// the firmware, the immediate answer polled and read back.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "SimulatedBoard.h"

namespace {

using namespace sim::layout;

constexpr std::uint16_t kCode = 1;

class DriverSideMailbox {
 public:
  explicit DriverSideMailbox(sim::Board& bus) : bus_(bus) {}

  // Posts, rings and waits for the immediate answer; false when the answer
  // echoes another command.
  bool RoundTrip() {
    sequence_ = sequence_ == 0xFFFF ? 1 : static_cast<std::uint16_t>(sequence_ + 1);
    DspCmdHdr header{};
    header.SetFlags(vexo::DspCmdFlag::Posted);
    header.SetTarget(vexo::kDspTargetNet);
    header.Seq = sequence_;
    header.Code = kCode;
    header.Param = vexo::kDspDefaultTimeoutMs;
    header.DataLen = 4;
    while ((Read32(kCommandFlag) & 1) != 0) {
    }
    Write32(kImmediateAnswerFlag, 0);
    Write32(kCommandPayload, sequence_);
    WriteHeader(header);
    Write32(kCommandFlag, 1);
    bus_.Write16(kDualPortWindow, kBankBase + kBankDoorbell, 0);
    bus_.Write16(kDualPortWindow, kBankBase + kBankDoorbell, 1);
    while ((Read32(kImmediateAnswerFlag) & 1) == 0) {
    }
    Write32(kImmediateAnswerFlag, 0);
    std::array<std::uint32_t, 4> answer{};
    for (std::uint32_t i = 0; i < answer.size(); ++i) answer[i] = Read32(kImmediateAnswerHeader + 4 * i);
    DspCmdHdr answerHeader{};
    std::memcpy(&answerHeader, answer.data(), sizeof answerHeader);
    return answerHeader.Seq == sequence_ && Read32(kImmediateAnswerData) == sequence_;
  }

 private:
  std::uint32_t Read32(std::uint32_t offset) { return bus_.Read32(kDualPortWindow, offset); }
  void Write32(std::uint32_t offset, std::uint32_t value) { bus_.Write32(kDualPortWindow, offset, value); }
  void WriteHeader(const DspCmdHdr& header) {
    std::array<std::uint32_t, 4> words{};
    std::memcpy(words.data(), &header, sizeof header);
    for (std::uint32_t i = 0; i < words.size(); ++i) Write32(kCommandHeader + 4 * i, words[i]);
  }

  sim::Board& bus_;
  std::uint16_t sequence_ = 0;
};

void BM_FirmwareDoorbellToAnswer(benchmark::State& state) {
  sim::SimulatedBoard board{sim::BoardDescription{}};
  // Echoes the payload word, as a small read command would answer.
  board.Commands().Register(kCode, [](const sim::FirmwareCommand& command) {
    return sim::CommandReply::AtOnce(sim::Answer::Completed(0, command.payload));
  });
  DriverSideMailbox mailbox{board.Hardware()};
  for (auto _ : state) {
    if (!mailbox.RoundTrip()) {
      state.SkipWithError("answer to another command");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FirmwareDoorbellToAnswer)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
