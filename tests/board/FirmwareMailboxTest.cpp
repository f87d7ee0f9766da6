// The firmware's command side, driven through the bus as the driver drives
// it: immediate answers, deferred answers and their queue, commands sent
// without waiting, refused codes and the mailbox faults a script asks for.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MailboxDriverSide.h"
#include "SimulatedBoard.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using test::BusAnswer;
using test::MailboxDriverSide;
using test::PostedCommand;
namespace AnsFlag = vexo::DspAnsFlag;

// Command() puts these values into a posted command and ExpectEcho looks for them in the answer,
// so a change here reaches both sides. kCode has to stay apart from 301, which a test below
// registers as its follow-up code while a handler for kCode is in place.
constexpr std::uint16_t kCode = 300;
constexpr std::uint16_t kTarget = 7;
constexpr std::uint16_t kTimeout = 1234;

using Bytes = std::vector<std::uint8_t>;

// The five default bytes fill no whole number of 16-bit or 32-bit words, so a round trip that
// compares them also covers an uneven end. claimedLength stays empty here; a test that wants the
// header to claim another length fills it in itself.
PostedCommand Command(std::uint16_t code = kCode, Bytes payload = {0x11, 0x22, 0x33, 0x44, 0x55},
                      std::uint16_t flags = 0) {
  return {.code = code, .target = kTarget, .flags = flags, .parameter = kTimeout, .payload = std::move(payload), .claimedLength = std::nullopt};
}

// Copies the expected bytes into a vector so that EXPECT_EQ can compare them with the data read
// back over the bus, and print both on a mismatch.
Bytes DataOf(const Answer& answer) { return {answer.data.Bytes().begin(), answer.data.Bytes().end()}; }

// The answer echoes the command it answers.
void ExpectEcho(const BusAnswer& answer, std::uint16_t sequence, std::uint16_t code = kCode) {
  // The target and the parameter are compared with the fixed constants, so this fits only commands
  // built by Command(). The sequence must be the one Post returned for that very command.
  EXPECT_EQ(answer.header.Seq, sequence);
  EXPECT_EQ(answer.header.Code, code);
  EXPECT_EQ(answer.header.Target(), kTarget);
  EXPECT_EQ(answer.header.Param, kTimeout);
}

// The fixture pairs one simulated board with a driver side on network 0. A test installs a handler
// or a scripted reply, posts a command through the driver side, then waits for the immediate
// answer, the deferred one or both. The handler states what should be answered, and the checks
// read what arrived in the mailbox.
class FirmwareMailbox : public ::testing::Test {
 protected:
  // Registering a code again puts the new handler in the old one's place, which the table-driven
  // tests rely on for each row. Their handlers capture loop variables by reference, so after such
  // a loop no further command with that code may be posted.
  void Serve(CommandHandler handler, std::uint16_t code = kCode) {
    board.Commands().Register(code, std::move(handler));
  }
  // Looks at bit 0 of the flag word and writes nothing, so a test can ask whether a deferred
  // answer is there without taking it.
  bool DeferredFlagSet() { return (driver.Read32(layout::kDeferredAnswerFlag) & 1) != 0; }

  // The board has to be declared before the driver side, which is built from its hardware. Members
  // are destroyed in reverse order, so the driver side also goes first.
  SimulatedBoard board{BoardDescription{}};
  MailboxDriverSide driver{board.Hardware(), 0};
};

