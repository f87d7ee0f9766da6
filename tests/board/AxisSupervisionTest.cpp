// What the board does with an axis's supervision settings and drive
// features, on a stepped network: software limits, the external stop, the
// in-position window, the start synchronisation, touch probes latching
// where the motor passed the probe's input, the multi-step torque sequence
// and the features kept in the drive's objects (served or not by the
// drive's kind).

#include <gtest/gtest.h>

#include <cstdlib>

#include "BoardFakes.h"
#include "SteppedAxes.h"
#include "firmware/AxisCommands.h"
#include "firmware/AxisSettingCommands.h"
#include "firmware/BoardResults.h"
#include "firmware/CorrectionCommands.h"
#include "motion/AxisMotion.h"
#include "slaves/Cia402.h"

namespace sim {
namespace {

using test::Bytes;
using test::RecordOf;

// The digital-input module's first byte in the input image (behind the
// drives' 30 bytes).
constexpr std::uint16_t kInputModuleByte = 30;
// The third slave: slave 0 carries axes 0 and 1, slave 1 carries axis 2.
constexpr std::size_t kInputModuleSlave = 2;

// Settings and moves go through the board's mailbox, whereas inputs, following errors and probe
// ranges are placed on the simulated slaves, so that the board has to notice them by itself in its
// cycles.
class AxisSupervision : public test::SteppedAxes {
 protected:
  // Counts as units; 10000 counts/s, ramps of 100000 counts/s^2 (500 counts each).
  void Pattern(int axis) {
    // With 500 counts for each ramp, a move shorter than 1000 counts does not reach 10000
    // counts/s.
    ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0,
                                SpeedPatternPayload{static_cast<std::uint16_t>(axis), 0, 0, 0, 10000, 100000, 100000})
                  .result, 0);
  }
  void Limits(bool decelerate) {
    // Enables a range from -1000 to 2000 for axis 0. Both branches of the conditional are 8-bit
    // values, which keeps the brace initialisation free of narrowing.
    ASSERT_EQ(client.SendRecord(command::kSoftLimits, 0, SoftLimitPayload{0, kSubOpSet, 1, decelerate ? std::uint8_t{1} : std::uint8_t{0}, -1000, 2000}).result, 0);
  }
  void InputBit(bool on) {
    // 0x04 is bit 2, the bit the external stop's environment names together with the module's
    // byte.
    const std::uint8_t byte = on ? 0x04 : 0x00;
    ASSERT_TRUE(network.net.SetSlaveInputs(kInputModuleSlave, 0, std::span(&byte, 1)));
  }
  // Steps until the axis is idle; the states it showed on the way, last first.
  std::vector<std::int16_t> StatesUntilIdle(int axis) {
    std::vector<std::int16_t> states;
    for (int n = 0; n < 100000; ++n) {
      network.Step();
      // Inserting at the front puts the final state at index 0 and the one shown a cycle earlier
      // at index 1, whatever the length of the move.
      states.insert(states.begin(), Record(axis).Mst);
      // Error states are below 0 and end the wait like idle does, so callers look at states[0] to
      // tell them apart.
      if (states.front() <= 0) break;
    }
    return states;
  }
  template <class Value>
  std::optional<Value> Object(std::size_t slave, std::uint16_t index, std::uint8_t sub = 0) {
    return network.net.Inspect(
        [&](NetworkView view) { return view.network.Slave(slave).Coe().Dictionary().Get<Value>(index, sub); });
  }
};

