// What request 500 answers for each kind of immediate answer, what stays
// tracked in the published list, and how the tracked and pending commands
// end: by the deferred answer, by input cycles after a hold, by time-out.

#include <ostream>

#include "Clock.h"
#include "EcErrCode.h"
#include "NetFlags.h"
#include "SimDriverFixture.h"
#include "Trace.h"

namespace drivertest {
namespace {

using vexo::DspAnsFlag::Done;
using vexo::DspAnsFlag::Final;
using vexo::DspAnsFlag::Hold;
using vexo::DspAnsFlag::Unattended;
using Indexes = std::vector<std::uint16_t>;

constexpr std::uint16_t kBoardOwnSeq = 0x4321;  // an answer that names its own index
constexpr std::uint16_t kBoardParam = 777;
constexpr std::int32_t kPending = 1 << 30;      // the request stays pending

struct AnswerRow {
  const char* name;
  std::uint16_t flags;
  std::int32_t result;
  bool ownSeq;  // the answer carries kBoardOwnSeq
  std::int32_t reply;
  Indexes published;
};

// A row prints as its name (gtest would dump its bytes).
void PrintTo(const AnswerRow& row, std::ostream* out) { *out << row.name; }

// A fresh device per row: the first command gets index 1.
const AnswerRow kAnswerRows[] = {
    {"FinalNegative", Final, -7, false, -7, {}},
    {"FinalDoneHold", Final | Done | Hold, 0, false, 1, {1}},
    {"FinalDone", Final | Done, 5, false, 1, {}},
    {"FinalNotDone", Final, 0, false, 1, {1}},
    {"DoneHoldNotFinal", Done | Hold, 0, true, kBoardOwnSeq, {kBoardOwnSeq}},
    {"DoneHoldNotFinalNegative", Done | Hold, -9, true, -9, {kBoardOwnSeq}},
    {"DoneNotFinal", Done, 3, true, kBoardOwnSeq, {}},
    {"Neither", 0, 0, false, kPending, {1}},
};

class AnswerTable : public SimDriverFixture, public ::testing::WithParamInterface<AnswerRow> {};

TEST_P(AnswerTable, ReplyAndTrackingFollowTheAnswerFlags) {
  const AnswerRow& row = GetParam();
  const Bytes answerData = {0xA1, 0xA2, 0xA3};
  FwAnswer answer;
  answer.flags = row.flags;
  answer.result = row.result;
  answer.data = answerData;
  if (row.ownSeq) answer.seq = kBoardOwnSeq;
  answer.param = kBoardParam;
  firmware_->Script(10, answer);
  vexo::StoreShared(Ctx(0).LastPDOIdx, std::uint16_t{40});

  wdm::NTSTATUS status;
  CommandRequest& request = Start(Cmd(10).Net(0).Payload(Bytes{1, 2, 3, 4}), nullptr, &status);
  if (row.reply == kPending) {
    EXPECT_EQ(status, wdm::STATUS_PENDING);
    EXPECT_FALSE(request.Done());
    EXPECT_EQ(PendingCount(), 1u);
  } else {
    ASSERT_TRUE(request.Done());
    EXPECT_EQ(request.Result(), row.reply);
    EXPECT_EQ(request.Data(), answerData);
  }
  EXPECT_EQ(Published(0), row.published);
  EXPECT_EQ(vexo::LoadShared(Ctx(0).DspCmdSeq), 1);
  EXPECT_EQ(Published(1), Indexes{});
}

INSTANTIATE_TEST_SUITE_P(Mailbox, AnswerTable, ::testing::ValuesIn(kAnswerRows),
                         [](const auto& info) { return std::string(info.param.name); });

using Mailbox = SimDriverFixture;

TEST_F(Mailbox, DeferredAnswerCompletesThePendingRequestWithItsOwnData) {
  firmware_->Script(11, Answer(0));
  CommandRequest& request = Start(Cmd(11).Net(1).Payload(Bytes{9}));
  ASSERT_FALSE(request.Done());
  EXPECT_EQ(Published(1), Indexes{1});

  firmware_->SendDeferred(1, Final | Done, 1, 0, {0xD1, 0xD2});
  ASSERT_TRUE(request.WaitDone());
  EXPECT_EQ(request.Result(), 1);
  EXPECT_EQ(request.Data(), (Bytes{0xD1, 0xD2}));
  EXPECT_TRUE(Eventually([&] { return Published(1).empty(); }));
  EXPECT_EQ(PendingCount(), 0u);
}

TEST_F(Mailbox, NegativeDeferredAnswerIsTheRequestsResult) {
  firmware_->Script(11, Answer(0));
  CommandRequest& request = Start(Cmd(11));
  firmware_->SendDeferred(0, Final | Done, 1, -21150, {});
  ASSERT_TRUE(request.WaitDone());
  EXPECT_EQ(request.Result(), -21150);
}

// The board posts the deferred answer before the immediate "not yet", so it
// reaches the driver before the request is pending; no further interrupt
// comes, yet the request completes.
TEST_F(Mailbox, EarlyDeferredAnswerIsMatchedOnceTheHandlerReturned) {
  firmware_->Script(12, Answer(0).Defer(FwAnswer::Deferred::BeforeImmediate, Bytes{0xEA, 0x21}));
  CommandRequest& request = Start(Cmd(12).Payload(Bytes{5}));
  ASSERT_TRUE(request.WaitDone(std::chrono::milliseconds(2000)));
  EXPECT_EQ(request.Result(), 1);
  EXPECT_EQ(request.Data(), (Bytes{0xEA, 0x21}));
  EXPECT_TRUE(Eventually([&] { return Published(0).empty() && PendingCount() == 0; }));
}

// Answers that arrive before their requests can take them are kept, as
// many as the list holds (1000), even before any command was posted; the
// next one is dropped, and the trace counts it.
TEST_F(Mailbox, EarlyAnswersAreKeptUntilTheListIsFull) {
  firmware_->Script(11, Answer(0));  // the request waits for its deferred answer
  constexpr std::uint16_t kListSize = 1000;
  wdm::TraceCapture trace;
  for (std::uint16_t seq = 1; seq <= kListSize + 1; ++seq)
    firmware_->SendDeferred(0, Final | Done, seq, 0, {static_cast<std::uint8_t>(seq)});
  ASSERT_TRUE(firmware_->WaitDeferredTaken(std::chrono::seconds(60)));
  AwaitDpc();  // the last answer is stored (or dropped) after its flag is cleared
  EXPECT_TRUE(trace.Contains("answer of Seq=1001 dropped (1 dropped)"));
  EXPECT_FALSE(trace.Contains("answer of Seq=1000 dropped"));

  for (std::uint16_t seq = 1; seq <= 20; ++seq) {
    CommandRequest& request = Send(Cmd(11));
    ASSERT_TRUE(request.Done());
    EXPECT_EQ(request.Result(), seq);
    EXPECT_EQ(request.Data(), Bytes{static_cast<std::uint8_t>(seq)});
  }
  EXPECT_EQ(PendingCount(), 0u);
}

// A stop ends the network's cycling (waits on its commands end) but keeps
// the indexes of commands the board has not done; a start tracks nothing.
TEST_F(Mailbox, StopEndsCyclingAndKeepsUndoneIndexesUntilTheNextStart) {
  firmware_->Script(10, Answer(Final));  // tracked until the board is done
  ASSERT_EQ(Send(Cmd(10)).Result(), 1);
  WdmNetCtxt& ctx = Ctx(0);
  board_->RaiseInterrupt(0, sim::NetworkInterrupt::Cycle);
  ASSERT_TRUE(Eventually([&] { return vexo::TestBits(ctx.NetFlags, vexo::NetFlags::Cycling); }));
  vexo::ClearBits(ctx.NetFlags, vexo::NetFlags::RestartCheck);

  device_->Stop();
  EXPECT_FALSE(vexo::TestBits(ctx.NetFlags, vexo::NetFlags::Cycling));
  EXPECT_TRUE(vexo::TestBits(ctx.NetFlags, vexo::NetFlags::RestartCheck));
  EXPECT_EQ(Published(0), Indexes{1});

  ASSERT_EQ(device_->Start(), wdm::STATUS_SUCCESS);
  EXPECT_TRUE(Published(0).empty());
  EXPECT_EQ(Send(Cmd(10)).Result(), 2);
  EXPECT_EQ(Published(0), Indexes{2});
}

TEST_F(Mailbox, FinalNotDoneStaysTrackedUntilTheUnattendedDeferredAnswer) {
  firmware_->Script(10, Answer(Final));
  EXPECT_EQ(Send(Cmd(10)).Result(), 1);
  EXPECT_EQ(Send(Cmd(10)).Result(), 2);
  EXPECT_EQ(Published(0), (Indexes{1, 2}));
  firmware_->SendDeferred(0, Unattended | Done, 1, 0, {});
  EXPECT_TRUE(Eventually([&] { return Published(0) == Indexes{2}; }));
}

// Flag 0x10: answered at once with the index and the payload, whatever the
// board does; the index stays published until the board's answer or until
// the time-out plus 500 ms.
TEST_F(Mailbox, NoWaitCommandCompletesAtOnceEvenFromASilentBoard) {
  firmware_->Script(13, Answer(kFinalDone).NoImmediate());
  const Bytes payload = {7, 6, 5, 4, 3};
  // On the standing clock a wait for the immediate answer would never end.
  CommandRequest& first = Send(Cmd(13).Flags(vexo::DspCmdFlag::NoWait).Param(0).Payload(payload));
  ASSERT_TRUE(first.Done());
  EXPECT_EQ(first.Result(), 1);
  EXPECT_EQ(first.Data(), payload);
  CommandRequest& second = Send(Cmd(13).Flags(vexo::DspCmdFlag::NoWait).Param(60000));
  EXPECT_EQ(second.Result(), 2);
  EXPECT_EQ(Published(0), (Indexes{1, 2}));

  // The board's unattended answer releases the second one.
  firmware_->SendDeferred(0, Unattended | Done, 2, 0, {});
  EXPECT_TRUE(Eventually([&] { return Published(0) == Indexes{1}; }));
  // Time-out 0: gone once 500 ms have passed on the driver's clock.
  wdm::Clock::SetMillisecondOffset(600);
  EXPECT_TRUE(Eventually([&] { return Published(0).empty(); }, std::chrono::milliseconds(2000)));
}

TEST_F(Mailbox, PendingRequestWithoutDeferredAnswerEndsWithNoAnswerAfterFiveSeconds) {
  firmware_->Script(11, Answer(0));
  CommandRequest& request = Start(Cmd(11).Param(100));
  ASSERT_FALSE(request.Done());
  EXPECT_EQ(Published(0), Indexes{1});
  // At 4000 ms the timer ages the tracked entry (time-out 100 + 500 ms) but
  // the request still waits: its limit is 5000 ms.
  wdm::Clock::SetMillisecondOffset(4000);
  ASSERT_TRUE(Eventually([&] { return Published(0).empty(); }, std::chrono::milliseconds(2000)));
  EXPECT_FALSE(request.Done());
  wdm::Clock::SetMillisecondOffset(5000);
  ASSERT_TRUE(request.WaitDone(std::chrono::milliseconds(2000)));
  EXPECT_EQ(request.Result(), ecErr_DrvNoAnswer);
  EXPECT_EQ(PendingCount(), 0u);
}

// An answer with hold keeps the index published for exactly two more input
// cycles; the input counter skips 0 when it wraps.
TEST_F(Mailbox, HoldKeepsTheIndexForTwoInputCycles) {
  struct Row {
    std::uint16_t stamp;
    std::vector<std::uint16_t> cycles;  // LastPDOIdx after each input cycle
    std::size_t releasedAfter;          // cycles until the index leaves
  };
  const Row rows[] = {
      {40, {41, 42}, 2},
      {0xFFFE, {0xFFFF, 1}, 2},
      {0xFFFF, {1, 2}, 2},
  };
  firmware_->Script(10, Answer(Final | Done | Hold));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stamp);
    vexo::StoreShared(Ctx(0).LastPDOIdx, row.stamp);
    const std::int32_t seq = Send(Cmd(10)).Result();
    ASSERT_GT(seq, 0);
    for (std::size_t cycle = 0; cycle < row.cycles.size(); ++cycle) {
      EXPECT_EQ(Published(0), Indexes{static_cast<std::uint16_t>(seq)}) << "before cycle " << cycle;
      vexo::StoreShared(Ctx(0).LastPDOIdx, row.cycles[cycle]);
      device_->DspTrack_OnInPDO(0);
    }
    EXPECT_EQ(Published(0), Indexes{});
  }
}

TEST_F(Mailbox, DeferredAnswerWithHoldIsStampedAndReleasedByInputCycles) {
  firmware_->Script(11, Answer(0));
  vexo::StoreShared(Ctx(0).LastPDOIdx, std::uint16_t{7});
  CommandRequest& request = Start(Cmd(11));
  firmware_->SendDeferred(0, Final | Done | Hold, 1, 0, {});
  ASSERT_TRUE(request.WaitDone());
  AwaitDpc();  // the stamp follows the completion in the same run
  EXPECT_EQ(Published(0), Indexes{1});
  vexo::StoreShared(Ctx(0).LastPDOIdx, std::uint16_t{8});
  device_->DspTrack_OnInPDO(0);
  EXPECT_EQ(Published(0), Indexes{1});
  vexo::StoreShared(Ctx(0).LastPDOIdx, std::uint16_t{9});
  device_->DspTrack_OnInPDO(0);
  EXPECT_EQ(Published(0), Indexes{});
}

}  // namespace
}  // namespace drivertest