// Each row's handler returns a ready-made answer, and the header and data must come back
// unchanged. The row "done, hold, not final", for example, must arrive with the Done and Hold
// flags, result 5 and a data length of 2, with no Final flag added on the way.
TEST_F(FirmwareMailbox, ImmediateAnswersCarryTheHandlersFlagsResultAndData) {
  struct Case {
    const char* name;
    Answer answer;
  };
  const std::vector<Case> cases{
      {"final, refused", Answer::Failed(-30)},
      {"final, done", Answer::Completed(0, Bytes{1, 2, 3})},
      {"final, done, hold", Answer::With(0, AnsFlag::Final | AnsFlag::Done | AnsFlag::Hold, Bytes{4})},
      {"final, not done", Answer::With(2, AnsFlag::Final, {})},
      {"done, hold, not final", Answer::With(5, AnsFlag::Done | AnsFlag::Hold, Bytes{9, 8})},
      {"neither", Answer::NotYet()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled by the handler with the payload it was given, so the check further down shows that
    // the command's bytes reached the handler as posted, besides the answer's bytes coming back.
    Bytes seen;
    Serve([&](const FirmwareCommand& command) {
      seen.assign(command.payload.begin(), command.payload.end());
      return CommandReply::AtOnce(c.answer);
    });
    const std::uint16_t sequence = driver.Post(Command());
    const auto answer = driver.WaitImmediate();
    ASSERT_TRUE(answer);
    ExpectEcho(*answer, sequence);
    EXPECT_EQ(answer->header.Flags(), c.answer.flags);
    EXPECT_EQ(answer->header.Result, c.answer.result);
    EXPECT_EQ(answer->header.DataLen, c.answer.data.Size());
    EXPECT_EQ(answer->data, DataOf(c.answer));
    EXPECT_EQ(seen, (Bytes{0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_FALSE(driver.CommandFlagSet()) << "acknowledged";
    // Even the "neither" row, which tells the driver that the answer is still to come, leaves the
    // deferred area alone: a reply made with AtOnce carries no deferred answer of its own.
    EXPECT_FALSE(DeferredFlagSet());
  }
}

// The Unattended flag marks a deferred answer whose request no longer waits for it. An immediate
// answer with Final or with Done has settled the request, and so has NoWait in the command. Only
// the "not yet" row, with neither flag and no NoWait, expects a deferred answer without the mark.
TEST_F(FirmwareMailbox, DeferredAnswerIsUnattendedOnlyWhenTheImmediateAnsweredTheRequest) {
  struct Case {
    const char* name;
    Answer immediate;
    std::uint16_t commandFlags;
    std::uint16_t deferredFlags;
  };
  constexpr std::uint16_t kFinalDone = AnsFlag::Final | AnsFlag::Done;
  const std::vector<Case> cases{
      {"not yet", Answer::NotYet(), 0, kFinalDone},
      {"final, not done", Answer::With(0, AnsFlag::Final, {}), 0, kFinalDone | AnsFlag::Unattended},
      {"done, hold, not final", Answer::With(0, AnsFlag::Done | AnsFlag::Hold, {}), 0,
       kFinalDone | AnsFlag::Unattended},
      {"sent without waiting", Answer::NotYet(), vexo::DspCmdFlag::NoWait, kFinalDone | AnsFlag::Unattended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve([&](const FirmwareCommand&) {
      // Both answers come from one reply, the deferred one due at once. Its own flags are Final
      // and Done in every row, so a difference in what the driver reads comes from the immediate
      // answer or the command's flags.
      return CommandReply{c.immediate, Answer::Completed(0, Bytes{0xD0, 0xD1}), DeferredDue::Now()};
    });
    const std::uint16_t sequence = driver.Post(Command(kCode, {}, c.commandFlags));
    // A command sent with NoWait gets no immediate answer to wait for; an assertion here would
    // fail on the last row.
    if (c.commandFlags == 0) {
      ASSERT_TRUE(driver.WaitImmediate());
    }
    const auto deferred = driver.WaitDeferred();
    ASSERT_TRUE(deferred);
    ExpectEcho(*deferred, sequence);
    EXPECT_EQ(deferred->header.Flags(), c.deferredFlags);
    EXPECT_EQ(deferred->data, (Bytes{0xD0, 0xD1}));
  }
}

// With NoWait the handler's AtOnce answer moves to the deferred area and gains the Unattended
// flag. An answer that is final but not done is left out altogether, as the third row expects.
TEST_F(FirmwareMailbox, CommandSentWithoutWaitingGetsItsOutcomeOnlyAsUnattendedDeferredAnswer) {
  struct Case {
    const char* name;
    Answer answer;
    bool deferredExpected;
  };
  const std::vector<Case> cases{
      {"done", Answer::Completed(0, Bytes{1, 2}), true},
      {"refused", Answer::Failed(-25), true},
      {"final, not done: the effect is still running", Answer::With(0, AnsFlag::Final, {}), false},
  };
  constexpr std::uint16_t kFollowUp = 301;
  // Registered once ahead of the loop, because the follow-up's handler is the same for every row
  // while kCode gets a new one each time.
  Serve([](const FirmwareCommand&) { return CommandReply::AtOnce(Answer::Completed()); }, kFollowUp);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve([&](const FirmwareCommand&) { return CommandReply::AtOnce(c.answer); });
    const std::uint16_t sequence = driver.Post(Command(kCode, {}, vexo::DspCmdFlag::NoWait));
    // A command taken after it shows that the first one is wholly served; the
    // immediate answer the driver sees is the follow-up's own.
    const std::uint16_t followUp = driver.Post(Command(kFollowUp));
    const auto immediate = driver.WaitImmediate();
    ASSERT_TRUE(immediate);
    EXPECT_EQ(immediate->header.Seq, followUp);

    // The follow-up's answer has proved the first command served, so a missing deferred answer can
    // be checked with no wait at all. Where one is expected the long wait is merely an upper
    // limit.
    const auto deferred = driver.WaitDeferred(c.deferredExpected ? MailboxDriverSide::kLongWait : 0ms);
    ASSERT_EQ(deferred.has_value(), c.deferredExpected);
    if (!deferred) continue;
    ExpectEcho(*deferred, sequence);
    // For the "done" row this means Final, Done and Unattended together; the result and the data
    // must be the ones the handler gave.
    EXPECT_EQ(deferred->header.Flags(), c.answer.flags | AnsFlag::Unattended);
    EXPECT_EQ(deferred->header.Result, c.answer.result);
    EXPECT_EQ(deferred->data, DataOf(c.answer));
  }
}

// Code 999 is registered on a second board only. The first board must still refuse it, with Final
// set, Done clear and no data, which shows that a registration does not leak from one board to
// another.
TEST_F(FirmwareMailbox, UnknownCodesAreRefusedAsNotServedAndTablesArePerBoard) {
  SimulatedBoard other{BoardDescription{}};
  other.Commands().Register(999, [](const FirmwareCommand&) { return CommandReply::AtOnce(Answer::Completed()); });
  const std::uint16_t sequence = driver.Post(Command(999, {1, 2, 3}));
  const auto answer = driver.WaitImmediate();
  ASSERT_TRUE(answer);
  ExpectEcho(*answer, sequence, 999);
  EXPECT_EQ(answer->header.Flags(), AnsFlag::Final);
  EXPECT_EQ(answer->header.Result, ecErr_BoardNotServed);
  EXPECT_EQ(answer->header.DataLen, 0);
  EXPECT_TRUE(other.Commands().Serves(999));
  EXPECT_FALSE(board.Commands().Serves(999));
}

// An exception from a handler must end in an ordinary refusal, with the same result as an unserved
// code. The second half posts again under the same code to show that the firmware is still running
// and takes the new handler.
TEST_F(FirmwareMailbox, HandlerThatThrowsIsRefusedAndTheFirmwareKeepsServing) {
  Serve([](const FirmwareCommand&) -> CommandReply { throw std::runtime_error("handler fault"); });
  driver.Post(Command());
  auto answer = driver.WaitImmediate();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.Result, ecErr_BoardNotServed);
  // Read straight after the answer with no further wait, so the firmware has to count the fault
  // before the answer becomes visible.
  EXPECT_EQ(board.FirmwareModel().HandlerFaults(), 1u);

  Serve([](const FirmwareCommand&) { return CommandReply::AtOnce(Answer::Completed(3)); });
  driver.Post(Command());
  answer = driver.WaitImmediate();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.Result, 3);
}

// The deferred area holds one answer at a time. Three commands are answered before the driver
// takes anything, so the first answer sits in the area and two wait in the queue; each one taken
// lets the next in, in the order the commands were posted.
TEST_F(FirmwareMailbox, DeferredAnswersQueueUntilTheDriverTakesTheLastOne) {
  Serve([](const FirmwareCommand& command) {
    // The low byte of the sequence number becomes the answer's data, which ties the data to the
    // command as well as the header.
    const std::uint8_t tag = static_cast<std::uint8_t>(command.header.Seq);
    return CommandReply::Later(Answer::Completed(0, Bytes{tag}), DeferredDue::Now());
  });
  std::vector<std::uint16_t> sequences;
  for (int i = 0; i < 3; ++i) {
    sequences.push_back(driver.Post(Command()));
    const auto immediate = driver.WaitImmediate();
    ASSERT_TRUE(immediate);
    EXPECT_EQ(immediate->header.Flags(), 0) << "not yet";
  }
  // Polled, since an immediate answer does not show that the deferred one has been queued yet. The
  // check after it compares two header bytes, low byte first, with a high byte of 0, and so needs
  // the first sequence number to be below 256.
  ASSERT_TRUE(MailboxDriverSide::WaitFor([&] { return board.FirmwareModel().DeferredWaiting(0) == 2; }));
  // The area still holds the first answer: nothing was written over it.
  EXPECT_EQ(driver.ReadBlock(layout::kDeferredAnswerHeader + 4, 2), (Bytes{static_cast<std::uint8_t>(sequences[0]), 0}));
  for (const std::uint16_t sequence : sequences) {
    const auto deferred = driver.WaitDeferred();
    ASSERT_TRUE(deferred);
    EXPECT_EQ(deferred->header.Seq, sequence);
    EXPECT_EQ(deferred->data, Bytes{static_cast<std::uint8_t>(sequence)});
  }
  EXPECT_EQ(board.FirmwareModel().DeferredWaiting(0), 0u);
}

// The test steps the cycles itself, so "after three cycles" is exact: the flag must be clear after
// cycles 1 and 2 and set after cycle 3. The order inside the third cycle is read from the
// interrupt status at the moment the line goes up.
TEST_F(FirmwareMailbox, DeferredAnswerAfterCyclesIsPostedInItsCycleBeforeTheCycleInterrupt) {
  board.Script().ScriptReply(kCode, CommandReply::Later(Answer::Completed(0, Bytes{7}), DeferredDue::AfterCycles(3)));
  // The line records which sources were held when it went up.
  struct StatusAtAssert final : wdm::InterruptSink {
    // Has to be set before the sink is attached, as SetLevel reads through this pointer whenever
    // the line goes up.
    Board* board = nullptr;
    std::vector<std::uint16_t> seen;
    // Only a rising line is recorded. The status is read inside the call, before anything later in
    // the same cycle can add its own bit.
    void SetLevel(bool asserted) override {
      if (asserted) seen.push_back(board->Read16(layout::kDualPortWindow, layout::kBankBase + layout::kBankInterruptStatus));
    }
  } line;
  line.board = &board.Hardware();
  // The sink is a local object while the board belongs to the fixture and outlives it, which is
  // why it is detached again before the test ends.
  board.Hardware().Attach(&line, nullptr);
  board.Hardware().Write32(layout::kBridgeWindow, layout::kBridgeInterrupt,
                           layout::kInterruptOutputEnable | layout::kBoardInterruptEnable);

  const std::uint16_t sequence = driver.Post(Command());
  ASSERT_TRUE(driver.WaitImmediate());
  for (int cycle = 1; cycle <= 3; ++cycle) {
    ASSERT_TRUE(board.CycleSourceOf(0).Step());
    EXPECT_EQ(DeferredFlagSet(), cycle == 3) << "cycle " << cycle;
    // Acknowledging lets the line fall, so the next cycle raises it afresh and leaves its own
    // entry in the record.
    driver.AcknowledgeInterrupt();
  }
  board.Hardware().Attach(nullptr, nullptr);
  // Cycles 1 and 2 raise the line with the cycle bit. In cycle 3 it goes up with the answer bit
  // alone, so the deferred answer was posted while the cycle interrupt was still to come.
  EXPECT_EQ(line.seen, (std::vector<std::uint16_t>{MailboxDriverSide::kCycleBit, MailboxDriverSide::kCycleBit,
                                                   MailboxDriverSide::kAnswerBit}));
  const BusAnswer deferred{[&] {
    BusAnswer answer;
    const auto header = driver.ReadBlock(layout::kDeferredAnswerHeader, sizeof(DspCmdHdr));
    std::memcpy(&answer.header, header.data(), sizeof(DspCmdHdr));
    return answer;
  }()};
  ExpectEcho(deferred, sequence);
}

// The clock is read before the command is posted, so the measured span can only be longer than the
// firmware's own. There is no check for an upper bound, which keeps a slow machine from failing
// the test.
TEST_F(FirmwareMailbox, DeferredAnswerAfterTimeComesNoEarlierThanItsDelay) {
  constexpr auto kDelay = 30ms;
  board.Script().ScriptReply(kCode, CommandReply::Later(Answer::Completed(4), DeferredDue::After(kDelay)));
  const auto posted = MailboxDriverSide::Clock::now();
  const std::uint16_t sequence = driver.Post(Command());
  ASSERT_TRUE(driver.WaitImmediate());
  const auto deferred = driver.WaitDeferred();
  ASSERT_TRUE(deferred);
  EXPECT_GE(MailboxDriverSide::Clock::now() - posted, kDelay);
  EXPECT_EQ(deferred->header.Seq, sequence);
  EXPECT_EQ(deferred->header.Result, 4);
}

// A NeverAnswered reply still gives the immediate "not yet" but no deferred answer follows, while
// a Silent one gives not even the immediate answer. Both are checked by absence, so each check
// first makes sure that the firmware has had its chance to answer.
TEST_F(FirmwareMailbox, NeverAndSilentRepliesLeaveTheDriverWaiting) {
  board.Script().ScriptReply(kCode, CommandReply::NeverAnswered());
  board.Script().ScriptReply(kCode + 1, CommandReply::Silent());
  driver.Post(Command());
  const auto notYet = driver.WaitImmediate();
  ASSERT_TRUE(notYet);
  EXPECT_EQ(notYet->header.Flags(), 0);
  // Ten cycles pass with nothing posted and nothing queued, so the answer is not merely waiting
  // for a later cycle.
  ASSERT_TRUE(board.CycleSourceOf(0).Step(10));
  EXPECT_FALSE(DeferredFlagSet());
  EXPECT_EQ(board.FirmwareModel().DeferredWaiting(0), 0u);

  // The silent command on network 0, then one on network 1: once network 1
  // is answered, network 0's command has been served too.
  board.Commands().Register(kCode, [](const FirmwareCommand&) { return CommandReply::AtOnce(Answer::Completed()); });
  MailboxDriverSide network1{board.Hardware(), 1};
  driver.Post(Command(kCode + 1));
  network1.Post(Command(kCode));
  ASSERT_TRUE(network1.WaitImmediate());
  EXPECT_FALSE(driver.WaitImmediate(0ms));
  // The silent command is counted too: two commands on network 0 and one on network 1.
  EXPECT_EQ(board.Script().CommandCount(), 3u);
}

// The handler returns the sequence number as its result, so each answer can be matched with its
// command even while the command flag never falls.
TEST_F(FirmwareMailbox, HeldAcknowledgeLeavesTheCommandFlagSetButCommandsAreServed) {
  Serve([](const FirmwareCommand& command) { return CommandReply::AtOnce(Answer::Completed(command.header.Seq)); });
  board.Script().HoldAcknowledge(true);
  std::uint16_t sequence = driver.Post(Command());
  auto answer = driver.WaitImmediate();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.Result, sequence);
  EXPECT_TRUE(driver.CommandFlagSet());

  bool acknowledged = true;
  // Post gives up waiting for the acknowledge after 20 ms and reports that through the pointer.
  // The command must still be served, although the flag was already set from the one before.
  sequence = driver.Post(Command(), &acknowledged, 20ms);
  EXPECT_FALSE(acknowledged) << "the driver's acknowledge wait runs out";
  answer = driver.WaitImmediate();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.Result, sequence);

  board.Script().HoldAcknowledge(false);
  driver.Post(Command(), &acknowledged, 20ms);
  ASSERT_TRUE(driver.WaitImmediate());
  EXPECT_FALSE(driver.CommandFlagSet());
}