// Both kinds of move aim past 2000: the absolute one at 5000, the velocity move without an end.
// With deceleration the axis must begin to brake near 1500, as its ramp takes 500 counts, to stand
// exactly on 2000.
TEST_F(AxisSupervision, AMoveIntoASoftwareLimitEndsOnTheLimit) {
  ServoOn(0);
  Pattern(0);
  struct Case {
    const char* name;
    bool decelerate;
    bool velocityMove;
    std::int16_t before;  // the state shown the cycle before the end
  };
  const Case cases[] = {
      {"slowing down onto the limit", true, false, motion::kStateSlowingDown},
      {"stopping at once on the limit", false, false, motion::kStateConstantSpeed},
      {"a velocity move slowing down onto the limit", true, true, motion::kStateSlowingDown},
      {"a velocity move stopping at once", false, true, motion::kStateConstantSpeed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before left the axis at -1000 in its error state. Naming that place 0 lets each
    // case start from the same distance to the limits, which are in the board's counts.
    ASSERT_EQ(client.SendRecord(command::kSetCount, 0, AxisIntValuePayload{0, 0}).result, 0);
    Limits(c.decelerate);
    const test::Reply start = c.velocityMove ? client.SendRecord(command::kMoveVelocity, 0, AxisIntValuePayload{0, 0})
                                             : client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, 5000});
    ASSERT_EQ(start.result, 0);
    const auto states = StatesUntilIdle(0);
    // Guards the access to states[1].
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], motion::kStateSoftLimit);
    // Without deceleration the axis is still at constant speed one cycle before the end; with it,
    // slowing down.
    EXPECT_EQ(states[1], c.before);
    EXPECT_EQ(Record(0).CmdCnt, 2000);
    // At the limit a single unit outward is refused, and so is a velocity move in that direction.
    EXPECT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 1}).result, result::kAtSoftLimit)
        << "not further out";
    EXPECT_EQ(client.SendRecord(command::kMoveVelocity, 0, AxisIntValuePayload{0, 0}).result, result::kAtSoftLimit);
    // Back in: from the error state the start is answered once the record shows the move.
    const auto back = SendAndStep(command::kMoveRelative, test::BytesOf(AxisDoublePayload{0, -3500}),
                                  1 + NetworkEngine::kDriveAnswerLagCycles);
    // An empty result means that the deferred answer did not come within the steps allowed.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->header.Result, 0);
    EXPECT_GT(Record(0).Mst, 0);
    ASSERT_TRUE(CyclesUntilIdle(0));
    EXPECT_EQ(Record(0).Mst, motion::kStateSoftLimit);
    // -3500 from 2000 would end at -1500, so the lower limit at -1000 ends this move.
    EXPECT_EQ(Record(0).CmdCnt, -1000) << "and on to the other limit";
  }
  // A negative limit of 3 above a positive one of 2 is refused. The read that follows shows that
  // the refused set left the earlier limits in place.
  EXPECT_EQ(client.SendRecord(command::kSoftLimits, 0, SoftLimitPayload{0, kSubOpSet, 1, 0, 3, 2}).result,
            result::kBadPayload);
  const auto limits = RecordOf<SoftLimitPayload>(client.SendRecord(command::kSoftLimits, 0, SoftLimitPayload{0, kSubOpGet, 0, 0, 0, 0}).data);
  EXPECT_EQ(limits.enable, 1);
  EXPECT_EQ(limits.decelerate, 0);
  EXPECT_EQ(double{limits.negative}, -1000);  // packed fields read by value
  EXPECT_EQ(double{limits.positive}, 2000);
}

// A host that fetches the input images by DMA gets the answer of a start
// from an error state only once a transfer that carries the start has
// finished: a transfer taken before it would show the old error after the
// answer, read as the new move's end.
TEST_F(AxisSupervision, AStartFromAnErrorStateIsAnsweredOnceATransferCarriesItToTheHost) {
  // These two live on the test's stack while the board holds pointers to them, so they are
  // detached again at the end of the test.
  test::OneBufferDma dma;
  test::RecordingLine line;
  network.board.Hardware().Attach(&line, &dma);
  // Programs the bridge as a host driver would: addresses and length first, the command with its
  // start bit last, because the transfer takes the registers as they stand at that moment.
  const auto startTransfer = [&] {
    // The DMA registers are 4 bytes apart, so the enum value times 4 is the offset.
    auto reg = [](layout::DmaRegister r) { return layout::kInputDmaBase + 4 * static_cast<std::uint32_t>(r); };
    Board& bus = network.board.Hardware();
    bus.Write32(layout::kBridgeWindow, reg(layout::DmaRegister::HostAddress), test::OneBufferDma::kBase);
    bus.Write32(layout::kBridgeWindow, reg(layout::DmaRegister::LocalAddress), layout::kLocalBusBase + layout::kInputImage);
    // Ends right after the first axis record, which is all this test reads.
    bus.Write32(layout::kBridgeWindow, reg(layout::DmaRegister::Length), kFirstRecord + sizeof(TEcmAxisStatus));
    bus.Write8(layout::kBridgeWindow, layout::kInputDmaCommand, layout::kDmaEnabled | layout::kDmaStart);
  };
  // Axis 0's motion state in the image the host holds.
  const auto hostState = [&] { return RecordOf<TEcmAxisStatus>(dma.buffer, kFirstRecord).Mst; };
  ServoOn(0);
  Pattern(0);
  Limits(false);
  ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, 5000}).result, 0);
  ASSERT_TRUE(CyclesUntilIdle(0));
  ASSERT_EQ(Record(0).Mst, motion::kStateSoftLimit);

  startTransfer();  // takes the image that shows the error
  EXPECT_EQ(hostState(), motion::kStateSoftLimit);
  const test::Reply now = client.Send(command::kMoveRelative, 0, test::BytesOf(AxisDoublePayload{0, -3500}));
  ASSERT_EQ(now.result, 0);
  // Result 0 without Final or Done means accepted but still pending; the real answer comes later
  // through the interrupt.
  EXPECT_EQ(now.flags & (vexo::DspAnsFlag::Final | vexo::DspAnsFlag::Done), 0) << "not answered yet";
  // Without DMA the same start is answered within one cycle plus the lag. Two cycles more show
  // that the answer is being held back and is not just late.
  network.Step(3 + NetworkEngine::kDriveAnswerLagCycles);
  EXPECT_GT(Record(0).Mst, 0) << "the board shows the move";
  EXPECT_EQ(network.driver.InterruptStatus() & test::MailboxDriverSide::kAnswerBit, 0)
      << "no answer while the host holds only the old image";

  startTransfer();
  // The host's buffer already holds the new state here, before a further cycle, and still the
  // answer waits for the board to complete the transfer.
  EXPECT_GT(hostState(), 0);
  network.Step(2);  // the cycle completes the transfer; the next one answers
  // The answer must be there by now, as no cycle runs after this point.
  const auto answer = network.driver.WaitDeferred();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.Result, 0);
  // Must come before dma and line are destroyed, or the board would keep dangling pointers.
  network.board.Hardware().Attach(nullptr, nullptr);
}

