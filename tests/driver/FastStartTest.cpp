// Fast starts (flag 0x10) until the board's answer: each is kept until its
// answer comes or its time runs out, however many are in flight; the handle
// that posted one learns how it ended (request 892) when the image cannot
// show it, because another start's move runs on the axis; and an answer the
// board has written is taken before the start it answers runs out of time.

#include <cstring>

#include "AxisCycleFixture.h"
#include "Clock.h"
#include "FastStartOutcomes.h"
#include "FastStartTable.h"
#include "VexoEcatErrCode.h"

namespace drivertest {
namespace {

using vexo::DspAnsFlag::Unattended;

class FastStart : public AxisCycleFixture {
 protected:
  void SetUp() override {
    AxisCycleFixture::SetUp();
    firmware_->Script(161, FwAnswer().NoImmediate());
  }
  // A relative move of `axis` through the fast sender: its index, or the refusal.
  std::int32_t Start(unsigned axis, wdm::FileObject* file = nullptr, std::uint16_t timeoutMs = 1000) {
    const auto code = static_cast<std::uint8_t>(axis);
    return Send(Cmd(161).Flags(vexo::DspCmdFlag::NoWait).Param(timeoutMs).Payload({code, 0, 0, 0}), file).Result();
  }
  void Answer(std::int32_t seq, std::int32_t result) {
    firmware_->SendDeferred(0, kFinalDone | Unattended, static_cast<std::uint16_t>(seq), result, {});
    ASSERT_TRUE(firmware_->WaitDeferredTaken(std::chrono::seconds(5)));
    AwaitDpc();
  }
  vexo::TFastStartOutcomes Outcomes(wdm::FileObject& file) {
    const Reply reply = Request(file, {892, 0}, 4 + sizeof(vexo::TFastStartOutcomes));
    EXPECT_EQ(reply.Result(), 0);
    return reply.DataAt<vexo::TFastStartOutcomes>(4);
  }
  // The board shows the axis moving for a cycle, then idle.
  void MovesAndStops() {
    WriteBoardMst(0, kStatusOffset, 2);
    ASSERT_TRUE(Cycle(0));
    WriteBoardMst(0, kStatusOffset, 0);
    ASSERT_TRUE(Cycle(0));
  }
};

// Two handles start the same idle axis at once; the board takes one and
// refuses the other, its answers in either order. The start taken holds the
// axis until its move shows, and every process then reads that move's end;
// the refused start's handle keeps its refusal until the axis moves on.
TEST_F(FastStart, TwoHandlesStartingOneAxisEachLearnHowTheirOwnStartEnded) {
  auto other = Open();
  for (const bool refusalFirst : {true, false}) {
    SCOPED_TRACE(refusalFirst ? "the refusal first" : "the refusal after the other start was taken");
    const std::int32_t taken = Start(kAxis);
    const std::int32_t refused = Start(kAxis, other.get());
    ASSERT_GT(taken, 0);
    ASSERT_GT(refused, 0);
    if (refusalFirst) {
      Answer(refused, ecErr_BoardAxisBusy);
      Answer(taken, 0);
    } else {
      Answer(taken, 0);
      Answer(refused, ecErr_BoardAxisBusy);
    }
    EXPECT_EQ(InMst(0, kStatusOffset), 14) << "the move taken reads as the refusal";
    EXPECT_TRUE(Pending());
    const vexo::TFastStartOutcomes mine = Outcomes(*file_);
    EXPECT_EQ(mine.Pending | mine.Refused, 0u) << "the start taken";
    const vexo::TFastStartOutcomes theirs = Outcomes(*other);
    EXPECT_EQ(theirs.Pending, 0u);
    EXPECT_EQ(theirs.Refused, vexo::AxisBit(kAxis));
    EXPECT_EQ(theirs.Result[kAxis], ecErr_BoardAxisBusy);

    MovesAndStops();
    EXPECT_EQ(InMst(0, kStatusOffset), 0) << "every process reads how the move taken ended";
    EXPECT_EQ(Outcomes(*other).Refused, vexo::AxisBit(kAxis)) << "the refused start's handle keeps it";
    // The axis moves on: a start the board took.
    ASSERT_GT(Send(Cmd(160).Payload({kAxis, 0, 0, 0})).Result(), 0);
    EXPECT_EQ(Outcomes(*other).Refused, 0u);
    MovesAndStops();
  }
  Close(other);
}

// A start refused while its own handle's earlier move runs: the handle
// learns it, the image shows the move, and a motion the board shows after
// the axis stood ends the refusal as a start would.
TEST_F(FastStart, AStartOfAnAxisWhoseMoveRunsIsToldToItsHandleUntilTheAxisMovesOn) {
  const std::int32_t first = Start(kAxis);
  Answer(first, 0);
  WriteBoardMst(0, kStatusOffset, 2);
  ASSERT_TRUE(Cycle(0));
  const std::int32_t again = Start(kAxis);
  Answer(again, ecErr_BoardAxisBusy);
  EXPECT_EQ(InMst(0, kStatusOffset), 2);
  EXPECT_EQ(Outcomes(*file_).Refused, vexo::AxisBit(kAxis));
  WriteBoardMst(0, kStatusOffset, 0);
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(Outcomes(*file_).Refused, vexo::AxisBit(kAxis)) << "the move it met ended";
  MovesAndStops();
  EXPECT_EQ(Outcomes(*file_).Refused, 0u) << "a motion begun after the axis stood";
}

// The board takes a start late (the host was busy) and shows its move only
// some cycles after it took it: the start reads busy until then, its mark's
// 20 ms counted from the answer, not from the post; a move the board never
// shows still lets the axis go 20 ms after the answer.
TEST_F(FastStart, AStartTakenLateReadsBusyUntilTheBoardShowsItsMove) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "the board shows the move" : "the board never shows the move");
    const std::int32_t seq = Start(kAxis);
    ASSERT_GT(seq, 0);
    for (int cycle = 1; cycle <= 18; ++cycle) ASSERT_TRUE(Cycle(0));
    Answer(seq, 0);
    const int showsAfter = shown ? 6 : 20;
    for (int cycle = 1; cycle <= showsAfter; ++cycle) {
      ASSERT_TRUE(Cycle(0));
      ASSERT_EQ(InMst(0, kStatusOffset), 14) << "cycle " << cycle << " after the answer";
    }
    if (shown) {
      MovesAndStops();
    } else {
      ASSERT_TRUE(Cycle(0));
    }
    EXPECT_EQ(InMst(0, kStatusOffset), 0);
    EXPECT_FALSE(Pending());
  }
}

