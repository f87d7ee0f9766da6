// List motion on the board, stepped by the test: commands for a begun
// channel's axes become steps that run one after the other once the list
// runs (a move starts only when the previous move's axes are idle), delay
// and output steps, the bounded list and its "list full" refusal, the run
// state, counts, step ids and parameters, stop and clear, and commands for
// other axes that still act at once.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "SteppedAxes.h"
#include "firmware/BoardResults.h"
#include "firmware/ListMotionCommands.h"
#include "firmware/SafetyCommands.h"

namespace sim {
namespace {

using test::Bytes;
using test::BytesOf;
using test::RecordOf;

#pragma pack(push, 1)
// These records go out byte for byte as command payloads, so field order and packing are part of
// the command format. In low, bit n claims axis n for the channel: 0b011 takes axes 0 and 1.
struct Begin {
  std::int32_t channel;
  std::uint32_t low;
  std::uint32_t high;
};
// For a delay step, value is a number of cycles. At 8 bytes the record also serves as an output
// step that is too short.
struct ChannelValue {
  std::int32_t channel;
  std::int32_t value;
};
// With subOp 0 the command sets values from first and second; with subOp 1 the step id command
// returns the id that the next stored step will get.
struct ShortForm {
  std::uint16_t channel;
  std::uint16_t subOp;
  std::int32_t first;
  std::int32_t second;
};
// With clear at 0 the steps that had not started stay in the list after the stop.
struct Stop {
  std::uint16_t channel;
  std::uint8_t mode;
  std::uint8_t reserved;
  std::int32_t clear;
};
// The record is 20 bytes long: four 32-bit fields, the state byte and three bytes of padding that
// are sent as well.
struct OutputStep {
  std::int32_t channel;
  std::int32_t number;
  std::uint32_t address;
  std::int32_t value;
  std::uint8_t state;
  std::uint8_t reserved[3];
};
#pragma pack(pop)

constexpr int kChannel = 2;
// Evaluates to 0x38000. An output step with this address and state 1 turns on bit 3 of the
// on-board outputs, 0x08.
constexpr std::uint32_t kOnboardBit3 = (3u << 16) | (2u << 14);

class ListMotionTest : public test::SteppedAxes {
 protected:
  // Axes 0 to 2 are powered and given the same speed pattern before each test, so a move can start
  // as soon as it is sent or its step comes up. EXPECT is used because the ASSERT macros return
  // from the function, which a constructor does not permit.
  ListMotionTest() {
    for (int axis = 0; axis < 3; ++axis) {
      ServoOn(axis);
      EXPECT_EQ(client.SendRecord(command::kSetSpeedPattern, 0,
                                  SpeedPatternPayload{static_cast<std::uint16_t>(axis), 0, 0, 0, 20000, 1e6, 1e6})
                    .result,
                0);
    }
  }
  std::int32_t Send(std::uint16_t code, const Bytes& payload) { return client.Send(code, 0, payload).result; }
  // The same command either moves the axis at once or is stored as a step, depending on whether a
  // begun channel holds the axis. Both answer 0, so the result alone does not show which happened.
  // Distances add up: 1000 and then -200 ends at 800.
  std::int32_t Move(int axis, double distance) {
    return client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{axis, distance}).result;
  }
  // Reads one 32-bit value from the reply at byte offset at. The default 4 skips the channel
  // number in front, and 12 picks the fourth value. A reply too short for that offset gives -99,
  // which none of the tests expects.
  std::int32_t Ask(std::uint16_t code, int channel, std::size_t at = 4) {
    const auto reply = client.SendRecord(code, 0, std::array<std::int32_t, 4>{channel, -99, -99, -99});
    EXPECT_EQ(reply.result, 0);
    return reply.data.size() >= at + 4 ? RecordOf<std::int32_t>(Bytes(reply.data.begin() + static_cast<long>(at), reply.data.end()))
                                       : -99;
  }
  // Reads the state of kChannel from the board object directly, so polling it in a loop sends no
  // commands.
  motion::ListRunState State() { return network.board.ListMotion(0).RunState(kChannel); }
  // Taking the history also empties it, so each call returns just the steps executed since the
  // previous one.
  std::vector<std::uint16_t> ExecutedCodes() {
    std::vector<std::uint16_t> codes;
    for (const auto& step : network.board.ListMotion(0).TakeHistory()) codes.push_back(step.step.code);
    return codes;
  }
  // Steps until the channel reports its list done.
  bool RunToEnd(int limit = 100000) {
    // The state is checked before each cycle, so a list that is already finished costs no step. A
    // failed or stopped run does not become Finished by itself and ends here as false after limit
    // cycles.
    for (int n = 0; n < limit; ++n) {
      if (State() == motion::ListRunState::Finished) return true;
      network.Step();
    }
    return false;
  }
};

TEST_F(ListMotionTest, StepsWaitForTheRunAndEachMoveStartsWhenThePreviousEnded) {
  ASSERT_EQ(Send(command::kListBegin, BytesOf(Begin{kChannel, 0b011, 0})), 0);
  ASSERT_EQ(Move(0, 1000), 0);
  ASSERT_EQ(Move(1, 500), 0);
  ASSERT_EQ(Move(0, -200), 0);
  // Axis 2 is not the channel's: it moves at once.
  ASSERT_EQ(Move(2, 300), 0);
  ASSERT_TRUE(CyclesUntilIdle(2));
  EXPECT_EQ(Record(2).CmdCnt, 300);
  EXPECT_EQ(Record(0).CmdCnt, 0) << "queued, not run";
  // Three steps are stored, as the move of axis 2 went past the list; run state 0 means the list
  // has not been started.
  EXPECT_EQ(Ask(command::kListRemaining, kChannel), 3);
  EXPECT_EQ(Ask(command::kListRunState, kChannel), 0);

  ASSERT_EQ(Send(command::kListRun, BytesOf(std::int32_t{kChannel})), 0);
  // While the first move runs, axis 1 stays where it is.
  bool sawFirstAlone = false;
  // Checks the order cycle by cycle, since the end positions would be the same if the moves had
  // overlapped.
  for (int n = 0; n < 100000 && State() != motion::ListRunState::Finished; ++n) {
    network.Step();
    const TEcmAxisStatus first = Record(0);
    const TEcmAxisStatus second = Record(1);
    // Proves that the loop really observed axis 0 under way with axis 1 still at zero; without it
    // the checks below could pass without ever having applied.
    if (second.CmdCnt == 0 && first.CmdCnt > 0 && first.CmdCnt < 1000) sawFirstAlone = true;
    if (second.CmdCnt != 0 && second.CmdCnt != 500) {
      ASSERT_EQ(first.CmdCnt, 1000) << "the first move had not ended";
    }
    // Axis 0 below 1000 while axis 1 stands at 500 means the -200 move has begun, so axis 1 must
    // already be idle.
    if (first.CmdCnt < 1000 && second.CmdCnt == 500) {
      ASSERT_EQ(second.Mst, 0) << "the third step overlapped the second";
    }
  }
  EXPECT_TRUE(sawFirstAlone);
  ASSERT_EQ(State(), motion::ListRunState::Finished);
  EXPECT_EQ(Record(0).CmdCnt, 800);
  EXPECT_EQ(Record(1).CmdCnt, 500);
  EXPECT_EQ(Ask(command::kListRemaining, kChannel), 0);
  // Three entries, not four: the direct move of axis 2 leaves no trace in the list's history.
  EXPECT_EQ(ExecutedCodes(), (std::vector<std::uint16_t>{161, 161, 161}));
  EXPECT_EQ(Ask(command::kListRunStepInfo, kChannel, 12), 3) << "steps completed";

  // After the end, the axes take commands at once again.
  ASSERT_EQ(Send(command::kListEnd, BytesOf(std::int32_t{kChannel})), 0);
  ASSERT_EQ(Move(1, 10), 0);
  ASSERT_TRUE(CyclesUntilIdle(1));
  EXPECT_EQ(Record(1).CmdCnt, 510);
}

TEST_F(ListMotionTest, AFullListRefusesWithoutStoringAndTakesAgainOnceStepsRan) {
  // A capacity of 4 lets the test fill the list with a handful of moves.
  network.board.ListMotion(0).SetCapacity(4);
  ASSERT_EQ(Send(command::kListBegin, BytesOf(Begin{kChannel, 0b1, 0})), 0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Move(0, 10), 0) << i;
  // The limit counts steps of any kind, so a delay is refused just like a move, and both refusals
  // are counted.
  EXPECT_EQ(Move(0, 10), result::kListFull);
  EXPECT_EQ(Send(command::kListDelay, BytesOf(ChannelValue{kChannel, 5})), result::kListFull);
  EXPECT_EQ(network.board.ListMotion(0).ListFullRefusals(), 2u);
  EXPECT_EQ(Ask(command::kListRemaining, kChannel), 4);

  ASSERT_EQ(Send(command::kListRun, BytesOf(std::int32_t{kChannel})), 0);
  while (Ask(command::kListRemaining, kChannel) == 4) network.Step();
  // One step leaving the list is enough to make room, even while the run goes on.
  EXPECT_EQ(Move(0, 10), 0);
  ASSERT_TRUE(RunToEnd());
  // Four stored moves and the late one make 5 * 10 = 50; had the refused move been kept, the axis
  // would end at 60.
  EXPECT_EQ(Record(0).CmdCnt, 50);
}

TEST_F(ListMotionTest, DelayAndOutputStepsTakeTheirPlaceInTheRun) {
  ASSERT_EQ(Send(command::kListBegin, BytesOf(Begin{kChannel, 0b1, 0})), 0);
  // Sets the id of the next step to 100, and each stored step then counts it up by one. The
  // parameters set below stay in force for the steps that follow, so the last step still reports 7
  // and -7.
  ASSERT_EQ(Send(command::kListStepId, BytesOf(ShortForm{kChannel, 0, 100, 0})), 0);
  ASSERT_EQ(Send(command::kListStepParams, BytesOf(ShortForm{kChannel, 0, 7, -7})), 0);
  ASSERT_EQ(Move(0, 1000), 0);  // step 100
  ASSERT_EQ(Send(command::kListOutput, BytesOf(OutputStep{kChannel, 3, kOnboardBit3, 0, 1, {}})), 0);  // 101
  ASSERT_EQ(Send(command::kListDelay, BytesOf(ChannelValue{kChannel, 20})), 0);  // 102: 20 cycles of 1 ms
  ASSERT_EQ(Send(command::kListOutput, BytesOf(OutputStep{kChannel, 3, 5u << 16 | 30u, 0, 1, {}})), 0);  // 103
  // Asking for the next id stores no step: four steps from 100 used 100 to 103, so the answer is
  // 104.
  const auto nextId = client.SendRecord(command::kListStepId, 0, ShortForm{kChannel, 1, 0, 0}).data;
  // The size must hold before the slice below, which starts 4 bytes into the reply.
  ASSERT_EQ(nextId.size(), 8u);
  EXPECT_EQ(RecordOf<std::int32_t>(Bytes(nextId.begin() + 4, nextId.end())), 104);
  ASSERT_EQ(Send(command::kListRun, BytesOf(std::int32_t{kChannel})), 0);

  // The output changes only once the move has ended.
  for (int cycles = 0; network.net.OnboardOutputs() == 0 && cycles < 100000; ++cycles) {
    network.Step();
    if (Record(0).CmdCnt < 1000) {
      ASSERT_EQ(network.net.OnboardOutputs(), 0) << "on before the move ended";
    }
  }
  EXPECT_EQ(network.net.OnboardOutputs(), 1u << 3);
  EXPECT_EQ(Record(0).CmdCnt, 1000);
  EXPECT_EQ(Record(0).Mst, 0);

  // The delay holds the next output step for its 20 cycles.
  const std::uint32_t eventFlag = 0x620;
  int delayed = 0;
  while (network.DualPort32(eventFlag) == 0 && delayed < 1000) {
    network.Step();
    ++delayed;
  }
  // Counting starts in the cycle after the first output was seen. The delay itself takes 20
  // cycles, and the upper bound leaves three more for passing from step to step.
  EXPECT_GE(delayed, 20);
  EXPECT_LE(delayed, 23);
  EXPECT_EQ(network.DualPort32(0x624), 5u << 16 | 30u);
  EXPECT_NE(network.DualPort32(0x628), 0u);
  ASSERT_TRUE(RunToEnd());

  // The reply holds channel, step id, index and completed count. The index starts at 0, so the
  // fourth step has index 3 while 4 steps are completed.
  const auto info = client.SendRecord(command::kListRunStepInfo, 0, std::array<std::int32_t, 4>{kChannel, 0, 0, 0});
  const auto values = RecordOf<std::array<std::int32_t, 4>>(info.data);
  EXPECT_EQ(values[1], 103) << "last step's id";
  EXPECT_EQ(values[2], 3) << "its index";
  EXPECT_EQ(values[3], 4) << "steps completed";
  const auto params = RecordOf<std::array<std::int32_t, 3>>(
      client.SendRecord(command::kListRunStepParams, 0, std::array<std::int32_t, 3>{kChannel, 0, 0}).data);
  EXPECT_EQ(params[1], 7);
  EXPECT_EQ(params[2], -7);
}

TEST_F(ListMotionTest, StopHaltsTheRunningMoveAndClearDropsWhatHadNotStarted) {
  ASSERT_EQ(Send(command::kListBegin, BytesOf(Begin{kChannel, 0b1, 0})), 0);
  ASSERT_EQ(Move(0, 100000), 0);
  ASSERT_EQ(Move(0, 10), 0);
  ASSERT_EQ(Move(0, 10), 0);
  ASSERT_EQ(Send(command::kListRun, BytesOf(std::int32_t{kChannel})), 0);
  network.Step(20);
  ASSERT_NE(Record(0).Mst, 0);
  // Mode 1 brings the axis to rest within the five cycles stepped below, far short of its target.
  ASSERT_EQ(Send(command::kListStop, BytesOf(Stop{kChannel, 1, 0, 0})), 0);
  network.Step(5);
  EXPECT_EQ(Record(0).Mst, 0);
  const std::int32_t stoppedAt = Record(0).CmdCnt;
  EXPECT_LT(stoppedAt, 100000);
  EXPECT_EQ(Ask(command::kListRunState, kChannel), 2);
  // Of three moves the one cut by the stop has left the list and two remain. This differs from a
  // failed run, where the cut move stays in the list.
  EXPECT_EQ(Ask(command::kListRemaining, kChannel), 2);
  network.Step(20);
  EXPECT_EQ(Record(0).CmdCnt, stoppedAt) << "a stopped list starts nothing";

  ASSERT_EQ(Send(command::kListClear, BytesOf(std::int32_t{kChannel})), 0);
  EXPECT_EQ(Ask(command::kListRemaining, kChannel), 0);
  // Running an empty list is accepted and goes straight to state 3, finished, without moving the
  // axis.
  ASSERT_EQ(Send(command::kListRun, BytesOf(std::int32_t{kChannel})), 0);
  network.Step(20);
  EXPECT_EQ(Record(0).CmdCnt, stoppedAt);
  EXPECT_EQ(Ask(command::kListRunState, kChannel), 3);
}

TEST_F(ListMotionTest, AStepTheBoardDidNotCarryOutFailsTheRunAndStaysInTheList) {
  const auto emergency = [&](std::uint8_t on) {
    ASSERT_EQ(client.Send(command::kSoftwareEmergency, 0, Bytes{on}).result, 0);
  };
  // Leaves out the channel number at the front of the reply, so the three remaining values can be
  // compared in one go.
  const auto stepInfo = [&] {
    const auto reply = client.SendRecord(command::kListRunStepInfo, 0, std::array<std::int32_t, 4>{kChannel, 0, 0, 0});
    const auto values = RecordOf<std::array<std::int32_t, 4>>(reply.data);
    return std::array<std::int32_t, 3>{values[1], values[2], values[3]};  // id, index, completed
  };
  ASSERT_EQ(Send(command::kListBegin, BytesOf(Begin{kChannel, 0b1, 0})), 0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Move(0, 1000), 0) << i;
  ASSERT_EQ(Send(command::kListRun, BytesOf(std::int32_t{kChannel})), 0);
  // With moves of 1000 each, position 2500 lies halfway through the third, which runs from 2000 to
  // 3000. The emergency therefore cuts a move that is well under way.
  for (int n = 0; n < 100000 && Record(0).CmdCnt < 2500; ++n) network.Step();

  // An emergency stop cuts the third move short.
  emergency(1);
  network.Step(200);
  const std::int32_t stoppedAt = Record(0).CmdCnt;
  EXPECT_GT(stoppedAt, 2500);
  EXPECT_LT(stoppedAt, 3000);
  EXPECT_EQ(Ask(command::kListRunState, kChannel), -1) << "failed, not finished";
  EXPECT_EQ(Ask(command::kListRemaining, kChannel), 8) << "the cut move and the seven behind it";
  // No step id was set in this test, so ids start at 0 and match the index.
  EXPECT_EQ(stepInfo(), (std::array<std::int32_t, 3>{2, 2, 2})) << "the third step failed; two completed";
  // Discards the steps recorded so far, so that the empty history checked below speaks only for
  // the time after the emergency was lifted.
  ExecutedCodes();
  emergency(0);
  network.Step(200);
  EXPECT_EQ(Record(0).CmdCnt, stoppedAt) << "a failed list starts nothing";
  EXPECT_TRUE(ExecutedCodes().empty());

  // A step the board refuses fails the run as well: here a start during the emergency.
  emergency(1);
  network.Step();
  // The run command itself is accepted with 0; the refusal of the step appears only in the run
  // state, a few cycles later.
  ASSERT_EQ(Send(command::kListRun, BytesOf(std::int32_t{kChannel})), 0);
  network.Step(5);
  EXPECT_EQ(Ask(command::kListRunState, kChannel), -1);
  EXPECT_EQ(stepInfo(), (std::array<std::int32_t, 3>{2, 2, 2})) << "the same step failed again";
  EXPECT_EQ(Ask(command::kListRemaining, kChannel), 8);
  EXPECT_EQ(Record(0).CmdCnt, stoppedAt);

  // Once the emergency is over a new run takes the failed step up again,
  // on to the end point it had, and the rest.
  emergency(0);
  network.Step();
  ASSERT_EQ(Send(command::kListRun, BytesOf(std::int32_t{kChannel})), 0);
  ASSERT_TRUE(RunToEnd());
  // The resumed move covers just what was left. If it stopped at 2600, for example, it goes 400
  // further to 3000; repeating the full 1000 would end the list at 10600.
  EXPECT_EQ(Record(0).CmdCnt, 10000) << "cut at " << stoppedAt;
  // The completed count carries on across the runs: 2 before the failure and 8 after it make 10,
  // with the last step at index 9.
  EXPECT_EQ(stepInfo(), (std::array<std::int32_t, 3>{9, 9, 10}));
}

TEST_F(ListMotionTest, ABeginTakesAxesFromAnotherChannelAndBadRequestsChangeNothing) {
  ASSERT_EQ(Send(command::kListBegin, BytesOf(Begin{0, 0b011, 0})), 0);
  // Axis 1 now belongs to channel 1, so the move below is stored there and channel 0 keeps an
  // empty list.
  ASSERT_EQ(Send(command::kListBegin, BytesOf(Begin{1, 0b010, 0})), 0);
  ASSERT_EQ(Move(1, 10), 0);
  EXPECT_EQ(Ask(command::kListRemaining, 1), 1);
  EXPECT_EQ(Ask(command::kListRemaining, 0), 0);

  struct Case {
    const char* what;
    std::uint16_t code;
    Bytes payload;
    std::int32_t result;
  };
  // Channels 5 and 6 were never begun, while 8 and -1 are no channels at all; both kinds give the
  // same result code. The short output step names channel 1, which is begun, so its length of 8
  // bytes instead of 20 is what gets it refused.
  const Case cases[] = {
      {"channel 8", command::kListRun, BytesOf(std::int32_t{8}), result::kBadIndex},
      {"channel -1", command::kListBegin, BytesOf(Begin{-1, 1, 0}), result::kBadIndex},
      {"short begin", command::kListBegin, BytesOf(std::int32_t{0}), result::kBadPayload},
      {"delay on a channel not begun", command::kListDelay, BytesOf(ChannelValue{5, 1}), result::kBadIndex},
      {"short output step", command::kListOutput, BytesOf(ChannelValue{1, 1}), result::kBadPayload},
      {"run of a channel not begun", command::kListRun, BytesOf(std::int32_t{6}), result::kBadIndex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Send(c.code, c.payload), c.result);
  }
  // After all the refusals channel 1 still holds its one step and axis 1.
  EXPECT_EQ(Ask(command::kListRemaining, 1), 1);
  EXPECT_EQ(network.board.ListMotion(0).Axes(1), 0b010u);
}

}  // namespace
}  // namespace sim