TEST_F(AxisSupervision, TheExternalStopInputStopsTheAxisOrEndsItsMoveAnOffsetBeyond) {
  ServoOn(0);
  Pattern(0);
  // Form 0 takes the stop from a bit of the input image, here byte 30, bit 2. The environment
  // alone does not arm it; the enable command that follows does.
  ASSERT_EQ(client.SendRecord(command::kExternalStopEnvironment, 0,
                              ExternalStopEnvironmentPayload{0, kSubOpSet, 0, 0, kInputModuleByte, 2, 0, 0, 0, 0})
                .result, 0);
  ASSERT_EQ(client.SendRecord(command::kExternalStopEnable, 0, ExternalStopEnablePayload{0, kSubOpSet, 1, {}}).result, 0);

  ASSERT_EQ(client.SendRecord(command::kMoveVelocity, 0, AxisIntValuePayload{0, 0}).result, 0);
  network.Step(50);
  InputBit(true);
  network.Step(2);  // into the image, then seen
  EXPECT_EQ(Record(0).Mst, motion::kStateSlowingDown);
  const auto states = StatesUntilIdle(0);
  // The input ends the move in an error state, although the axis slowed down in the normal way.
  EXPECT_EQ(states[0], motion::kStateExternalStop);
  // As long as the input is on, new moves are refused. Once it is off, the error state itself does
  // not block the next start.
  EXPECT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 100}).result, result::kExternalStopActive);
  InputBit(false);
  network.Step(2);
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 100}).result, 0);
  ASSERT_TRUE(CyclesUntilIdle(0));

  // Offset mode 1: on past the input's point by the offset (form 1: user units) and stop there.
  ASSERT_EQ(client.SendRecord(command::kExternalStopOffsetMode, 0, ExternalStopModePayload{0, kSubOpSet, 1, 0}).result, 0);
  // 1500 units are 1500 counts here and exceed the 500 counts of the ramp, so the axis can still
  // brake onto the point.
  ASSERT_EQ(client.SendRecord(command::kExternalStopEnvironment, 0,
                              ExternalStopEnvironmentPayload{0, kSubOpSet, 1, 0, kInputModuleByte, 2, 0, 0, 0, 1500.0})
                .result, 0);
  // Far longer than the distance covered before the input comes on, so the move cannot end by
  // itself.
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 100000}).result, 0);
  network.Step(100);
  InputBit(true);
  network.Step();
  // The command position of the first cycle after the input changed is the point from which the
  // offset counts.
  const std::int32_t seenAt = Record(0).CmdCnt;
  ASSERT_TRUE(CyclesUntilIdle(0));
  EXPECT_EQ(Record(0).Mst, 0) << "a normal end";
  EXPECT_EQ(Record(0).CmdCnt, seenAt + 1500);
  InputBit(false);

  // Form 2: the drive's probe input 1, inverted by the setting: the axis stops where it leaves the input's range.
  ASSERT_TRUE(network.net.WithDrive(0, [](ServoAxis& drive) { drive.Machine().PlaceProbeInput(1, MachineInputs::Range{-100000, 30000}); }));
  // Back to offset mode 0, so the input ends the move in the error state again.
  ASSERT_EQ(client.SendRecord(command::kExternalStopOffsetMode, 0, ExternalStopModePayload{0, kSubOpSet, 0, 0}).result, 0);
  // Selector 1 is the probe input and setting 1 inverts it: the stop is inactive between -100000
  // and 30000 and becomes active above. No count is set in this test, so the drive's positions and
  // the board's counts agree.
  ASSERT_EQ(client.SendRecord(command::kExternalStopEnvironment, 0,
                              ExternalStopEnvironmentPayload{0, kSubOpSet, 2, 0, 0, 0, 1, 1, 0, 0.0})
                .result, 0);
  network.Step();
  ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, 60000}).result, 0);
  ASSERT_TRUE(CyclesUntilIdle(0));
  EXPECT_EQ(Record(0).Mst, motion::kStateExternalStop);
  EXPECT_GT(Record(0).CmdCnt, 30000);
  // The ramp takes 500 counts; the other 100 allow for the cycles between passing the end and
  // starting to brake, at 10000 counts/s.
  EXPECT_LT(Record(0).CmdCnt, 30000 + 600) << "slowed down with the pattern past the input's end";

  const auto env = RecordOf<ExternalStopEnvironmentPayload>(client.SendRecord(
      command::kExternalStopEnvironment, 0, ExternalStopEnvironmentPayload{0, kSubOpGet, 0, 0, 0, 0, 0, 0, 0, 0}).data);
  EXPECT_EQ(env.form, 2);
  EXPECT_EQ(env.selector, 1);
  EXPECT_EQ(env.setting, 1);
  EXPECT_EQ(client.SendRecord(command::kExternalStopEnvironment, 0,
                              ExternalStopEnvironmentPayload{0, kSubOpSet, 0, 0, 2047, 8, 0, 0, 0, 0}).result,
            result::kBadPayload) << "a bit beyond the image";
}

