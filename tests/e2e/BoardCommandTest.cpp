// Board commands from a client process through the host and the driver to
// the simulated firmware: the answer kinds, the published command indexes
// in the client's mapped context, the limits, the cycle watchdog, and many
// threads of two processes at once.

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "ChildProcess.h"
#include "PipeSignal.h"
#include "Clock.h"
#include "EcErrCode.h"
#include "HostedSimBoard.h"
#include "NetFlags.h"
#include "SharedWord.h"

namespace e2e {
namespace {

using sim::Answer;
using sim::CommandReply;
using sim::DeferredDue;
using vexo::DspAnsFlag::Done;
using vexo::DspAnsFlag::Final;
using vexo::DspAnsFlag::Hold;
using Indexes = std::vector<std::uint16_t>;

template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

const Bytes kData = {0xC0, 0xFF, 0xEE};

class BoardCommands : public HostedSimBoard {
 protected:
  struct Sent {
    CommandResult answer;
    std::uint16_t seq;  // the index the driver gave the command
  };
  // Scripts `reply` for `code` and sends one command of that code on network 0.
  Sent SendScripted(std::uint16_t code, const CommandReply& reply) {
    board_->Script().ScriptReply(code, reply);
    CommandResult answer = SendCommand(*handle_, {.net = 0, .code = code, .flags = 0, .param = 60000, .payload = {}});
    EXPECT_EQ(answer.error, win::IoError::kSuccess);
    return {std::move(answer), static_cast<std::uint16_t>(vexo::LoadShared(Ctx(0).DspCmdSeq))};
  }
};

// Every kind of immediate answer, one code each, on one device; the
// firmware echoes the command's number in its answers.
TEST_F(BoardCommands, AnswerKindsDecideReplyAndTracking) {
  struct Row {
    const char* name;
    CommandReply reply;
    std::int32_t result;  // 0: the command's own index
    bool tracked;
  };
  const Row rows[] = {
      {"final, negative", CommandReply::AtOnce(Answer::With(-7, Final, kData)), -7, false},
      {"final, done, hold", CommandReply::AtOnce(Answer::With(0, Final | Done | Hold, kData)), 0, true},
      {"final, done", CommandReply::AtOnce(Answer::With(0, Final | Done, kData)), 0, false},
      {"final, not done", CommandReply::AtOnce(Answer::With(0, Final, kData)), 0, true},
      {"done, hold, not final", CommandReply::AtOnce(Answer::With(0, Done | Hold, kData)), 0, true},
      {"done, not final", CommandReply::AtOnce(Answer::With(-3, Done, kData)), -3, false},
  };
  std::set<std::uint16_t> tracked;
  std::uint16_t code = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [answer, seq] = SendScripted(code, row.reply);
    EXPECT_EQ(answer.result, row.result == 0 ? seq : row.result);
    EXPECT_EQ(answer.data, kData);
    if (row.tracked) tracked.insert(seq);
    EXPECT_EQ(Published(0), Indexes(tracked.begin(), tracked.end()));
    ++code;
  }
}

TEST_F(BoardCommands, DeferredAnswerAfterCyclesCompletesTheWaitingRequest) {
  board_->Script().ScriptReply(200, CommandReply::Later(Answer::Completed(0, kData), DeferredDue::AfterCycles(3)));
  CommandInFlight request(*handle_, {.net = 0, .code = 200, .flags = 0, .param = 1000, .payload = {1}});
  ASSERT_TRUE(Eventually([&] { return PendingCount() == 1; }));
  EXPECT_EQ(Published(0), Indexes{1});
  ASSERT_TRUE(board_->CycleSourceOf(0).Step(3));
  const CommandResult answer = request.Wait();
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.data, kData);
  EXPECT_TRUE(Eventually([&] { return Published(0).empty(); }));
}

// Immediate "not yet" and the deferred answer posted at once: the answer
// may reach the driver before the request is pending; it completes anyway.
TEST_F(BoardCommands, DeferredAnswerRacingTheImmediateOneIsNeverLost) {
  board_->Script().ScriptReply(201, CommandReply::Later(Answer::Completed(0, kData), DeferredDue::Now()));
  for (int i = 1; i <= 200; ++i) {
    const CommandResult answer = SendCommand(*handle_, {.net = 0, .code = 201, .flags = 0, .param = 1000, .payload = {}});
    ASSERT_EQ(answer.result, i);
    ASSERT_EQ(answer.data, kData);
  }
  EXPECT_TRUE(Eventually([&] { return Published(0).empty(); }));
}

