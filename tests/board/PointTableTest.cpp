// Point tables through the board's mailbox on axes on both sides of axis
// 32, stepped cycle by cycle: every cycle's command counts are checked
// against the points' times and positions (points between cycles, relative
// points, points of fewer positions, points of no time), hold and end, a
// full table taking none of a batch, refusals, and an axis alarm ending
// the playback.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ManyAxes.h"
#include "firmware/BoardResults.h"
#include "firmware/PointTableCommands.h"

namespace sim {
namespace {

using test::Bytes;
using test::BytesOf;
using test::RecordOf;

// Each test begins a table over a set of axes, sends it points, steps the network and compares
// what the axes and the table's status show. BatchOf turns Point values into the payload that Send
// submits, while Expected works out the same path independently, so ExpectAt has something to hold
// the command counts against. The order of calls matters: a table takes points only after Begin,
// and after kTableEnd or a failure it refuses them until it is begun again. One network step
// advances a running table by kCycleUnits.
constexpr std::uint32_t kCycleUnits = 100;  // 1 ms in 10 µs units
constexpr double kUnit = 1000.0;            // counts per user unit

struct Point {
  std::uint32_t time;  // 10 µs units
  std::vector<double> positions;
  bool relative = false;
};

// The items are serialized first because the batch header, put in front at the end, carries their
// total byte length. The header's casts limit a batch to 255 points and 65535 item bytes.
Bytes BatchOf(int table, const std::vector<Point>& points) {
  Bytes items;
  for (const Point& point : points) {
    const Bytes head =
        BytesOf(point_item::Head(point.time, static_cast<int>(point.positions.size()), point.relative));
    items.insert(items.end(), head.begin(), head.end());
    for (const double position : point.positions) {
      const Bytes bytes = BytesOf(position);
      items.insert(items.end(), bytes.begin(), bytes.end());
    }
  }
  const Bytes head = BytesOf(PointBatchHeader{static_cast<std::uint8_t>(table),
                                              static_cast<std::uint8_t>(points.size()),
                                              static_cast<std::uint16_t>(items.size())});
  items.insert(items.begin(), head.begin(), head.end());
  return items;
}

// Where the points put each axis at table time `t`, from `start`.
std::vector<double> Expected(const std::vector<Point>& points, std::vector<double> start, std::uint32_t t) {
  // Table time at which the axes stand on `from`; the point being looked at runs from here for its
  // own time.
  std::uint32_t reachedAt = 0;
  std::vector<double> from = start;
  for (const Point& point : points) {
    std::vector<double> to = from;
    for (std::size_t k = 0; k < point.positions.size(); ++k) {
      // Axes past the point's last position keep `from`, so a point without positions only lets
      // time pass.
      to[k] = point.relative ? from[k] + point.positions[k] : point.positions[k];
    }
    // The strict comparison passes over points of no time, which also keeps the division below
    // from dividing by zero. At exactly a point's time the next point applies with share 0, which
    // is the same place.
    if (t < reachedAt + point.time) {
      // For the first test's points at t = 200: the first point ends at 150 and the second lasts
      // 250, so the share is 50 / 250 = 0.2 and axis 2 stands at 1.0 + 0.2 * 1.0 = 1.2.
      const double share = static_cast<double>(t - reachedAt) / point.time;
      for (std::size_t k = 0; k < from.size(); ++k) from[k] += (to[k] - from[k]) * share;
      return from;
    }
    reachedAt += point.time;
    from = to;
  }
  // Past the last point the axes stay where it put them.
  return from;
}

class PointTableTest : public test::ManyAxes {
 protected:
  PointTableTest() {
    for (const int axis : {2, 33, 40}) Units(axis, kUnit);
  }
  // Bit n of `low` selects axis n and bit n of `high` selects axis 32 + n, so bit 8 of `high` is
  // axis 40.
  std::int32_t Begin(int table, std::uint32_t low, std::uint32_t high) {
    return client.SendRecord(command::kTableBegin, 0, TableBeginPayload{table, low, high}).result;
  }
  std::int32_t Send(int table, const std::vector<Point>& points) {
    return client.Send(command::kTableBatch, 0, BatchOf(table, points)).result;
  }
  TableStatusPayload Status(int table) {
    // Only the table number matters in the request; the other fields are filled in by the reply.
    const test::Reply reply = client.SendRecord(command::kTableStatus, 0, TableStatusPayload{table, 0, 0, 0});
    EXPECT_EQ(reply.result, 0);
    return RecordOf<TableStatusPayload>(reply.data);
  }
  std::int32_t Hold(int table, bool hold) {
    return client.SendRecord(command::kTableHold, 0, TableHoldPayload{table, hold ? std::uint8_t{1} : std::uint8_t{0}, {}})
        .result;
  }
  void ExpectAt(const std::vector<int>& axes, const std::vector<double>& positions, const char* when, int cycle) {
    for (std::size_t k = 0; k < axes.size(); ++k) {
      // positions[k] belongs to axes[k], in user units. The tolerance of one count allows for
      // rounding where a cycle falls between points.
      EXPECT_NEAR(Count(axes[k]), positions[k] * kUnit, 1.0) << when << " cycle " << cycle << " axis " << axes[k];
    }
  }
};

TEST_F(PointTableTest, AxesStandOnEachPointAtItsTimeAndMoveStraightBetween) {
  const std::vector<int> axes = {2, 33, 40};
  ASSERT_EQ(Begin(1, 1u << 2, (1u << 1) | (1u << 8)), 0);
  EXPECT_EQ(Status(1).state, static_cast<std::int32_t>(motion::TableState::Ready));
  // The points end at 150, 400, 500, 500 and 800 units, so the eighth cycle lands exactly on the
  // last one.
  const std::vector<Point> points = {
      {150, {1.0, -2.0, 0.5}},            // between cycles 1 and 2
      {250, {1.0, 1.0, 1.0}, true},       // distances: 2, -1, 1.5 at 4 ms
      {100, {0.0}},                       // one position: the others keep theirs
      {0, {3.0, 3.0, 3.0}},               // no time: reached with the point before
      {300, {3.0, 3.0, 6.0}},
  };
  ASSERT_EQ(Send(1, points), 0);
  const std::vector<double> start = {0.0, 0.0, 0.0};
  for (int cycle = 1; cycle <= 8; ++cycle) {
    network.Step();
    ExpectAt(axes, Expected(points, start, static_cast<std::uint32_t>(cycle) * kCycleUnits), "", cycle);
    // The last cycle is left out because the table runs dry in it and the axes go idle.
    if (cycle < 8) {
      for (const int axis : axes) EXPECT_EQ(State(axis), motion::kStateConstantSpeed) << cycle;
    }
    // At 200 units the first point is done and the second has run for 200 - 150 = 50. The step
    // reply counts points from 1, and pointsWaiting still includes the point being run: 5 - 1 = 4.
    if (cycle == 2) {
      const test::Reply step = client.SendRecord(command::kTableStep, 0, TableStepPayload{1, 0, 0});
      ASSERT_EQ(step.result, 0);
      EXPECT_EQ(RecordOf<TableStepPayload>(step.data).point, 2u);
      EXPECT_EQ(RecordOf<TableStepPayload>(step.data).elapsed, 50u);
      EXPECT_EQ(Status(1).pointsDone, 1u);
      EXPECT_EQ(Status(1).pointsWaiting, 4u);
    }
  }
  // The points' own times, exactly.
  EXPECT_EQ(Count(2), 3000);
  EXPECT_EQ(Count(33), 3000);
  EXPECT_EQ(Count(40), 6000);
  for (const int axis : axes) EXPECT_EQ(State(axis), 0) << "the table ran dry: the axes go idle";
  const TableStatusPayload status = Status(1);
  EXPECT_EQ(status.state, static_cast<std::int32_t>(motion::TableState::Drained));
  // The point of no time counts as done like the others.
  EXPECT_EQ(status.pointsDone, 5u);
  EXPECT_EQ(status.pointsWaiting, 0u);

  // Points that come later start from there.
  ASSERT_EQ(Send(1, {{200, {-1.0}}}), 0);
  network.Step(2);
  EXPECT_EQ(Count(2), -1000);
  EXPECT_EQ(Count(40), 6000);
}

TEST_F(PointTableTest, AHoldStopsTheClockAndTheAxesAndAnEndLetsThemGo) {
  const std::vector<int> axes = {2, 40};
  ASSERT_EQ(Begin(0, 1u << 2, 1u << 8), 0);
  std::vector<Point> points;
  // One point per cycle: after cycle n the axes stand at 0.1 * n and -0.2 * n.
  for (int n = 1; n <= 10; ++n) points.push_back({kCycleUnits, {0.1 * n, -0.2 * n}});
  ASSERT_EQ(Send(0, points), 0);
  network.Step(3);
  ExpectAt(axes, {0.3, -0.6}, "before the hold", 3);
  ASSERT_EQ(Hold(0, true), 0);
  network.Step(5);
  ExpectAt(axes, {0.3, -0.6}, "held", 8);
  EXPECT_EQ(State(2), motion::kStateConstantSpeed) << "held axes stay the table's";
  EXPECT_EQ(Status(0).state, static_cast<std::int32_t>(motion::TableState::Held));
  ASSERT_EQ(Hold(0, false), 0);
  // Two cycles lead from point 3 to point 5, so the five held cycles used up no table time. Had
  // the clock run on, the axes would be at the last point by now.
  network.Step(2);
  ExpectAt(axes, {0.5, -1.0}, "after the hold", 10);

  ASSERT_EQ(client.SendRecord(command::kTableEnd, 0, std::int32_t{0}).result, 0);
  // Five points were still to come when the table ended; the axes must not move on to them.
  network.Step(3);
  ExpectAt(axes, {0.5, -1.0}, "ended", 13);
  for (const int axis : axes) EXPECT_EQ(State(axis), 0);
  EXPECT_EQ(Status(0).state, static_cast<std::int32_t>(motion::TableState::Inactive));
  EXPECT_EQ(Send(0, points), result::kPointTableNotBegun);
}

TEST_F(PointTableTest, AFullTableTakesNoneOfABatch) {
  ASSERT_EQ(Begin(4, 1u << 2, 0), 0);
  // The hold keeps points from being used up while the table is being filled.
  ASSERT_EQ(Hold(4, true), 0);
  const std::vector<Point> ten(10, Point{kCycleUnits, {}});
  // This fills the table to the brim only while kCapacity is a multiple of ten; otherwise the
  // single point below would still find room.
  for (std::size_t n = 0; n < motion::PointTable::kCapacity / ten.size(); ++n) ASSERT_EQ(Send(4, ten), 0) << n;
  EXPECT_EQ(Send(4, {{kCycleUnits, {}}}), result::kPointTableFull);
  EXPECT_EQ(Status(4).pointsWaiting, motion::PointTable::kCapacity);
  ASSERT_EQ(Hold(4, false), 0);
  // One cycle uses up one point of kCycleUnits and frees one place. The count of kCapacity - 1
  // after the refused batch shows that not even its first point was kept.
  network.Step();
  EXPECT_EQ(Send(4, ten), result::kPointTableFull) << "room for one point only";
  EXPECT_EQ(Status(4).pointsWaiting, motion::PointTable::kCapacity - 1);
  EXPECT_EQ(Send(4, {{kCycleUnits, {}}}), 0);
  EXPECT_EQ(Status(4).pointsWaiting, motion::PointTable::kCapacity);
}

TEST_F(PointTableTest, RefusalsChangeNothing) {
  ASSERT_EQ(Begin(1, 1u << 2, 1u << 1), 0);
  const Bytes good = BatchOf(1, {{kCycleUnits, {1.0, 1.0}}});
  Bytes wrongLength = good;
  // Bytes 2 and 3 of the payload hold the item length, low byte first. The single item has 16
  // bytes of positions alone, so 5 cannot match.
  wrongLength[2] = 5;
  Bytes secondKind = good;
  // The batch header takes four bytes, so byte 4 is the first byte of the first item.
  secondKind[4] |= 1;
  Bytes oneItemMissing = good;
  // Byte 1 is the point count: two are claimed while the bytes hold one.
  oneItemMissing[1] = 2;
  Bytes notFinite = BatchOf(1, {{kCycleUnits, {1.0, std::nan("")}}});
  struct Case {
    const char* what;
    std::uint16_t code;
    Bytes payload;
    std::int32_t result;
  };
  // Table 1 holds axes 2 and 33 throughout, which the busy case relies on. In the masks, bit 18 of
  // the high word is axis 32 + 18 = 50, and 0x1FF selects axes 0 to 8, nine in all.
  const Case cases[] = {
      {"table 8", command::kTableBegin, BytesOf(TableBeginPayload{8, 1, 0}), result::kBadIndex},
      {"axis 50, not served", command::kTableBegin, BytesOf(TableBeginPayload{2, 1, 1u << 18}), result::kBadIndex},
      {"nine axes", command::kTableBegin, BytesOf(TableBeginPayload{2, 0x1FF, 0}), result::kBadPayload},
      {"no axis", command::kTableBegin, BytesOf(TableBeginPayload{2, 0, 0}), result::kBadPayload},
      {"an axis of table 1", command::kTableBegin, BytesOf(TableBeginPayload{2, 1u << 2, 0}), result::kAxisBusy},
      {"hold of a table not begun", command::kTableHold, BytesOf(TableHoldPayload{3, 1, {}}),
       result::kPointTableNotBegun},
      {"points for a table not begun", command::kTableBatch, BatchOf(3, {{kCycleUnits, {}}}),
       result::kPointTableNotBegun},
      {"item bytes not the payload's", command::kTableBatch, wrongLength, result::kBadPayload},
      {"an item of another kind", command::kTableBatch, secondKind, result::kBadPayload},
      {"an item missing", command::kTableBatch, oneItemMissing, result::kBadPayload},
      {"a position that is no number", command::kTableBatch, notFinite, result::kBadPayload},
      {"three positions for two axes", command::kTableBatch, BatchOf(1, {{kCycleUnits, {1.0, 1.0, 1.0}}}),
       result::kBadPayload},
      {"status of table -1", command::kTableStatus, BytesOf(TableStatusPayload{-1, 0, 0, 0}), result::kBadIndex},
      {"a short begin", command::kTableBegin, Bytes(8), result::kBadPayload},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client.Send(c.code, 0, c.payload).result, c.result) << c.what;
  }
  // Had a refused batch left a point behind, these cycles would play it and show in the state or
  // in axis 2's count.
  network.Step(3);
  EXPECT_EQ(Status(1).state, static_cast<std::int32_t>(motion::TableState::Ready));
  EXPECT_EQ(Status(1).pointsWaiting, 0u);
  EXPECT_EQ(Status(2).state, static_cast<std::int32_t>(motion::TableState::Inactive));
  EXPECT_EQ(Count(2), 0);
  EXPECT_EQ(Send(1, {{kCycleUnits, {1.0, 1.0}}}), 0) << "the table still takes good points";
}

TEST_F(PointTableTest, AnAxisAlarmEndsThePlaybackAndTheOthersHold) {
  ASSERT_EQ(Begin(6, 1u << 2, 1u << 1), 0);
  std::vector<Point> points;
  // Each cycle moves both axes by 0.01 units, which is 10 counts, for 50 cycles.
  for (int n = 1; n <= 50; ++n) points.push_back({kCycleUnits, {0.01 * n, 0.01 * n}});
  for (std::size_t first = 0; first < points.size(); first += 10) {
    ASSERT_EQ(Send(6, {points.begin() + static_cast<std::ptrdiff_t>(first),
                       points.begin() + static_cast<std::ptrdiff_t>(first + 10)}),
              0);
  }
  network.Step(5);
  ASSERT_TRUE(network.net.RaiseDriveAlarm(33, 0x7500));
  network.Step(3);
  EXPECT_EQ(Status(6).state, static_cast<std::int32_t>(motion::TableState::Failed));
  EXPECT_EQ(Status(6).pointsWaiting, 0u) << "the points left are dropped";
  EXPECT_EQ(State(2), 0);
  // The count is read rather than fixed because only the 50 counts of the first five cycles are
  // certain; what matters is that it no longer changes.
  const std::int32_t held = Count(2);
  EXPECT_GE(held, 50);
  network.Step(3);
  EXPECT_EQ(Count(2), held);
  EXPECT_EQ(Send(6, {{kCycleUnits, {1.0}}}), result::kPointTableFailed);
  // Axis 33 is left out because it has the alarm.
  ASSERT_EQ(Begin(6, 1u << 2, 0), 0) << "a new begin starts afresh";
  EXPECT_EQ(Status(6).state, static_cast<std::int32_t>(motion::TableState::Ready));

  // A stop of one of the table's axes ends the playback as well.
  ASSERT_EQ(Send(6, {{10 * kCycleUnits, {5.0}}}), 0);
  network.Step(2);
  ASSERT_EQ(client.SendRecord(command::kStop, 0, ByteAxisValuePayload{2, 0}).result, 0);
  network.Step(2);
  EXPECT_EQ(Status(6).state, static_cast<std::int32_t>(motion::TableState::Failed));
  EXPECT_EQ(State(2), 0);
}

}  // namespace
}  // namespace sim