TEST_F(AxisSupervision, InPositionHoldsTheMovesEndUntilTheFollowingErrorIsInsideTheWindow) {
  ServoOn(0);
  Pattern(0);
  // A lag of 400 counts at speed makes the end of the command and the arrival of the drive two
  // separate moments.
  ASSERT_TRUE(network.net.WithDrive(0, [](ServoAxis& drive) { drive.SetFollowingError(400); }));
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 3000}).result, 0);
  auto states = StatesUntilIdle(0);
  // This first move is the comparison: with the window disabled the axis turns idle straight from
  // slowing down, although the drive is more than 120 counts behind.
  EXPECT_EQ(states[1], motion::kStateSlowingDown) << "without the check the move ends with the profile";
  EXPECT_GT(Record(0).CmdCnt - Record(0).FbkCnt, 120) << "the drive still lags";

  ASSERT_EQ(client.SendRecord(command::kInPositionCounts, 0, InPositionCountsPayload{0, kSubOpSet, 1, 120}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 3000}).result, 0);
  // The record still shows the idle state of the previous move, so one cycle must pass before the
  // loop can test for the end.
  network.Step();
  std::int32_t errorBefore = 0;
  for (int n = 0; n < 10000 && Record(0).Mst != 0; ++n) {
    // Taken before the step, so after the loop it holds the error of the last cycle in which the
    // move was still running. That one must be outside the window and the current one inside.
    errorBefore = Record(0).CmdCnt - Record(0).FbkCnt;
    network.Step();
  }
  ASSERT_EQ(Record(0).Mst, 0);
  EXPECT_LE(std::abs(Record(0).CmdCnt - Record(0).FbkCnt), 120) << "ends inside the window";
  EXPECT_GT(errorBefore, 120) << "and not before";
  EXPECT_EQ(Record(0).CmdCnt, 6000);

  // The sign is kept for reading back, while the window in counts uses the magnitude: 2.5 units at
  // one count each round to 3.
  ASSERT_EQ(client.SendRecord(command::kInPosition, 0, InPositionPayload{0, kSubOpSet, 1, -2.5}).result, 0);
  const auto range = RecordOf<InPositionPayload>(client.SendRecord(command::kInPosition, 0, InPositionPayload{0, kSubOpGet, 0, 0}).data);
  EXPECT_EQ(double{range.range}, -2.5);
  const auto counts = RecordOf<InPositionCountsPayload>(client.SendRecord(command::kInPositionCounts, 0, InPositionCountsPayload{0, kSubOpGet, 0, 0}).data);
  EXPECT_EQ(counts.counts, 3) << "the window in counts follows the range (2.5 rounded)";
}