// The header keeps the claimed 600 bytes while the data written stops at the area's capacity. A
// reader of the answer therefore cannot take DataLen as the number of bytes present.
TEST_F(FirmwareMailbox, OversizedAnswerClaimsItsLengthButWritesNoMoreThanTheAreaHolds) {
  Answer oversized = Answer::Completed(0, Bytes(600, 0xAB));
  oversized.claimedLength = 600;
  board.Script().ScriptReply(kCode, CommandReply::AtOnce(oversized));
  // A marker in the first word of the deferred answer's header; finding it unchanged at the end
  // shows that the oversized answer did not spill that far.
  driver.Write32(layout::kDeferredAnswerHeader, 0xDEADBEEF);

  driver.Post(Command());
  const auto answer = driver.WaitImmediate();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.DataLen, 600);
  EXPECT_EQ(answer->data, Bytes(layout::kAnswerDataCapacity, 0xAB));
  EXPECT_EQ(driver.Read32(layout::kDeferredAnswerHeader), 0xDEADBEEFu);
}

TEST_F(FirmwareMailbox, EachNetworkHasItsOwnMailboxUnderConcurrentSenders) {
  // The handler answers with the network and the payload, so a crossed
  // answer shows.
  Serve([](const FirmwareCommand& command) {
    Bytes data{static_cast<std::uint8_t>(command.network)};
    data.insert(data.end(), command.payload.begin(), command.payload.end());
    return CommandReply::AtOnce(Answer::Completed(0, data));
  });
  constexpr int kCommands = 300;
  // Runs on two threads at once, so each call has its own driver side and its own failure list and
  // shares nothing but the board. It stops at the first wrong answer, as the commands after it
  // would tell little more.
  auto send = [this](int network, std::vector<std::string>& failures) {
    MailboxDriverSide side{board.Hardware(), network};
    for (int i = 0; i < kCommands; ++i) {
      // The counter is split over two bytes to keep every payload different across the 300
      // commands: number 299 is sent as 0x2B, 0x01, 0x5A.
      const Bytes payload{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0x5A};
      const std::uint16_t sequence = side.Post(Command(kCode, payload));
      const auto answer = side.WaitImmediate();
      Bytes expected{static_cast<std::uint8_t>(network)};
      expected.insert(expected.end(), payload.begin(), payload.end());
      if (!answer || answer->header.Seq != sequence || answer->data != expected) {
        failures.push_back("network " + std::to_string(network) + " command " + std::to_string(i));
        return;
      }
    }
  };
  std::vector<std::string> failures0, failures1;
  std::thread other([&] { send(1, failures1); });
  send(0, failures0);
  // The join has to come before failures1 is read, since the other thread writes to it until then.
  other.join();
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(failures0.empty()) << failures0.front();
  EXPECT_TRUE(failures1.empty()) << failures1.front();
  EXPECT_EQ(board.Script().CommandCount(), 2u * kCommands);
}

}  // namespace
}  // namespace sim
