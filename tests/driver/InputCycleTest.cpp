// The input cycle on stepped board cycles: input images by DMA into
// `InPDOImage` with `LastPDOIdx` counting, outputs to the board only in OP
// with the host tables built, the release of held command indexes and the
// move-pending motion state.

#include <numeric>

#include "AxisCycleFixture.h"

namespace drivertest {
namespace {

using InputCycle = CycleFixture;

Image Pattern(std::uint8_t seed) {
  Image image;
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(seed + i * 13);
  return image;
}

TEST_F(InputCycle, EachCycleImageReachesInPDOImageAndLastPDOIdxCountsWithoutZero) {
  Network(0, 4);  // SAFE-OP: inputs move
  vexo::StoreShared(Ctx(0).LastPDOIdx, std::uint16_t{0xFFFE});
  const std::uint16_t expected[] = {0xFFFF, 1, 2};
  for (std::uint8_t cycle = 0; cycle < 3; ++cycle) {
    Image image = Pattern(cycle);
    WriteBoardInput(0, 0, image);
    ASSERT_TRUE(Cycle(0));
    image[kCycleMarker] = marker_[0];
    EXPECT_EQ(InImage(0), image) << "cycle " << int{cycle};
    EXPECT_EQ(LastPDOIdx(0), expected[cycle]);
  }
  EXPECT_EQ(LastPDOIdx(1), 0);  // the other network did not cycle
}

TEST_F(InputCycle, NoTransferBelowSafeOpOrWithoutHostTables) {
  struct Case {
    std::uint8_t state;
    bool tablesBuilt;
  };
  for (const Case& c : {Case{2, true}, Case{1, true}, Case{8, false}, Case{4, false}}) {
    SCOPED_TRACE(testing::Message() << "state " << int{c.state} << " tables " << c.tablesBuilt);
    Network(0, c.state, c.tablesBuilt);
    WriteBoardInput(0, 0, Pattern(c.state));
    const Image before = InImage(0);
    const auto transfers = InputTransfers() + OutputTransfers();
    const std::uint16_t index = LastPDOIdx(0);
    ASSERT_TRUE(CycleDone(0));
    EXPECT_EQ(InputTransfers() + OutputTransfers(), transfers);
    EXPECT_EQ(InImage(0), before);
    EXPECT_EQ(LastPDOIdx(0), index);
  }
}

TEST_F(InputCycle, OutputsReachTheBoardOnlyInOpWithHostTables) {
  const Image outputs = Pattern(7);
  std::memcpy(device_->OutPDOImage(0), outputs.data(), outputs.size());
  const Image untouched = BoardOutputImage(0);

  Network(0, 4);
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(BoardOutputImage(0), untouched) << "SAFE-OP sends no outputs";
  Network(0, 8, false);
  ASSERT_TRUE(CycleDone(0));
  EXPECT_EQ(BoardOutputImage(0), untouched) << "without host tables no outputs";

  Network(0, 8);
  ASSERT_TRUE(Cycle(0));
  EXPECT_TRUE(Eventually([&] { return BoardOutputImage(0) == outputs; }));
}

TEST_F(InputCycle, TransfersFollowTheStateTheNetworkWasBroughtToNotItsLowestSlave) {
  struct Case {
    const char* what;
    std::uint8_t state;  // the lowest slave's
    std::uint8_t runState;
    bool inputs;
    bool outputs;
  };
  const Case cases[] = {
      {"brought to OP, one slave in INIT", 1, 8, true, true},
      {"brought to SAFE-OP, one slave in PRE-OP", 2, 4, true, false},
      {"brought to PRE-OP, the slaves higher", 8, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Network(0, c.state, true, c.runState);
    const Image outputs = Pattern(c.state + c.runState);
    std::memcpy(device_->OutPDOImage(0), outputs.data(), outputs.size());
    const auto inputsBefore = InputTransfers();
    const auto outputsBefore = OutputTransfers();
    if (c.inputs) {
      ASSERT_TRUE(Cycle(0));
    } else {
      ASSERT_TRUE(CycleDone(0));
    }
    EXPECT_EQ(InputTransfers() > inputsBefore, c.inputs);
    if (c.outputs) {
      EXPECT_TRUE(Eventually([&] { return BoardOutputImage(0) == outputs; }));
    } else {
      EXPECT_EQ(OutputTransfers(), outputsBefore);
    }
  }
}

TEST_F(InputCycle, ShortOutputImageSendsItsBytesAndClearsTheEndMarker) {
  Image board;
  board.fill(0xEE);
  board_->ProcessDataArea(1).Write(kBoardOutputImage, board);
  const Image outputs = Pattern(3);
  std::memcpy(device_->OutPDOImage(1), outputs.data(), outputs.size());
  vexo::StoreShared(Ctx(1).OutPDOSize, std::uint16_t{100});
  Network(1, 8);
  ASSERT_TRUE(Cycle(1));
  ASSERT_TRUE(Eventually([&] { return BoardOutputImage(1)[2047] == 0; }));
  const Image sent = BoardOutputImage(1);
  EXPECT_TRUE(std::equal(outputs.begin(), outputs.begin() + 100, sent.begin()));
  EXPECT_EQ(sent[100], 0xEE);

  // The whole image: sent as it is, no marker written.
  vexo::StoreShared(Ctx(1).OutPDOSize, std::uint16_t{2048});
  const auto transfers = OutputTransfers();
  ASSERT_TRUE(Cycle(1));
  ASSERT_TRUE(Eventually([&] { return OutputTransfers() > transfers; }));
  ASSERT_TRUE(CycleDone(1));  // the transfer's completion has run by the next cycle's end
  EXPECT_EQ(BoardOutputImage(1), outputs);
}

// An oversized size in the shared context moves at most the whole image.
TEST_F(InputCycle, SizesFromTheContextAreBoundedByTheImage) {
  vexo::StoreShared(Ctx(0).InPDOSize, std::uint16_t{0xFFFF});
  vexo::StoreShared(Ctx(0).OutPDOSize, std::uint16_t{0xFFFF});
  Network(0, 8);
  const Image image = Pattern(9);
  WriteBoardInput(0, 0, image);
  ASSERT_TRUE(Cycle(0));
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + kCycleMarker, InImage(0).begin()));
}

TEST_F(InputCycle, BothNetworksCyclingInOneDpcRunGetTheirImages) {
  Network(0, 4);
  Network(1, 4);
  WriteBoardInput(0, 0, Pattern(1));
  WriteBoardInput(1, 0, Pattern(2));
  // Both cycle interrupts are held while the line is masked, so one
  // interrupt and one DPC run see both.
  const std::uint32_t control = board_->Read32(0, 0x68);
  board_->Write32(0, 0x68, control & ~0x100u);
  const std::uint8_t markers[2] = {++marker_[0], ++marker_[1]};
  for (int net = 0; net < 2; ++net) {
    board_->ProcessDataArea(net).Store8(kCycleMarker, markers[net]);
    board_->RaiseInterrupt(net, sim::NetworkInterrupt::Cycle);
  }
  board_->Write32(0, 0x68, control);
  for (int net = 0; net < 2; ++net) {
    EXPECT_TRUE(Eventually([&] { return InByte(net, kCycleMarker) == markers[net]; })) << net;
    EXPECT_EQ(LastPDOIdx(net), 1);
  }
}

TEST_F(InputCycle, HeldIndexIsReleasedTwoCyclesAfterItsAnswer) {
  Network(0, 4);
  ASSERT_TRUE(Cycle(0));  // `LastPDOIdx` 1: a stamp means something
  firmware_->Script(40, Answer(kFinalDone | vexo::DspAnsFlag::Hold));
  const std::int32_t seq = Send(Cmd(40)).Result();
  ASSERT_GT(seq, 0);
  EXPECT_EQ(Published(0), std::vector<std::uint16_t>{static_cast<std::uint16_t>(seq)});
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(Published(0).size(), 1u) << "one cycle after the answer";
  ASSERT_TRUE(Cycle(0));
  EXPECT_TRUE(Published(0).empty()) << "two cycles after the answer";
}

using MovePending = AxisCycleFixture;

TEST_F(MovePending, StartShowsState14UntilTwentyMillisecondsOfCyclesPass) {
  Send(Cmd(161).Payload({kAxis, 0, 0, 0}));
  EXPECT_EQ(InMst(0, kStatusOffset), 14) << "at once, before any cycle";
  EXPECT_TRUE(Pending());
  EXPECT_EQ(vexo::AxisFlags::PendPdoIdx.get(vexo::LoadShared(Ctx(0).AxisTbl[kAxis].Flags)), LastPDOIdx(0));
  for (int cycle = 1; cycle <= 20; ++cycle) {
    ASSERT_TRUE(Cycle(0));
    ASSERT_EQ(InMst(0, kStatusOffset), 14) << "cycle " << cycle;
  }
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(InMst(0, kStatusOffset), 0);
  EXPECT_FALSE(Pending());
}

TEST_F(MovePending, BoardStateEndsTheMark) {
  const std::uint32_t masks[2] = {1u << kAxis, 0};
  Bytes payload(8);
  std::memcpy(payload.data(), masks, sizeof masks);
  Send(Cmd(201).Payload(payload));
  EXPECT_EQ(InMst(0, kStatusOffset), 14);
  WriteBoardMst(0, kStatusOffset, 2);
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(InMst(0, kStatusOffset), 2);
  EXPECT_FALSE(Pending());
  WriteBoardMst(0, kStatusOffset, 0);
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(InMst(0, kStatusOffset), 0) << "a finished move is not marked again";
}

TEST_F(MovePending, WithoutCycleTimeTheMarkStaysAndNothingIsForced) {
  vexo::StoreShared(Ctx(0).CycTime, 0u);
  Send(Cmd(160).Payload({kAxis}));
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(InMst(0, kStatusOffset), 0);
  EXPECT_TRUE(Pending());
  Send(Cmd(166).Payload({kAxis}));  // a stop clears it
  EXPECT_FALSE(Pending());
}

// The moves in a given time and the homing of a list of axes are starts
// like the others: busy from the moment they are posted.
TEST_F(MovePending, MovesInATimeAndHomingOfAListAreMarked) {
  const BoardCommand starts[] = {
      Cmd(180).Payload({kAxis, 0, 0, 0}),
      Cmd(181).Payload({kAxis, 0, 0, 0}),
      Cmd(301).Payload({2, 0, 0, 0, 9, 0, 0, 0, kAxis, 0, 0, 0}),  // axis 9 is not configured
  };
  for (const BoardCommand& start : starts) {
    SCOPED_TRACE(start.code);
    Send(start);
    EXPECT_EQ(InMst(0, kStatusOffset), 14);
    EXPECT_TRUE(Pending());
    EXPECT_FALSE(vexo::TestBits(Ctx(0).AxisTbl[9].Flags, vexo::AxisFlags::kMovePending));
    Send(Cmd(166).Payload({kAxis, 0}));
    ASSERT_TRUE(Cycle(0));
    EXPECT_EQ(InMst(0, kStatusOffset), 0);
  }
}

// A start the board refuses moves nothing: once its caller has the
// refusal, the axis reads what it read before, whatever start it was.
TEST_F(MovePending, ARefusedStartTakesItsMarkBackWithItsAnswer) {
  Bytes mask(8, 0);
  mask[0] = 1u << kAxis;
  struct Case {
    const char* what;
    BoardCommand command;
  };
  const Case cases[] = {
      {"relative move", Cmd(160).Payload({kAxis, 0, 0, 0})},
      {"absolute move", Cmd(161).Payload({kAxis, 0, 0, 0})},
      {"velocity move", Cmd(162).Payload({kAxis, 0, 0, 0})},
      {"homing", Cmd(300).Payload({kAxis, 0, 0, 0})},
      {"multi-axis move", Cmd(201).Payload(mask)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    firmware_->Script(c.command.code, FwAnswer{}.Result(-21201));
    EXPECT_EQ(Send(c.command).Result(), -21201);
    EXPECT_EQ(InMst(0, kStatusOffset), 0);
    EXPECT_FALSE(Pending());
    ASSERT_TRUE(Cycle(0));
    EXPECT_EQ(InMst(0, kStatusOffset), 0) << "the next cycle does not bring the mark back";
  }
}

// The mark of a start the board took stays when a later start on the same
// axis is refused: the first move still reads busy until the board shows it.
TEST_F(MovePending, ARefusedStartLeavesTheMarkOfAnEarlierOne) {
  Send(Cmd(160).Payload({kAxis, 0, 0, 0}));
  ASSERT_TRUE(Pending());
  firmware_->Script(161, FwAnswer{}.Result(-21203));
  EXPECT_EQ(Send(Cmd(161).Payload({kAxis, 0, 0, 0})).Result(), -21203);
  EXPECT_EQ(InMst(0, kStatusOffset), 14);
  EXPECT_TRUE(Pending());
}

// A start refused in turn leaves the axis reading what its mark covered, in
// OP and below SAFE-OP alike: here the refusal of an earlier fast start,
// which goes on showing until the axis moves on.
TEST_F(MovePending, ARefusedStartPutsBackWhatItsMarkCovered) {
  firmware_->Script(161, FwAnswer().NoImmediate());
  const std::int32_t fast =
      Send(Cmd(161).Flags(vexo::DspCmdFlag::NoWait).Param(1000).Payload({kAxis, 0, 0, 0})).Result();
  firmware_->SendDeferred(0, kFinalDone | vexo::DspAnsFlag::Unattended, static_cast<std::uint16_t>(fast), -21204, {});
  ASSERT_TRUE(firmware_->WaitDeferredTaken(std::chrono::seconds(5)));
  ASSERT_TRUE(Eventually([&] { return InMst(0, kStatusOffset) == -21204; }));
  firmware_->Script(160, FwAnswer{}.Result(-21204));
  for (const std::uint8_t state : {std::uint8_t{8}, std::uint8_t{2}}) {
    SCOPED_TRACE(int{state});
    const auto cycle = [&] { return state == 8 ? Cycle(0) : CycleDone(0); };
    Network(0, state);
    ASSERT_TRUE(cycle());
    EXPECT_EQ(Send(Cmd(160).Payload({kAxis, 0, 0, 0})).Result(), -21204);
    EXPECT_EQ(InMst(0, kStatusOffset), -21204);
    EXPECT_FALSE(Pending());
    ASSERT_TRUE(cycle());
    EXPECT_EQ(InMst(0, kStatusOffset), -21204) << "the next cycle";
  }
}

// Below SAFE-OP no image comes to end a mark: a start's mark (of a fast
// start, whose answer nobody reads) lasts until the next cycle at most,
// and the network's context says that its process data do not run.
TEST_F(MovePending, BelowSafeOpAMarkLastsUntilTheNextCycleAndTheContextSaysNoProcessDataRun) {
  EXPECT_TRUE(vexo::TestBits(Ctx(0).NetFlags, vexo::NetFlags::ProcessData)) << "OP since the set-up";
  for (const std::uint8_t state : {std::uint8_t{1}, std::uint8_t{2}}) {
    SCOPED_TRACE(int{state});
    Network(0, state);
    ASSERT_TRUE(CycleDone(0));  // the driver sees the network below SAFE-OP
    Send(Cmd(160).Payload({kAxis, 0, 0, 0}));
    ASSERT_EQ(InMst(0, kStatusOffset), 14);
    ASSERT_TRUE(CycleDone(0));
    EXPECT_EQ(InMst(0, kStatusOffset), 0);
    EXPECT_FALSE(Pending());
    EXPECT_FALSE(vexo::TestBits(Ctx(0).NetFlags, vexo::NetFlags::ProcessData));
  }
  Network(0, 4);
  ASSERT_TRUE(Cycle(0));
  EXPECT_TRUE(vexo::TestBits(Ctx(0).NetFlags, vexo::NetFlags::ProcessData));
  Send(Cmd(160).Payload({kAxis, 0, 0, 0}));
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(InMst(0, kStatusOffset), 14) << "in SAFE-OP the images end it";
}

// When a network's process data stop, its last image stays: the axes it
// shows moving, and a start taken but not shown yet, read their motion cut
// off (-2) and stand still; an axis under velocity control of its drive is
// no longer under it (0); an idle axis and an error state stay. The next
// image the board sends shows its own states again.
TEST_F(MovePending, WhenTheProcessDataStopTheMotionsTheImageShowsReadCutOff) {
  struct Axis {
    unsigned axis;
    std::uint16_t offset;
    std::int16_t board;  // what the board shows
    std::int16_t cut;    // what the axis reads once the process data stopped
  };
  const Axis axes[] = {{kAxis, kStatusOffset, 2, -2}, {5, 140, 9, 0}, {6, 180, 0, -2}, {7, 220, -4, -4},
                       {8, 260, 0, 0}};
  for (const Axis& a : axes) {
    ConfigureAxis(a.axis, a.offset);
    WriteBoardMst(0, a.offset, a.board);
    const std::int32_t speeds[2] = {5000, 4990};
    WriteBoardInput(0, a.offset + 16, std::span(reinterpret_cast<const std::uint8_t*>(speeds), sizeof speeds));
  }
  ASSERT_TRUE(Cycle(0));
  Send(Cmd(161).Payload({6, 0, 0, 0}));  // taken, not shown yet
  ASSERT_EQ(InMst(0, 180), 14);

  Network(0, 2);
  ASSERT_TRUE(CycleDone(0));
  for (int pass = 0; pass < 2; ++pass) {
    for (const Axis& a : axes) {
      SCOPED_TRACE(testing::Message() << "axis " << a.axis << " pass " << pass);
      EXPECT_EQ(InMst(0, a.offset), a.cut);
      const Image image = InImage(0);
      std::int32_t speeds[2] = {};
      std::memcpy(speeds, image.data() + a.offset + 16, sizeof speeds);
      EXPECT_EQ(speeds[0], a.cut == a.board ? 5000 : 0) << "command speed";
      EXPECT_EQ(speeds[1], a.cut == a.board ? 4990 : 0) << "feedback speed";
    }
    ASSERT_TRUE(CycleDone(0));
  }

  Network(0, 4);
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(InMst(0, kStatusOffset), 2) << "the board's image again";
}

// A fast start is answered to its caller when posted; the board's answer
// comes later, nobody waiting for it. Until then the start's mark holds,
// past the 20 ms of a mark and through a stop; a refusal then shows as the
// axis's motion state in every image while the board reports the axis
// idle, until its next start, its servo-on or a motion the board shows.
TEST_F(MovePending, AFastStartsMarkHoldsUntilItsAnswerAndARefusalShowsUntilTheAxisMovesOn) {
  using vexo::DspAnsFlag::Unattended;
  firmware_->Script(161, FwAnswer().NoImmediate());
  const auto fastStart = [&] {
    CommandRequest& request = Send(Cmd(161).Flags(vexo::DspCmdFlag::NoWait).Param(1000).Payload({kAxis, 0, 0, 0}));
    return static_cast<std::uint16_t>(request.Result());
  };
  const auto refuse = [&](std::uint16_t seq) {
    firmware_->SendDeferred(0, kFinalDone | Unattended, seq, -21201, {});
    ASSERT_TRUE(firmware_->WaitDeferredTaken(std::chrono::seconds(5)));
    ASSERT_TRUE(Eventually([&] { return InMst(0, kStatusOffset) == -21201; }));
  };

  std::uint16_t seq = fastStart();
  Send(Cmd(166).Payload({kAxis, 0}));  // a stop before the answer
  for (int cycle = 1; cycle <= 30; ++cycle) {
    ASSERT_TRUE(Cycle(0));
    ASSERT_EQ(InMst(0, kStatusOffset), 14) << "cycle " << cycle;
  }
  refuse(seq);
  EXPECT_FALSE(Pending());
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(InMst(0, kStatusOffset), -21201) << "the board reports the axis idle";

  // The board shows the axis in `motion` for a cycle, then idle: so it reads.
  const auto movesAndStops = [&](std::int16_t motion) {
    WriteBoardMst(0, kStatusOffset, motion);
    ASSERT_TRUE(Cycle(0));
    WriteBoardMst(0, kStatusOffset, 0);
    ASSERT_TRUE(Cycle(0));
    EXPECT_EQ(InMst(0, kStatusOffset), 0);
  };
  // A start the board took (with its mark) ends the refusal.
  Send(Cmd(160).Payload({kAxis, 0, 0, 0}));
  EXPECT_EQ(InMst(0, kStatusOffset), 14);
  movesAndStops(2);

  // A motion the board shows, and a servo-on, end it too.
  refuse(fastStart());
  movesAndStops(13);
  refuse(fastStart());
  Send(Cmd(130).Payload({kAxis, 0, 1, 0}));
  EXPECT_EQ(InMst(0, kStatusOffset), 0);
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(InMst(0, kStatusOffset), 0);

  // Taken: the stop posted meanwhile ends the mark with the answer.
  seq = fastStart();
  Send(Cmd(166).Payload({kAxis, 0}));
  ASSERT_TRUE(Cycle(0));
  EXPECT_TRUE(Pending());
  firmware_->SendDeferred(0, kFinalDone | Unattended, seq, 0, {});
  ASSERT_TRUE(firmware_->WaitDeferredTaken(std::chrono::seconds(5)));
  EXPECT_TRUE(Eventually([&] { return !Pending(); }));
  ASSERT_TRUE(Cycle(0));
  EXPECT_EQ(InMst(0, kStatusOffset), 0);
}

// A status offset that would put the motion state outside the image is
// never written, by the start or by the cycle.
TEST_F(MovePending, StatusOffsetAtTheImageEndIsNotWritten) {
  vexo::StoreShared(Ctx(0).AxisTbl[kAxis].StsOfs, std::uint16_t{2045});
  const Image before = InImage(0);
  Send(Cmd(161).Payload({kAxis}));
  EXPECT_EQ(InImage(0), before);
  EXPECT_TRUE(Pending());
}

}  // namespace
}  // namespace drivertest