TEST_F(AxisSupervision, InPositionWithACorrectionEndsOnceTheDriveStandsOnItsCorrectedTarget) {
  ServoOn(0);
  // A thousand counts per unit; the table sends the drive 0.05 units farther at 100.
  ASSERT_EQ(client.SendRecord(command::kSetUnitDistance, 0, AxisUnitPayload{0, 1000.0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSetUnitSpeed, 0, AxisUnitPayload{0, 1000.0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0,
                              SpeedPatternPayload{0, 0, 0, 0, 100, 1000, 1000}).result, 0);
  // Rows 0 to 0 and 100 to 100.05 are interpolated, so a command of 50 units becomes 50.025, that
  // is 50025 counts. The table is given its size before its rows, and enabled once both rows are
  // in.
  ASSERT_EQ(client.SendRecord(command::kCorrectionRowCount, 0, CorrectionSizePayload{0, kSubOpSet, 0, 2}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kCorrectionRow, 0, CorrectionRowPayload{0, kSubOpSet, 0, 0, {}, 0.0, 0.0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kCorrectionRow, 0, CorrectionRowPayload{0, kSubOpSet, 0, 1, {}, 100.0, 100.05}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kCorrectionEnable, 0, CorrectionEnablePayload{0, kSubOpSet, 1}).result, 0);
  // 0.005 units are 5 counts, while the correction at 50 units is 25. Measured against the
  // uncorrected 50000, the error would stay at 25 and the move would not end.
  ASSERT_EQ(client.SendRecord(command::kInPosition, 0, InPositionPayload{0, kSubOpSet, 1, 0.005}).result, 0);
  // A drive whose lag at the move's speed is 1000 counts more: the tail of
  // its way down still lags when the command stands.
  ASSERT_TRUE(network.net.WithDrive(0, [](ServoAxis& drive) { drive.SetFollowingError(1000); }));

  ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, 50.0}).result, 0);
  int settling = 0;
  std::int32_t lagBefore = 0;
  // n == 0 lets the first cycle run although the record still shows the axis idle.
  for (int n = 0; n < 20000 && (n == 0 || Record(0).Mst != 0); ++n) {
    // The lag comes from the drive's own target, which includes the correction, and is read before
    // the step, so it ends up as the lag of the last cycle before idle.
    network.net.WithDrive(0, [&](ServoAxis& drive) { lagBefore = drive.TargetPosition() - drive.ActualPosition(); });
    network.Step();
    // Counts the cycles in which the command has ended but the drive is still outside the window.
    if (Record(0).Mst == motion::kStateSettling) ++settling;
  }
  ASSERT_EQ(Record(0).Mst, 0) << "the move ends";
  EXPECT_EQ(Record(0).CmdCnt, 50000) << "the command position stays the uncorrected one";
  EXPECT_LE(std::abs(Record(0).FbkCnt - 50025), 5) << "the drive is inside the window of its corrected target";
  EXPECT_GT(settling, 0) << "it waited for the drive";
  EXPECT_GT(lagBefore, 5) << "while the drive was outside the window";
  // Being inside the window is not yet standing on the target, so the drive gets up to 1000
  // further cycles to arrive.
  for (int n = 0; n < 1000 && Record(0).FbkCnt != 50025; ++n) network.Step();
  EXPECT_EQ(Record(0).FbkCnt, 50025) << "and settles on it";
}