// The deferred answer reaches the driver before the immediate "not yet":
// the driver keeps it as an early answer and completes the request with it
// once the request is pending.
TEST_F(BoardCommands, DeferredAnswerBeforeTheImmediateOneCompletesTheRequest) {
  board_->Script().ScriptReply(210, CommandReply::DeferredFirst(Answer::NotYet(), Answer::Completed(0, kData)));
  for (int i = 1; i <= 20; ++i) {
    const CommandResult answer = SendCommand(*handle_, {.net = 0, .code = 210, .flags = 0, .param = 1000, .payload = {}});
    ASSERT_EQ(answer.error, win::IoError::kSuccess);
    ASSERT_EQ(answer.result, i);
    ASSERT_EQ(answer.data, kData);
  }
  EXPECT_TRUE(Eventually([&] { return Published(0).empty() && PendingCount() == 0; }));
}

// Answers with hold, however they come, keep the command's index published
// for two more input cycles of the network.
TEST_F(BoardCommands, HeldAnswersKeepTheIndexForTwoInputCycles) {
  board_->Network(0).RequestAlState(4);  // SAFE-OP: input images flow
  vexo::SetBits(device_->NetCtxt(0).NetFlags, vexo::NetFlags::HostTablesBuilt);
  auto inputCycle = [&] {
    const std::uint16_t before = vexo::LoadShared(Ctx(0).LastPDOIdx);
    return board_->CycleSourceOf(0).Step(1) &&
           Eventually([&] { return vexo::LoadShared(Ctx(0).LastPDOIdx) == before + 1; });
  };
  ASSERT_TRUE(inputCycle());  // a hold is stamped with the input counter, which must not read 0

  struct Row {
    const char* name;
    CommandReply reply;
  };
  const Row rows[] = {
      {"immediate final, done, hold", CommandReply::AtOnce(Answer::With(0, Final | Done | Hold, kData))},
      {"immediate done, hold, not final", CommandReply::AtOnce(Answer::With(0, Done | Hold, kData))},
      {"deferred final, done, hold", CommandReply::Later(Answer::With(0, Final | Done | Hold, kData), DeferredDue::Now())},
      {"deferred hold before the immediate answer",
       CommandReply::DeferredFirst(Answer::NotYet(), Answer::With(0, Final | Done | Hold, kData))},
  };
  std::uint16_t code = 220;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto [answer, seq] = SendScripted(code, row.reply);
    EXPECT_EQ(answer.result, seq);
    EXPECT_EQ(answer.data, kData);
    EXPECT_EQ(Published(0), Indexes{seq});
    ASSERT_TRUE(inputCycle());
    EXPECT_EQ(Published(0), Indexes{seq});
    ASSERT_TRUE(inputCycle());
    EXPECT_TRUE(Eventually([&] { return Published(0).empty(); }));
    ++code;
  }
}

TEST_F(BoardCommands, UnansweredRequestEndsWithNoAnswerAfterFiveSeconds) {
  board_->Script().ScriptReply(202, CommandReply::NeverAnswered());
  CommandInFlight request(*handle_, {.net = 0, .code = 202, .flags = 0, .param = 100, .payload = {}});
  ASSERT_TRUE(Eventually([&] { return PendingCount() == 1; }));
  wdm::Clock::SetMillisecondOffset(5000);  // the driver's clock, not a wait
  EXPECT_EQ(request.Wait().result, ecErr_DrvNoAnswer);
}

TEST_F(BoardCommands, NoWaitCommandEchoesItsPayloadAtOnce) {
  const CommandResult answer =
      SendCommand(*handle_, {.net = 0, .code = 203, .flags = vexo::DspCmdFlag::NoWait, .param = 60000, .payload = {4, 5}});
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.data, (Bytes{4, 5}));
  // Not served: the firmware's unattended refusal ends the tracking.
  EXPECT_TRUE(Eventually([&] { return Published(0).empty(); }));
}

TEST_F(BoardCommands, LimitsOfTheMailbox) {
  // Sequence wrap.
  vexo::StoreShared(const_cast<WdmNetCtxt&>(Ctx(0)).DspCmdSeq, std::uint16_t{0xFFFF});
  board_->Script().ScriptReply(204, CommandReply::AtOnce(Answer::Completed()));
  EXPECT_EQ(SendCommand(*handle_, {.net = 0, .code = 204, .flags = 0, .param = 0, .payload = {}}).result, 1);
  // An answer claiming more than the area holds.
  Answer oversized = Answer::Completed(0, kData);
  oversized.claimedLength = 493;
  board_->Script().ScriptReply(205, CommandReply::AtOnce(oversized));
  EXPECT_EQ(SendCommand(*handle_, {.net = 0, .code = 205, .flags = 0, .param = 0, .payload = {}}).result,
            ecErr_DrvNoAnswer);
  // A code the firmware does not serve.
  EXPECT_EQ(SendCommand(*handle_, {.net = 0, .code = 9999, .flags = 0, .param = 0, .payload = {}}).result,
            ecErr_BoardNotServed);
}

