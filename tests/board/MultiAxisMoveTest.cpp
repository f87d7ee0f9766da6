// Moves and stops of several axes with one command, on axes on both sides
// of axis 32: the masks pick the axes, the values go to them in ascending
// axis order, every axis starts in the same cycle and runs its own
// profile, and a start one axis refuses moves none of them.

#include <gtest/gtest.h>

#include <vector>

#include "ManyAxes.h"
#include "firmware/BoardResults.h"
#include "firmware/MultiAxisCommands.h"

namespace sim {
namespace {

using test::Bytes;
using test::BytesOf;

Bytes Values(AxisMasks masks, const std::vector<double>& values) {
  Bytes bytes = BytesOf(masks);
  for (const double value : values) {
    const Bytes more = BytesOf(value);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

class MultiAxisMove : public test::ManyAxes {
 protected:
  MultiAxisMove() {
    for (const int axis : {3, 31, 32, 40, 41}) Pattern(axis, 2000.0, 100000.0);
  }
  // Steps until the axes read idle; the cycles it took.
  int RunToIdle(const std::vector<int>& axes, int limit = 10000) {
    for (int n = 1; n <= limit; ++n) {
      network.Step();
      bool idle = true;
      for (const int axis : axes) idle = idle && State(axis) <= 0;
      if (idle) return n;
    }
    ADD_FAILURE() << "the axes never stopped";
    return limit;
  }
};

TEST_F(MultiAxisMove, PositionMovesStartTogetherAndEndOnTheirOwnTargets) {
  // Axes 40, 3 and 32 as the masks name them; values ascending: 3, 32, 40.
  const AxisMasks masks{1u << 3, (1u << 0) | (1u << 8)};
  ASSERT_EQ(client.Send(command::kMultiRelative, 0, Values(masks, {10.0, 250.0, -20.0})).result, 0);
  network.Step();
  for (const int axis : {3, 32, 40}) EXPECT_GT(State(axis), 0) << axis << " starts in the first cycle";
  EXPECT_EQ(State(31), 0);
  // The longer move takes longer: each axis runs its own profile.
  int cycles = 1;
  while (State(3) > 0 && cycles < 1000) {
    network.Step();
    ++cycles;
  }
  EXPECT_GT(State(32), 0) << "axis 32 still on its way after axis 3 ended";
  RunToIdle({3, 32, 40});
  EXPECT_EQ(Count(3), 10);
  EXPECT_EQ(Count(32), 250);
  EXPECT_EQ(Count(40), -20);

  ASSERT_EQ(client.Send(command::kMultiAbsolute, 0, Values({1u << 31, 1u << 9}, {-7.0, 12.0})).result, 0);
  RunToIdle({31, 41});
  EXPECT_EQ(Count(31), -7);
  EXPECT_EQ(Count(41), 12);
  EXPECT_EQ(Count(3), 10) << "axes outside the masks stay";
}

TEST_F(MultiAxisMove, VelocityMovesRunByTheirDirectionBitsUntilStopped) {
  const AxisMasks axes{1u << 3, 1u << 8};
  ASSERT_EQ(client.SendRecord(command::kMultiVelocity, 0, MultiVelocityPayload{axes, {0, 1u << 8}}).result, 0);
  network.Step(50);
  EXPECT_GT(Count(3), 0);
  EXPECT_LT(Count(40), 0) << "its direction bit set: negative";
  EXPECT_EQ(client.SendRecord(command::kMultiStop, 0, MultiStopPayload{axes, 2, {}}).result, result::kBadPayload);
  ASSERT_EQ(client.SendRecord(command::kMultiStop, 0, MultiStopPayload{axes, motion::kStopAtOnce, {}}).result, 0);
  EXPECT_LE(RunToIdle({3, 40}, 3), 2);
  const std::int32_t stopped = Count(3);
  network.Step(5);
  EXPECT_EQ(Count(3), stopped);
}

TEST_F(MultiAxisMove, AStartOneAxisRefusesMovesNone) {
  // Axis 41 is busy with a move of its own.
  ASSERT_EQ(client.SendRecord(command::kMoveVelocity, 0, AxisIntValuePayload{41, 0}).result, 0);
  network.Step();
  struct Case {
    const char* what;
    std::uint16_t code;
    Bytes payload;
    std::int32_t result;
  };
  const Case cases[] = {
      {"a busy axis", command::kMultiRelative, Values({1u << 3, 1u << 9}, {5.0, 5.0}), result::kAxisBusy},
      {"a busy axis in a velocity start", command::kMultiVelocity,
       BytesOf(MultiVelocityPayload{{1u << 3, 1u << 9}, {}}), result::kAxisBusy},
      {"axis 44, not served", command::kMultiAbsolute, Values({1u << 3, 1u << 12}, {5.0, 5.0}), result::kBadIndex},
      {"no axis", command::kMultiStop, BytesOf(MultiStopPayload{{0, 0}, 0, {}}), result::kBadIndex},
      {"a value missing", command::kMultiRelative, Values({1u << 3, 1u << 8}, {5.0}), result::kBadPayload},
      {"short masks", command::kMultiRelative, Bytes(6), result::kBadPayload},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client.Send(c.code, 0, c.payload).result, c.result) << c.what;
  }
  network.Step(5);
  EXPECT_EQ(State(3), 0);
  EXPECT_EQ(Count(3), 0);
  EXPECT_EQ(State(40), 0);
}

}  // namespace
}  // namespace sim