TEST_F(AxisSupervision, ASynchronisedMoveStartsWithItsSynchronisingAxis) {
  ServoOn(0);
  ServoOn(1);
  ServoOn(2);
  for (const int axis : {0, 1, 2}) Pattern(axis);
  // Axis 0 waits for axis 1 to start (one shot); axis 2 for axis 1's command position to reach 2000.
  ASSERT_EQ(client.SendRecord(command::kSetSyncEnvironment, 0, SyncEnvironmentPayload{0, 1, 0, 0, 0.0}).result, 0);
  // The last field makes this a one shot, which clears the enable when it fires. Axis 2 below is
  // enabled without it.
  ASSERT_EQ(client.SendRecord(command::kSetSyncEnable, 0, SyncEnablePayload{0, 1, 1}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSetSyncEnvironment, 0, SyncEnvironmentPayload{2, 1, 3, 0, 2000.0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSetSyncEnable, 0, SyncEnablePayload{2, 1, 0}).result, 0);

  // The start is answered with success although the axis will not move yet; it shows the waiting
  // state until its condition is met.
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 4000}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{2, 4000}).result, 0);
  network.Step(20);
  EXPECT_EQ(Record(0).Mst, motion::kStateWaitingForSync);
  EXPECT_EQ(Record(0).CmdCnt, 0);
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{1, 4000}).result, 0);
  network.Step();
  EXPECT_EQ(Record(0).Mst, motion::kStateSpeedingUp) << "started in the same cycle";
  EXPECT_EQ(Record(1).Mst, motion::kStateSpeedingUp);
  network.Step(30);
  EXPECT_GT(Record(1).CmdCnt, 0);
  // Both axes have the same pattern and distance, so a start even one cycle apart would show as
  // different command counts.
  EXPECT_EQ(Record(0).CmdCnt, Record(1).CmdCnt) << "the same move from the same cycle on";
  EXPECT_EQ(Record(2).Mst, motion::kStateWaitingForSync);
  while (Record(1).CmdCnt < 2000) network.Step();
  // A position condition is seen one cycle later than a start: in the cycle whose record first
  // shows 2000 or more, axis 2 still waits.
  EXPECT_EQ(Record(2).Mst, motion::kStateWaitingForSync);
  network.Step();
  EXPECT_EQ(Record(2).Mst, motion::kStateSpeedingUp) << "axis 1 reached 2000: axis 2 started";
  ASSERT_TRUE(CyclesUntilIdle(2));

  const auto enable = RecordOf<SyncEnablePayload>(client.SendRecord(command::kGetSyncEnable, 0, SyncEnablePayload{0, 0, 0}).data);
  EXPECT_EQ(enable.enable, 0) << "the one shot fired";
  const auto env = RecordOf<SyncEnvironmentPayload>(client.SendRecord(command::kGetSyncEnvironment, 0, SyncEnvironmentPayload{2, 0, 0, 0, 0}).data);
  EXPECT_EQ(env.syncAxis, 1);
  EXPECT_EQ(env.syncType, 3);
  EXPECT_EQ(double{env.position}, 2000.0);
  // A synchronisation type of 6 is out of range.
  EXPECT_EQ(client.SendRecord(command::kSetSyncEnvironment, 0, SyncEnvironmentPayload{2, 1, 6, 0, 0.0}).result, result::kBadPayload);
}

TEST_F(AxisSupervision, TouchProbesLatchWhereTheMotorPassedTheirInputsByProbeAndEdge) {
  ServoOn(0);
  Pattern(0);
  ASSERT_EQ(client.SendRecord(command::kSetMioProperty, 0, AxisPropertyPayload{0, 60, 3}).result, 0);  // record type 3
  ASSERT_TRUE(network.net.WithDrive(0, [](ServoAxis& drive) {
    drive.Machine().PlaceProbeInput(0, MachineInputs::Range{1500, 1800});
    drive.Machine().PlaceIndexPulses(2500, 0);
  }));
  // Probe 0: its input, both edges, first event only; probe 1: the index pulse, continuous.
  ASSERT_EQ(client.SendRecord(command::kSetProbeFunction, 0, ProbeFunctionPayload{0, 0, 0x31}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSetProbeFunction, 0, ProbeFunctionPayload{0, 1, 0x17}).result, 0);
  // Both functions share one object: probe 0 in the low byte, 0x31, and probe 1 in the high byte,
  // 0x17. Setting the second must leave the first intact, and each is read back on its own.
  EXPECT_EQ(Object<std::uint16_t>(0, cia402::object::kProbeFunction), 0x1731);
  EXPECT_EQ(RecordOf<ProbeFunctionPayload>(client.SendRecord(command::kGetProbeFunction, 0, ProbeFunctionPayload{0, 1, 0}).data).function, 0x17);
  network.Step();
  // Bits 0 and 3 are the enables of probe 0 and probe 1.
  EXPECT_EQ(Record(0, 42).StsBits, 0x09) << "both enabled, nothing latched";

  ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, 3000}).result, 0);
  ASSERT_TRUE(CyclesUntilIdle(0));
  TEcmAxisStatus record = Record(0, 42);
  // 0x1F adds bits 1 and 2 for the two edges of probe 0 and bit 4 for the positive edge of probe 1
  // to the enables in 0x09.
  EXPECT_EQ(record.StsBits, 0x1F) << "probe 0: both edges; probe 1: its positive edge";
  EXPECT_EQ(std::int32_t{record.Tp0PosEdge}, 1500);
  EXPECT_EQ(std::int32_t{record.Tp0NegEdge}, 1800);
  EXPECT_EQ(std::int32_t{record.Tp1PosEdge}, 2500);
  // The drive's objects hold its own positions. At this point they equal the record's values, as
  // no count has been set yet.
  EXPECT_EQ(Object<std::int32_t>(0, 0x60BA), 1500);
  EXPECT_EQ(Object<std::int32_t>(0, 0x60BC), 2500);

  // Back through both: probe 0 keeps its first event, probe 1 latches again; the
  // positions are in the axis's counts.
  ASSERT_EQ(client.SendRecord(command::kSetCount, 0, AxisIntValuePayload{0, 10000}).result, 0);
  // Drive position 3000 was just named 10000, a shift of 7000, so the target 7000 takes the drive
  // back to 0, past the pulse and both ends of the range.
  ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, 7000}).result, 0);
  ASSERT_TRUE(CyclesUntilIdle(0));
  record = Record(0, 42);
  // Moving down, the input would come on at 1800 and go off at 1500. Unswapped values show that
  // probe 0 kept its first event, re-expressed with the shift of 7000.
  EXPECT_EQ(std::int32_t{record.Tp0PosEdge}, 1500 + 7000);
  EXPECT_EQ(std::int32_t{record.Tp0NegEdge}, 1800 + 7000);
  EXPECT_EQ(std::int32_t{record.Tp1PosEdge}, 2500 + 7000) << "met moving down, a pulse has one edge";
}