TEST_F(BoardCommands, NetworkOneOfAOnePortBoardIsRefused) {
  Build(1);
  EXPECT_EQ(SendCommand(*handle_, {.net = 1, .code = 204, .flags = 0, .param = 0, .payload = {}}).result,
            ecErr_DrvBadPort);
  EXPECT_EQ(board_->Script().CommandCount(), 0u);
}

TEST_F(BoardCommands, ThousandWaitingRequestsFillThePendingList) {
  board_->Script().ScriptReply(206, CommandReply::NeverAnswered());
  std::vector<std::unique_ptr<CommandInFlight>> waiting;
  for (int i = 0; i < 1000; ++i)
    waiting.push_back(std::make_unique<CommandInFlight>(*handle_, CommandSpec{.net = 0, .code = 206, .flags = 0, .param = 60000, .payload = {}}));
  ASSERT_TRUE(Eventually([&] { return vexo::LoadShared(Ctx(0).NumPendCmds) == 1000; }));
  EXPECT_EQ(SendCommand(*handle_, {.net = 0, .code = 206, .flags = 0, .param = 0, .payload = {}}).result,
            ecErr_DrvPendListFull);
  // Closing the handle ends them all.
  handle_->Close();
  for (auto& request : waiting) EXPECT_NE(request->Wait().error, win::IoError::kIoPending);
}

// On the standing driver clock a second of silence is what the test says,
// not what a loaded machine makes of it.
TEST_F(BoardCommands, CyclingFlagFollowsTheCycleSource) {
  const std::uint32_t& flags = Ctx(0).NetFlags;
  vexo::ClearBits(device_->NetCtxt(0).NetFlags, vexo::NetFlags::RestartCheck);
  board_->StartCycles();
  ASSERT_TRUE(Eventually([&] { return vexo::TestBits(flags, vexo::NetFlags::Cycling); }));
  board_->StopCycles();
  // Every cycle interrupt has been taken.
  ASSERT_TRUE(Eventually([&] { return !board_->Hardware().InterruptLineAsserted(); }));
  EXPECT_TRUE(vexo::TestBits(flags, vexo::NetFlags::Cycling));
  wdm::Clock::SetMillisecondOffset(1000);
  ASSERT_TRUE(Eventually([&] { return !vexo::TestBits(flags, vexo::NetFlags::Cycling); }));
  EXPECT_TRUE(vexo::TestBits(flags, vexo::NetFlags::RestartCheck));
}

// Threads of this process and of a child process send at once on both
// networks while the networks cycle; every answer is the sender's own.
TEST_F(BoardCommands, ManyThreadsOfTwoProcessesEachGetTheirOwnAnswer) {
  constexpr int kThreads = 6;
  constexpr int kPerThread = 100;
  // Code 300 echoes at once; 301 answers with the echo a cycle later.
  board_->Commands().Register(300, [](const sim::FirmwareCommand& command) {
    return CommandReply::AtOnce(Answer::Completed(0, command.payload));
  });
  board_->Commands().Register(301, [](const sim::FirmwareCommand& command) {
    return CommandReply::Later(Answer::Completed(0, command.payload), DeferredDue::AfterCycles(1));
  });
  const std::string path = (host_->InterfaceFolder() / device_->Name()).string();

  // Returns the number of wrong answers.
  auto run = [path](int process) {
    win::DWORD error = 0;
    auto handle = win::DeviceHandle::Open(path, error);
    if (!handle) return 100;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          const Bytes payload = {static_cast<std::uint8_t>(process), static_cast<std::uint8_t>(t),
                                 static_cast<std::uint8_t>(i)};
          const CommandResult answer = SendCommand(
              *handle, {.net = i % 2, .code = static_cast<std::uint16_t>(300 + i % 2), .flags = 0, .param = 1000, .payload = payload});
          if (answer.error != win::IoError::kSuccess || answer.result <= 0 || answer.data != payload) ++wrong;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    return std::min(wrong.load(), 99);
  };
  // The child is forked while this process's threads are idle, before the
  // board cycles: a thread busy in the allocator at the fork would leave its
  // lock held for good in the child (sanitizer allocators do not take their
  // locks around fork).
  testing_support::PipeSignal go;
  testing_support::ChildProcess child([&] { return go.Receive() ? run(1) : 98; });
  board_->StartCycles();
  go.Send();
  EXPECT_EQ(run(0), 0);
  EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 0);
  EXPECT_TRUE(Eventually([&] { return Published(0).empty() && Published(1).empty(); }));
}

}  // namespace
}  // namespace e2e