// More fast starts in flight than the driver keeps: short moves on 16 axes,
// each shown by the board before its start's answer comes (the board
// answers a start it took only after the image is transferred), so that
// every start marks its axis afresh. None gives way: the one that cannot be
// kept is refused at once and not posted, and the first start's refusal,
// which comes last, still reaches its axis and its handle.
TEST_F(FastStart, MoreStartsInFlightThanKeptAreRefusedAtOnceAndNoRefusalIsLost) {
  constexpr unsigned kFirstShort = 5;
  constexpr unsigned kShortAxes = 16;
  constexpr unsigned kLast = kFirstShort + kShortAxes;
  const auto offsetOf = [](unsigned axis) { return static_cast<std::uint16_t>(140 + 40 * (axis - kFirstShort)); };
  for (unsigned axis = kFirstShort; axis <= kLast; ++axis) ConfigureAxis(axis, offsetOf(axis));
  const std::int32_t first = Start(kAxis);
  ASSERT_GT(first, 0);
  for (std::size_t started = 1; started < vexo::FastStartTable::kSlots;) {
    for (unsigned axis = kFirstShort; axis < kLast && started < vexo::FastStartTable::kSlots; ++axis, ++started)
      ASSERT_GT(Start(axis), 0) << started;
    for (const std::int16_t shown : {std::int16_t{2}, std::int16_t{0}}) {
      for (unsigned axis = kFirstShort; axis < kLast; ++axis) WriteBoardMst(0, offsetOf(axis), shown);
      ASSERT_TRUE(Cycle(0));
    }
  }
  const std::size_t posted = firmware_->CommandCount();

  EXPECT_EQ(Start(kLast), ecErr_DrvFastStartsFull);
  EXPECT_EQ(firmware_->CommandCount(), posted) << "the start was posted";
  EXPECT_FALSE(Pending(kLast));
  EXPECT_EQ(InMst(0, offsetOf(kLast)), 0);

  Answer(first, ecErr_BoardServoOff);
  EXPECT_EQ(InMst(0, kStatusOffset), ecErr_BoardServoOff) << "the refusal was lost";
  EXPECT_FALSE(Pending());
  EXPECT_EQ(Outcomes(*file_).Result[kAxis], ecErr_BoardServoOff);
}

// The host stalls: when it goes on, the refusal lies in the mailbox, its
// interrupt not served yet, and the start's time (100 ms and the 500 ms
// grace) has run out. The refusal is taken first; a start that truly got no
// answer reads that it got none, never a move made.
TEST_F(FastStart, AnAnswerWaitingWhenTheStartsTimeRunsOutIsTakenFirst) {
  const std::int32_t refused = Start(kAxis, nullptr, 100);
  constexpr unsigned kSilent = 5;
  ConfigureAxis(kSilent, 140);
  const std::int32_t silent = Start(kSilent, nullptr, 100);
  ASSERT_GT(silent, 0);
  const std::uint32_t control = board_->Read32(0, 0x68);
  board_->Write32(0, 0x68, control & ~0x100u);  // the interrupt waits
  firmware_->SendDeferred(0, kFinalDone | Unattended, static_cast<std::uint16_t>(refused), ecErr_BoardServoOff, {});
  ASSERT_TRUE(Eventually([&] { return board_->DualPortArea(0).Load32(0x610) != 0; }));

  wdm::Clock::SetMillisecondOffset(700);
  // The timer's pass has run once neither index is published any more.
  ASSERT_TRUE(Eventually([&] { return Published(0).empty(); }, std::chrono::seconds(5)));
  board_->Write32(0, 0x68, control);
  AwaitDpc();
  // Past the 20 ms a mark lasts without an answer to hold it.
  for (int cycle = 0; cycle < 25; ++cycle) ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(InMst(0, kStatusOffset), ecErr_BoardServoOff);
  EXPECT_EQ(InMst(0, 140), ecErr_DrvNoAnswer);
  EXPECT_FALSE(Pending());
  EXPECT_FALSE(Pending(kSilent));
  const vexo::TFastStartOutcomes outcomes = Outcomes(*file_);
  EXPECT_EQ(outcomes.Pending, 0u);
  EXPECT_EQ(outcomes.Result[kAxis], ecErr_BoardServoOff);
  EXPECT_EQ(outcomes.Result[kSilent], ecErr_DrvNoAnswer);
}

}  // namespace
}  // namespace drivertest