TEST_F(AxisSupervision, TheMultiStepTorqueSequenceStepsOnItsReferenceAxisPosition) {
  ServoOn(1);
  ServoOn(2);
  Pattern(1);
  ASSERT_EQ(client.SendRecord(command::kSetMioProperty, 0, AxisPropertyPayload{2, 60, 1}).result, 0);  // with torque
  // Axis 2 with two steps, starting at torque 100. A step carries its torque, its reference axis
  // and the position that triggers it.
  TorqueSequencePayload sequence{2, 2, 100, {}};
  sequence.steps[0] = {250, 1, 0, 1000.0};
  sequence.steps[1] = {-50, 1, 0, 3000.0};
  ASSERT_EQ(client.SendRecord(command::kStartTorqueSequence, 0, sequence).result, 0);
  network.Step();
  EXPECT_EQ(Record(2).Mst, motion::kStateTorqueControl);
  EXPECT_EQ(Record(2).Torq, 100);
  // Axis 1 goes from 0 to 2000, which passes 1000 but not 3000, so the first step alone is taken;
  // the next 2000 counts trigger the second.
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{1, 2000}).result, 0);
  ASSERT_TRUE(CyclesUntilIdle(1));
  // The torque is read one cycle after the reference axis has come to rest, so the step it
  // triggered is sure to show in the record.
  network.Step();
  EXPECT_EQ(Record(2).Torq, 250);
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{1, 2000}).result, 0);
  ASSERT_TRUE(CyclesUntilIdle(1));
  network.Step();
  EXPECT_EQ(Record(2).Torq, -50);
  ASSERT_EQ(client.SendRecord(command::kStopTorqueSequence, 0, TorqueSequenceStopPayload{2, 0, 0}).result, 0);
  network.Step();
  EXPECT_EQ(Record(2).Mst, 0) << "back under position control";

  sequence.steps[1].referenceAxis = 9;
  EXPECT_EQ(client.SendRecord(command::kStartTorqueSequence, 0, sequence).result, result::kBadIndex);
  // The invalid reference axis is still in place, so answering with a bad payload shows that the
  // count is checked before the axes.
  sequence.count = 21;
  EXPECT_EQ(client.SendRecord(command::kStartTorqueSequence, 0, sequence).result, result::kBadPayload);
}

TEST_F(AxisSupervision, DriveObjectFeaturesGoToTheDriveAndAreNotServedForADriveOnlySdoReaches) {
  ASSERT_EQ(client.SendRecord(command::kMaxTorqueOfVelocity, 0, LimitWordPayload{0, kSubOpSet, {}, 1500}).result, 0);
  EXPECT_EQ(Object<std::uint16_t>(0, 0x6072), 1500);
  ASSERT_EQ(client.SendRecord(command::kMaxSpeedOfTorque, 0, LimitIntPayload{1, kSubOpSet, {}, 40000}).result, 0);
  // Objects of a slave's second axis lie 0x800 above those of the first, so 0x6080 becomes 0x6880.
  EXPECT_EQ(Object<std::uint32_t>(0, 0x6880), 40000u) << "axis 1: the object of sub-axis 1";
  ASSERT_EQ(client.SendRecord(command::kSetUnitSpeed, 0, AxisUnitPayload{0, 10.0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kMaxProfileSpeedOfTorque, 0, LimitDoublePayload{0, kSubOpSet, {}, 1000.9}).result, 0);
  // 1000.9 units/s at 10 counts per unit are 10009, whereas reading the setting back gives user
  // units again.
  EXPECT_EQ(Object<std::uint32_t>(0, 0x607F), 10009u);
  EXPECT_EQ(double{RecordOf<LimitDoublePayload>(client.SendRecord(command::kMaxProfileSpeedOfTorque, 0, LimitDoublePayload{0, kSubOpGet, {}, 0}).data).value}, 1000.9);

  ASSERT_EQ(client.SendRecord(command::kDriveOutputWord, 0, DriveOutputWordPayload{0, kSubOpSet, 0, 0x10000}).result, 0);
  // Setting bit 3 must keep bit 16 from the word written before: 0x10000 and 0x8 together give
  // 0x10008.
  ASSERT_EQ(client.SendRecord(command::kDriveOutputBit, 0, DriveOutputBitPayload{0, kSubOpSet, 3, 1, 0}).result, 0);
  EXPECT_EQ(Object<std::uint32_t>(0, 0x60FE, 1), 0x10008u);
  EXPECT_EQ(RecordOf<DriveOutputBitPayload>(client.SendRecord(command::kDriveOutputBit, 0, DriveOutputBitPayload{0, kSubOpGet, 16, 0, 0}).data).value, 1);
  // The word has bits 0 to 31, so 32 is refused.
  EXPECT_EQ(client.SendRecord(command::kDriveOutputBit, 0, DriveOutputBitPayload{0, kSubOpSet, 32, 1, 0}).result, result::kBadPayload);
}

// A fixture of its own, because the board takes its description when it is constructed and the
// other tests need both drives served in full.
class SdoDriveFeatures : public test::SteppedAxes {
 protected:
  // Static, since it is called to initialise the base class, before this object's own part exists.
  static BoardDescription WithSdoDrive() {
    BoardDescription description = DefaultBoardDescription();
    description.networks[0].slaves[1].boardDriveTargets = false;  // axis 2
    return description;
  }
  SdoDriveFeatures() : SteppedAxes(WithSdoDrive()) {}
};

TEST_F(SdoDriveFeatures, ObjectFeaturesOfADriveOnlySdoReachesAreNotServed) {
  struct Case {
    std::uint16_t code;
    Bytes payload;
  };
  // Reads and writes alike address axis 2, so the refusals come from the kind of its drive and not
  // from the direction of the access.
  const Case cases[] = {
      {command::kSetProbeFunction, test::BytesOf(ProbeFunctionPayload{2, 0, 1})},
      {command::kGetProbeFunction, test::BytesOf(ProbeFunctionPayload{2, 0, 0})},
      {command::kMaxTorqueOfVelocity, test::BytesOf(LimitWordPayload{2, kSubOpSet, {}, 1})},
      {command::kMaxSpeedOfTorque, test::BytesOf(LimitIntPayload{2, kSubOpGet, {}, 0})},
      {command::kMaxProfileSpeedOfTorque, test::BytesOf(LimitDoublePayload{2, kSubOpSet, {}, 1.0})},
      {command::kDriveOutputBit, test::BytesOf(DriveOutputBitPayload{2, kSubOpSet, 1, 1, 0})},
      {command::kDriveOutputWord, test::BytesOf(DriveOutputWordPayload{2, kSubOpGet, 0, 0})},
      {command::kStartTorqueSequence, test::BytesOf(TorqueSequencePayload{2, 0, 0, {}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client.Send(c.code, 0, c.payload).result, ecErr_BoardNotServed) << c.code;
  }
  // The same command succeeds on axis 0, so the refusal belongs to the drive and not to the
  // command or the whole network.
  EXPECT_EQ(client.SendRecord(command::kDriveOutputWord, 0, DriveOutputWordPayload{0, kSubOpGet, 0, 0}).result, 0)
      << "the other drive is served";
}

}  // namespace
}  // namespace sim
