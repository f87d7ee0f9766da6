// Interpolated paths through the board's mailbox on a configured network in
// OP with eight four-axis drives (axes 0-31), stepped by the test: every
// cycle's command positions read from the status records are checked
// against the path's geometry, its speed and its time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "ConfigDownload.h"
#include "EcmAxisStatus.h"
#include "NetworkFixture.h"
#include "firmware/AxisCommands.h"
#include "firmware/BoardResults.h"
#include "firmware/InterpolationCommands.h"
#include "motion/AxisMotion.h"
#include "vxc/VxcFromNetwork.h"

namespace sim {
namespace {

using test::Bytes;
using test::BytesOf;
using test::RecordOf;
using test::Reply;

constexpr double kPeriod = 1e-3;  // the description's default cycle time
constexpr double kPi = std::numbers::pi;

// Eight slaves with four axes each give axes 0 to 31. The same description builds the board and
// the configuration downloaded to it, so the two agree.
BoardDescription EightDrives() {
  std::vector<SlaveDescription> slaves;
  for (std::uint32_t k = 0; k < 8; ++k) slaves.push_back(DefaultSlave(SlaveKind::ServoDrive, 4, k + 1));
  return test::WithSlaves(std::move(slaves));
}

// Appends the values directly behind the header with no padding in between, which is the layout
// the path commands are sent in: a map number or a longer header, then one double for each
// coordinate.
template <class Header>
Bytes WithDoubles(const Header& header, const std::vector<double>& values) {
  Bytes bytes = BytesOf(header);
  for (double value : values) {
    const Bytes more = BytesOf(value);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

// The fixture brings the network to the point where paths can run, and a test then sets units, a
// map and a speed, starts a path by command and steps it. Time moves only when a test steps the
// network, so the number of samples taken is the path's duration in cycles.
class Interpolation : public ::testing::Test {
 protected:
  // The order matters: the configuration is downloaded first, then the network goes to OP, then
  // the servos are switched on, and after some cycles the status records are read. Expectations
  // are used here because the ASSERT macros return from the function, which a constructor does not
  // allow.
  Interpolation() : network(EightDrives()), client(network.driver) {
    test::Download(client, network.board.Hardware(), DescribeVxc(EightDrives().networks[0]));
    EXPECT_TRUE(network.net.RequestAlState(al::kOp));
    network.Step();
    network.net.Serve([](NetworkModel model) {
      for (int axis = 0; axis < 32; ++axis) {
        motion::Refusal refusal = motion::Refusal::None;
        // Checked before the next line uses the pointer; the assertion leaves the lambda if an
        // axis has no motion object.
        ASSERT_TRUE(model.axes.Motion(axis)) << axis;
        EXPECT_TRUE(model.axes.Motion(axis)->SetServo(true, &refusal)) << axis;
      }
    });
    network.Step(10);
    for (int axis = 0; axis < 32; ++axis) {
      // The record offsets are looked up once and kept, as Record() needs them for every axis in
      // every sampled cycle.
      offsets.push_back(*network.net.Inspect([axis](NetworkView view) { return view.axes.RecordOffset(axis); }));
      EXPECT_EQ(Record(axis).Flg & vexo::AxisSts::kFlgServoOn, vexo::AxisSts::kFlgServoOn) << axis;
    }
  }

  TEcmAxisStatus Record(int axis) {
    // Type-0 records are 24 bytes; the bytes behind read as the optional fields.
    return RecordOf<TEcmAxisStatus>(network.InputImage(offsets[static_cast<std::size_t>(axis)], sizeof(TEcmAxisStatus)));
  }
  // Distance and speed get the same unit. A speed of 20 and a distance of 20 then refer to the
  // same user unit, which the duration formulas in the tests depend on.
  void Units(int axis, double unit) {
    ASSERT_EQ(client.SendRecord(command::kSetUnitDistance, 0, AxisUnitPayload{axis, unit}).result, 0);
    ASSERT_EQ(client.SendRecord(command::kSetUnitSpeed, 0, AxisUnitPayload{axis, unit}).result, 0);
  }
  // The header carries the axis count and is followed by one byte for each axis. The result is
  // returned instead of asserted because the refusal test needs the failing ones.
  std::int32_t Map(int map, const std::vector<std::uint8_t>& axes) {
    Bytes bytes = BytesOf(MapAxesHeader{map, static_cast<std::int32_t>(axes.size())});
    bytes.insert(bytes.end(), axes.begin(), axes.end());
    return client.Send(command::kMapAxes, 0, bytes).result;
  }
  // The two zeros before the work speed are the start and end speeds, so paths begin and end at
  // rest unless a test sends its own record.
  void Speed(int map, float work, float acc, float dec, std::uint16_t kind = motion::kSpeedKindVector,
             std::uint16_t mode = 0) {
    ASSERT_EQ(client.SendRecord(command::kSetMapSpeed, 0, MapSpeedPayload{map, kind, mode, 0, 0, work, acc, dec}).result, 0);
  }

  // One cycle's command counts and speeds of the axes.
  struct Sample {
    // These three lists are indexed by position in the axis list given to Take(), not by axis
    // number.
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> speeds;
    std::vector<std::int16_t> states;
  };
  Sample Take(const std::vector<int>& axes) {
    Sample sample;
    for (int axis : axes) {
      const TEcmAxisStatus record = Record(axis);
      sample.counts.push_back(record.CmdCnt);
      sample.speeds.push_back(record.CmdSpd);
      sample.states.push_back(record.Mst);
    }
    return sample;
  }
  // Steps until every axis reads idle (or an error); the samples of every
  // cycle on the way, the last one idle.
  std::vector<Sample> Run(const std::vector<int>& axes, int limit = 60000) {
    std::vector<Sample> samples;
    for (int n = 0; n < limit; ++n) {
      // The step comes before the sample, so the size of the result equals the number of cycles
      // run. Multiplied by kPeriod it is the path's time, and the tests use it that way.
      network.Step();
      samples.push_back(Take(axes));
      const auto& states = samples.back().states;
      // Zero is idle and negative states are errors, so an axis that faults also ends the wait; a
      // test that cares must look at the last states.
      if (std::all_of(states.begin(), states.end(), [](std::int16_t state) { return state <= 0; })) return samples;
    }
    ADD_FAILURE() << "the path never ended";
    return samples;
  }

  test::SteppedNetwork network;
  test::CommandClient client;
  std::vector<std::uint32_t> offsets;
};

// Axis order, units, directions and distances all differ, so a mix-up between map position and
// axis number would move some axis off the line. Progress is taken from one axis in each cycle and
// the other 31 are checked against it.
TEST_F(Interpolation, ALineInThirtyTwoAxesStaysOnItsLineWithinItsSpeedAndEndsInOneCycle) {
  std::vector<std::uint8_t> mapAxes;
  std::vector<int> axes;
  std::vector<double> distances;
  std::vector<double> units;
  for (int axis = 0; axis < 32; ++axis) {
    // The units run through 100, 137, 174, 211 and 248 counts.
    const double unit = 100.0 + 37.0 * (axis % 5);
    Units(axis, unit);
    units.push_back(static_cast<float>(unit));
    mapAxes.push_back(static_cast<std::uint8_t>(31 - axis));  // the map's order is its own
    axes.push_back(31 - axis);
    // Belongs to the map position, not to the axis of the same number. Position 1 is axis 30 and
    // travels -0.75 of its units; with 100 counts in a unit that is -75 counts.
    distances.push_back((axis % 2 == 0 ? 1.0 : -1.0) * (0.5 + 0.25 * (axis % 7)));
  }
  ASSERT_EQ(Map(3, mapAxes), 0);
  // 4 units/s along the path, 20 units/s^2 up and 10 down.
  Speed(3, 4.0f, 20.0f, 10.0f);
  std::vector<double> start(32);
  for (int i = 0; i < 32; ++i) start[static_cast<std::size_t>(i)] = Record(axes[static_cast<std::size_t>(i)]).CmdCnt;

  ASSERT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{3}, distances)).result, 0);
  const std::vector<Sample> samples = Run(axes);

  // The path's length is the root of the summed squares in user units, whatever the counts per
  // unit. Here it is about 7.357, which gives 0.6 s for the ramps and about 1.539 s at full speed,
  // 2.139 s in all.
  double length = 0.0;
  for (double d : distances) length += d * d;
  length = std::sqrt(length);
  // Up to 4 in 0.2 s (0.4 units), down in 0.4 s (0.8 units), the rest at 4.
  const double seconds = 0.2 + 0.4 + (length - 1.2) / 4.0;
  EXPECT_NEAR(static_cast<double>(samples.size()) * kPeriod, seconds, kPeriod);

  // The end point is rounded to whole counts but the travel is not. Position 0 is axis 31 with 137
  // counts per unit and a distance of 0.5: it travels 68.5 counts and its target is 69 above the
  // start.
  std::vector<double> target(32), travel(32);
  for (std::size_t i = 0; i < 32; ++i) {
    const double unit = units[31 - i];  // map axis i is axis 31 - i
    travel[i] = distances[i] * unit;
    target[i] = start[i] + std::round(distances[i] * unit);
  }
  // The axis with the longest travel in counts gives the finest measure of progress, as a rounding
  // of one count is the smallest share of its way.
  const std::size_t master = static_cast<std::size_t>(
      std::max_element(travel.begin(), travel.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
      travel.begin());
  // Leaves out the last sample, in which the axes are already idle; that one is checked separately
  // below.
  for (std::size_t n = 0; n + 1 < samples.size(); ++n) {
    const Sample& sample = samples[n];
    ASSERT_TRUE(std::all_of(sample.states.begin(), sample.states.end(), [](std::int16_t s) { return s > 0; }))
        << "every axis moves until the last cycle, cycle " << n;
    // Progress along the path, from 0 at the start to 1 at the end. Each other axis must be within
    // one count of the same share of its own travel.
    const double along = (sample.counts[master] - start[master]) / travel[master];
    double speed = 0.0;
    for (std::size_t i = 0; i < 32; ++i) {
      EXPECT_NEAR(sample.counts[i], start[i] + along * travel[i], 1.0) << "axis " << i << " cycle " << n;
      // Dividing by the axis's unit turns counts per second back into user units. The root of the
      // summed squares is then the speed along the path, which may not exceed 4.
      const double user = sample.speeds[i] / units[31 - i];
      speed += user * user;
    }
    EXPECT_LE(std::sqrt(speed), 4.0 * (1.0 + 1e-6) + 1e-3) << "cycle " << n;
  }
  for (std::size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(samples.back().counts[i], target[i]) << i;
    EXPECT_EQ(samples.back().states[i], 0) << i;
  }
}

// A two-axis map (axes 0, 1, unit 1000 counts per unit) standing at (0, 0)
// or, for the arcs, at (5, 0).
class PlanePaths : public Interpolation {
 protected:
  // Map 0 is the plane and map 1 adds axis 2 for the helix. At 20 units/s and 400 units/s^2 each
  // ramp takes 0.05 s over 0.5 units, so a path of length L that reaches full speed takes L / 20 +
  // 0.05 s.
  void SetUp() override {
    for (int axis = 0; axis < 3; ++axis) Units(axis, 1000.0);
    ASSERT_EQ(Map(0, {0, 1}), 0);
    ASSERT_EQ(Map(1, {0, 1, 2}), 0);
    Speed(0, 20.0f, 400.0f, 400.0f);
    Speed(1, 20.0f, 400.0f, 400.0f);
  }
  // Runs the line to its end, so the axes stand still when it returns. The next path needs that,
  // because a map with a moving axis refuses a new one.
  void MoveTo(double x, double y) {
    ASSERT_EQ(client.Send(command::kLineAbsolute, 0, WithDoubles(std::int32_t{0}, {x, y})).result, 0);
    Run({0, 1});
  }
};

TEST_F(PlanePaths, ArcsLieOnTheirCircleAndEndOnTheirEndPoint) {
  struct Case {
    const char* name;
    std::uint16_t code;
    Bytes payload;
    double endX, endY;  // units
    double sweep;       // radians turned, signed
  };
  // The coordinate of a point at 45 degrees on a circle of radius 5, about 3.536.
  const double r2 = 5.0 / std::sqrt(2.0);
  // All six arcs start at (5, 0) and turn about (0, 0), given in different ways. The two end point
  // rows reach the same point at 225 degrees: the positive way turns 1.25 pi, the negative way
  // 0.75 pi. In the last row the 45 degrees decide where the arc ends, and the third point only
  // fixes the circle and the direction.
  const std::vector<Case> cases = {
      {"by angle, absolute centre", command::kArcAngleAbsolute, BytesOf(ArcAnglePayload{0, 0.0, 0.0, 90.0f}), 0, 5, kPi / 2},
      {"by angle, relative centre", command::kArcAngleRelative, BytesOf(ArcAnglePayload{0, -5.0, 0.0, -270.0f}), 0, 5,
       -1.5 * kPi},
      {"by end point, positive", command::kArcEndAbsolute, BytesOf(ArcEndPayload{0, 0, 0, -r2, -r2, 0}), -r2, -r2,
       1.25 * kPi},
      {"by end point, negative", command::kArcEndRelative, BytesOf(ArcEndPayload{0, -5, 0, -5 - r2, -r2, 1}), -r2, -r2,
       -0.75 * kPi},
      {"through three points", command::kArc3PAbsolute, BytesOf(Arc3PPayload{0, 0.0, -5.0, -5.0, 0.0, 0.0f}), -5, 0,
       -kPi},
      {"through three points, by angle", command::kArc3PRelative, BytesOf(Arc3PPayload{0, -5, 5, -10, 0, 45.0f}), r2,
       r2, kPi / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from the same place, which the relative rows need and which the starting
    // angle of 0 below assumes.
    MoveTo(5, 0);
    ASSERT_EQ(client.Send(c.code, 0, c.payload).result, 0);
    const std::vector<Sample> samples = Run({0, 1});
    double turned = 0.0;
    double previous = 0.0;
    for (const Sample& sample : samples) {
      const double x = sample.counts[0] / 1000.0, y = sample.counts[1] / 1000.0;
      EXPECT_NEAR(std::hypot(x, y), 5.0, 1.5e-3) << "on the circle about (0, 0)";
      const double angle = std::atan2(y, x);
      // The remainder brings each change of angle into the range from -pi to pi. Where atan2 jumps
      // from pi to -pi the step still counts as the small turn it is, so the sum can pass half a
      // turn and keeps its sign.
      turned += std::remainder(angle - previous, 2 * kPi);
      previous = angle;
    }
    EXPECT_NEAR(turned, c.sweep, 1e-3);
    // The end point must be exact to the count, with none of the tolerance allowed on the way. The
    // quarter turn also shows the expected time: 7.854 units at 20 plus 0.05 s is about 0.443 s.
    EXPECT_EQ(samples.back().counts[0], std::lround(c.endX * 1000));
    EXPECT_EQ(samples.back().counts[1], std::lround(c.endY * 1000));
    // Arc length over the work speed, plus the ramps' extra time.
    EXPECT_NEAR(static_cast<double>(samples.size()) * kPeriod, 5.0 * std::fabs(c.sweep) / 20.0 + 20.0 / 400.0, 2 * kPeriod);
  }
}

// The angle turned is summed from the plane axes as for the arcs, and the third axis is compared
// with it in every cycle. After one of the two turns it has to stand at 1.5 of its 3 units.
TEST_F(PlanePaths, AHelixTurnsWhileItsThirdAxisRisesInProportion) {
  MoveTo(5, 0);
  // Centre 5 back in x, two full turns, axis 2 rises 3 units.
  ASSERT_EQ(client.Send(command::kHelical, 0, WithDoubles(HelicalHeader{1, 720.0f}, {-5.0, 0.0, 3.0})).result, 0);
  const std::vector<Sample> samples = Run({0, 1, 2});
  double turned = 0.0;
  double previous = 0.0;
  for (const Sample& sample : samples) {
    const double x = sample.counts[0] / 1000.0, y = sample.counts[1] / 1000.0;
    EXPECT_NEAR(std::hypot(x, y), 5.0, 1.5e-3);
    const double angle = std::atan2(y, x);
    turned += std::remainder(angle - previous, 2 * kPi);
    previous = angle;
    EXPECT_NEAR(sample.counts[2] / 1000.0, 3.0 * turned / (4 * kPi), 2e-3) << "rise follows the angle";
  }
  EXPECT_NEAR(turned, 4 * kPi, 1e-3);
  // Two full turns bring the plane axes back to where they started, so the net change is axis 2's
  // rise alone.
  EXPECT_EQ(samples.back().counts, (std::vector<std::int32_t>{5000, 0, 3000}));
}

// Follows the life of a spline object: add, give the points, build, start. The add command answers
// the handle that all later commands must name, and starting before the build is refused.
TEST_F(PlanePaths, ASplinePassesThroughItsReferencePoints) {
  const Reply added = client.SendRecord(command::kSplineAdd, 0, AddObjectPayload{0, 0, 0, {}, 0});
  ASSERT_EQ(added.result, 0);
  const std::int32_t handle = RecordOf<AddObjectPayload>(added.data).handle;
  EXPECT_EQ(handle, 1);
  const std::vector<std::pair<double, double>> points = {{2, 1}, {4, -1}, {6, 2}, {3, 3}};
  for (std::size_t k = 0; k < points.size(); ++k) {
    // Sent one point at a time, with the point's index and its two coordinates, in rising order.
    const SplinePointsHeader header{0, handle, static_cast<std::int32_t>(k), 2};
    ASSERT_EQ(client.Send(command::kSplinePoints, 0, WithDoubles(header, {points[k].first, points[k].second})).result, 0);
  }
  EXPECT_EQ(client.SendRecord(command::kSplineStart, 0, PathStartPayload{0, handle, 0, {}}).result, result::kBadPayload)
      << "not built";
  ASSERT_EQ(client.SendRecord(command::kSplineBuild, 0, ObjectPayload{0, handle}).result, 0);
  // Asks for point 2, coordinate 1, both counted from 0. Point 2 is (6, 2), so the answer is 2.
  const Reply position = client.SendRecord(command::kSplineTriggerPosition, 0, TriggerPositionPayload{0, handle, 2, 1, 0});
  EXPECT_EQ(double{RecordOf<TriggerPositionPayload>(position.data).position}, 2.0) << "point 2's second coordinate";

  ASSERT_EQ(client.SendRecord(command::kSplineStart, 0, PathStartPayload{0, handle, 0, {}}).result, 0);
  const std::vector<Sample> samples = Run({0, 1});
  // Each point is met within half a cycle's travel (20 units/s) and a count.
  for (const auto& [x, y] : points) {
    // The smallest distance over all samples. A sample need not fall on the point itself: at 20
    // units/s a cycle covers 0.02 units, so the nearest lies within 0.01 plus a rounding of
    // 0.0015.
    double nearest = 1e9;
    for (const Sample& sample : samples) {
      nearest = std::min(nearest, std::hypot(sample.counts[0] / 1000.0 - x, sample.counts[1] / 1000.0 - y));
    }
    EXPECT_LE(nearest, 20.0 * kPeriod / 2 + 1.5e-3) << x << ", " << y;
  }
  EXPECT_EQ(samples.back().counts, (std::vector<std::int32_t>{3000, 3000}));
}

// One built spline is run several times with a different trigger setting. Points 1 and 2 are
// equal, so the piece between them has no length, and a trigger on point 2 must still switch its
// output.
TEST_F(PlanePaths, ASplinesTriggerOutputSwitchesOnAtTheReferencePointItNames) {
  const Reply added = client.SendRecord(command::kSplineAdd, 0, AddObjectPayload{0, 0, 0, {}, 0});
  ASSERT_EQ(added.result, 0);
  const std::int32_t handle = RecordOf<AddObjectPayload>(added.data).handle;
  const std::vector<std::pair<double, double>> points = {{2, 1}, {4, -1}, {4, -1}, {6, 2}, {3, 3}};
  for (std::size_t k = 0; k < points.size(); ++k) {
    const SplinePointsHeader header{0, handle, static_cast<std::int32_t>(k), 2};
    ASSERT_EQ(client.Send(command::kSplinePoints, 0, WithDoubles(header, {points[k].first, points[k].second})).result, 0);
  }
  ASSERT_EQ(client.SendRecord(command::kSplineBuild, 0, ObjectPayload{0, handle}).result, 0);
  EXPECT_EQ(client.SendRecord(command::kSplineTriggerSetup, 0, TriggerSetupPayload{0, handle, kSubOpSet, 9, 1, 0}).result,
            result::kBadPayload)
      << "the board has outputs 1 to 8";

  struct Case {
    const char* what;
    std::uint16_t output;  // 1-8, 0 none
    std::uint16_t point;
    bool switches;
  };
  // The rows that switch use a different output each. An output left on by an earlier row
  // therefore cannot upset the check that the row's own output starts off.
  const Case cases[] = {
      {"output 3 at point 1", 3, 1, true},
      {"output 5 at point 2, equal to point 1", 5, 2, true},
      {"output 8 at the last point", 8, 4, true},
      {"output 1 at a point the object lacks", 1, 7, false},
      {"no output", 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveTo(0, 0);
    ASSERT_EQ(client.SendRecord(command::kSplineTriggerSetup, 0, TriggerSetupPayload{0, handle, kSubOpSet, c.output, c.point, 0})
                  .result, 0);
    // Taken anew for each row, so the later comparisons look only at what this run changed.
    const std::uint8_t before = network.net.OnboardOutputs();
    // Output 3 becomes the mask 0x04. With no output the mask is 0, so the test inside the loop
    // can never record a switch.
    const std::uint8_t bit = c.output == 0 ? 0 : static_cast<std::uint8_t>(1u << (c.output - 1));
    ASSERT_EQ(before & bit, 0);
    ASSERT_EQ(client.SendRecord(command::kSplineStart, 0, PathStartPayload{0, handle, 0, {}}).result, 0);
    std::optional<std::pair<double, double>> switchedAt;
    // Steps by hand instead of calling Run, because the outputs have to be read in the same cycle
    // as the positions. Only the first cycle in which the output is seen on is kept.
    for (int n = 0; n < 60000; ++n) {
      network.Step();
      const Sample sample = Take({0, 1});
      if (!switchedAt && (network.net.OnboardOutputs() & bit) != 0) {
        switchedAt = std::pair(sample.counts[0] / 1000.0, sample.counts[1] / 1000.0);
      }
      if (sample.states[0] <= 0 && sample.states[1] <= 0) break;
    }
    if (!c.switches) {
      EXPECT_FALSE(switchedAt);
      EXPECT_EQ(network.net.OnboardOutputs(), before) << "no output changes";
      // Skips the lookup below, which matters for the row naming point 7: the list has five
      // points.
      continue;
    }
    ASSERT_TRUE(switchedAt) << "the output never switched on";
    const auto [x, y] = points[c.point];
    // In the cycle the path reaches the point: within a cycle's travel of it.
    EXPECT_LE(std::hypot(switchedAt->first - x, switchedAt->second - y), 20.0 * kPeriod + 1.5e-3)
        << switchedAt->first << ", " << switchedAt->second;
    EXPECT_EQ(network.net.OnboardOutputs() & ~bit, before) << "only its own output";
  }
}

// Both axes run a 3-4-5 line, and a stop must bring them down together on that line. The third row
// stops only axis 1 and expects the same ending for the whole map; the last part replaces the stop
// by a drive alarm.
TEST_F(PlanePaths, StopsSlowDownOrHoldAndOneAxisStoppingOrFaultingEndsTheWholeMap) {
  struct Case {
    const char* name;
    std::uint16_t code;
    Bytes payload;
    int slowCycles;  // at least this many cycles after the stop
  };
  // 20 units/s at 400 units/s^2: 50 cycles to stand still.
  const std::vector<Case> cases = {
      {"map stop, slowing down", command::kMapStop, BytesOf(MapStopPayload{0, motion::kStopSlowDown, {}}), 45},
      {"map stop, at once", command::kMapStop, BytesOf(MapStopPayload{0, motion::kStopAtOnce, {}}), 0},
      {"stop of one axis", command::kStop, BytesOf(ByteAxisValuePayload{1, motion::kStopSlowDown}), 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveTo(0, 0);
    ASSERT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{0}, {30.0, 40.0})).result, 0);
    // Far enough to be past the ramp: 0.5 units in the first 50 cycles and 3 in the next 150, of
    // 50 in all. Slowing down therefore starts from the full 20 units/s.
    network.Step(200);
    const Sample before = Take({0, 1});
    ASSERT_EQ(before.states, (std::vector<std::int16_t>{2, 2}));
    ASSERT_EQ(client.Send(c.code, 0, c.payload).result, 0);
    const std::vector<Sample> samples = Run({0, 1});
    EXPECT_GE(static_cast<int>(samples.size()), c.slowCycles);
    // The window is ten cycles wide. It holds the 50 cycles of a ramp from full speed for the
    // slowing rows, and permits at most 10 for the stop at once.
    EXPECT_LE(static_cast<int>(samples.size()), c.slowCycles + 10);
    // Stopped on the line, short of its end.
    const Sample& last = samples.back();
    // On the line the counts are in the ratio 3 to 4. Half a count of rounding on each axis can
    // shift the two products apart by 2 + 1.5 = 3.5, which the tolerance of 4 covers.
    EXPECT_NEAR(last.counts[0] * 4.0, last.counts[1] * 3.0, 4.0);
    EXPECT_LT(last.counts[1], 40000);
    EXPECT_EQ(last.states, (std::vector<std::int16_t>{0, 0}));
  }

  // A drive alarm on one axis: the other holds where it is in the same cycle.
  MoveTo(0, 0);
  ASSERT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{0}, {30.0, 40.0})).result, 0);
  network.Step(100);
  ASSERT_TRUE(network.net.RaiseDriveAlarm(0, 0x7500));
  // The alarm needs cycles to act and to show in the status records, so the state is read after
  // two steps.
  network.Step(2);
  const Sample held = Take({0, 1});
  EXPECT_EQ(held.states[0], motion::kStateDriveAlarm);
  EXPECT_EQ(held.states[1], 0);
  network.Step(5);
  // Axis 1 had no fault of its own. Five further cycles must leave its position as it was, so it
  // is really held and not still slowing down.
  EXPECT_EQ(Take({0, 1}).counts[1], held.counts[1]);
}

// The passing point can be replaced while the path has yet to reach it. Otherwise the command
// still answers result 0 but reports in its record that the new point was ignored, so a caller has
// to read that field.
TEST_F(PlanePaths, AMoveViaAPointTakesANewPointBeforeItButNotAfter) {
  MoveTo(0, 0);
  // Returns the ignored field, 1 when the new point was not taken and 0 when it was.
  const auto override = [&](double x, double y) {
    const Reply reply = client.SendRecord(command::kOverrideVia, 0, OverrideViaPayload{0, x, y, 0.0, 0, {}});
    EXPECT_EQ(reply.result, 0);
    return RecordOf<OverrideViaPayload>(reply.data).ignored;
  };
  EXPECT_EQ(override(1, 1), 1) << "no such move runs";
  ASSERT_EQ(client.SendRecord(command::kMoveVia, 0, MoveViaPayload{0, 4, 0, 4, 4, 0, 0, 0, 0, {}}).result, 0);
  // After 20 cycles at 400 units/s^2 the path has covered about 0.08 units, well short of the
  // passing point at (4, 0).
  network.Step(20);
  EXPECT_EQ(override(2, 2), 0) << "before the passing point";
  std::vector<Sample> samples = Run({0, 1});
  double nearest = 1e9;
  for (const Sample& sample : samples) {
    nearest = std::min(nearest, std::hypot(sample.counts[0] / 1000.0 - 2, sample.counts[1] / 1000.0 - 2));
    // The taken point (2, 2) lies on the diagonal, and so does the end (4, 4). The path comes from
    // below it, so x may fall short of y by no more than a count of rounding.
    EXPECT_GT(sample.counts[0] - sample.counts[1], -2) << "never left of the lines through (2, 2)";
  }
  EXPECT_LE(nearest, 20.0 * kPeriod / 2 + 1.5e-3) << "passes the new point";
  EXPECT_EQ(samples.back().counts, (std::vector<std::int32_t>{4000, 4000}));

  // Relative, past its point: ignored, the path keeps its own.
  ASSERT_EQ(client.SendRecord(command::kMoveVia, 0, MoveViaPayload{0, 0.5, 0, 0.5, -6, 0, 0, 1, 0, {}}).result, 0);
  // The passing point is half a unit away and long behind after 300 cycles. The whole way is 6.5
  // units and needs at least 325 cycles at 20 units/s, so the move is still running and the
  // refusal is not for want of one.
  network.Step(300);
  EXPECT_EQ(override(9, 9), 1);
  samples = Run({0, 1});
  // The end point counts from the start at (4, 4): 0.5 across and 6 down.
  EXPECT_EQ(samples.back().counts, (std::vector<std::int32_t>{4500, -2000}));
}

// Points are added in sequence and the build answers the length and the time before anything
// moves. The run is then measured against that same time.
TEST_F(PlanePaths, AMultiPointLineRoundsItsCornersAndItsBuildAnswersLengthAndTime) {
  MoveTo(0, 0);
  const Reply added = client.SendRecord(command::kPolylineAdd, 0, AddObjectPayload{0, 0, 0, {}, 0});
  const std::int32_t handle = RecordOf<AddObjectPayload>(added.data).handle;
  // Out 4, up 4 with the corner rounded at radius 1, out 4 more.
  ASSERT_EQ(client.SendRecord(command::kPolylinePoint, 0, PolylinePointPayload{0, handle, 0, 0, 0, 0, 0, {}}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kPolylinePoint, 0, PolylinePointPayload{0, handle, 1, 4, 0, 1.0, 1, {}}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kPolylinePoint, 0, PolylinePointPayload{0, handle, 2, 4, 4, 0, 0, {}}).result, 0);
  EXPECT_EQ(client.SendRecord(command::kPolylinePoint, 0, PolylinePointPayload{0, handle, 4, 9, 9, 0, 0, {}}).result,
            result::kBadPayload) << "points follow one another";
  EXPECT_EQ(client.SendRecord(command::kPolylinePoint, 0, PolylinePointPayload{0, handle, 3, 9, 9, 0, 3, {}}).result,
            result::kBadPayload) << "no corner mode 3";
  const Reply built = client.SendRecord(command::kPolylineBuild, 0, PolylineBuildPayload{0, handle, 0, 0});
  ASSERT_EQ(built.result, 0);
  // The corner at (4, 0) has radius 1, so each leg of 4 loses 1 and a quarter circle of pi / 2
  // joins them: about 7.571 units. At 20 units/s with 0.05 s for the ramps this takes about 0.429
  // s.
  const double length = 3 + kPi / 2 + 3;
  EXPECT_NEAR(RecordOf<PolylineBuildPayload>(built.data).length, length, 1e-9);
  EXPECT_NEAR(RecordOf<PolylineBuildPayload>(built.data).seconds, length / 20.0 + 20.0 / 400.0, 1e-9);

  ASSERT_EQ(client.SendRecord(command::kPolylineStart, 0, PathStartPayload{0, handle, 0, {}}).result, 0);
  const std::vector<Sample> samples = Run({0, 1});
  for (const Sample& sample : samples) {
    const double x = sample.counts[0] / 1000.0, y = sample.counts[1] / 1000.0;
    // The rounding's centre is (3, 1), and this square holds the part of the path between the two
    // points where the arc meets the legs.
    if (x > 3.0 && y < 1.0) {
      EXPECT_NEAR(std::hypot(x - 3, y - 1), 1.0, 1.5e-3) << "on the rounding";
    }
  }
  EXPECT_NEAR(static_cast<double>(samples.size()) * kPeriod, length / 20.0 + 20.0 / 400.0, kPeriod);
  EXPECT_EQ(samples.back().counts, (std::vector<std::int32_t>{4000, 4000}));
}

TEST_F(PlanePaths, TheSpeedKindsAndTheSpeedOverrideSetThePathSpeed) {
  MoveTo(0, 0);
  // Each time below is the length over the path's speed plus the ramps'
  // speed over rate. Master kind: axis 1 travels the most (4 of the 3-4-5
  // line) and runs at 8: the path at 10.
  Speed(0, 8.0f, 1e6f, 1e6f, motion::kSpeedKindMaster);
  ASSERT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{0}, {3.0, 4.0})).result, 0);
  // The 5 units at 10 take 0.5 s. The ramps are made very steep so that they add almost nothing,
  // here 8 / 1e6 s, and the time shows the path's speed directly.
  EXPECT_NEAR(static_cast<double>(Run({0, 1}).size()) * kPeriod, 0.5 + 8e-6, kPeriod);
  // A weight of 10 on axis 0 makes it the master: 3 units at 8.
  MasterWeightsPayload weights{0, kSubOpSet, {10.0, 1.0}};
  // The weights multiply the travels before the largest is chosen: 3 x 10 for axis 0 against 4 x 1
  // for axis 1.
  ASSERT_EQ(client.SendRecord(command::kMasterWeights, 0, weights).result, 0);
  ASSERT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{0}, {3.0, 4.0})).result, 0);
  EXPECT_NEAR(static_cast<double>(Run({0, 1}).size()) * kPeriod, 3.0 / 8.0 + 8e-6, kPeriod);
  // Ratio kind: half of the master axis 0's own pattern (40 at 1e6).
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{0, 0, 0, 0, 40, 1e6, 1e6}).result, 0);
  Speed(0, 0.5f, 0, 0, motion::kSpeedKindMasterRatio);
  // The weights set above still apply, so axis 0 is the master although axis 1 travels further.
  // Half of its 40 is 20 units/s, and its 6 units take 0.3 s.
  ASSERT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{0}, {-6.0, -8.0})).result, 0);
  EXPECT_NEAR(static_cast<double>(Run({0, 1}).size()) * kPeriod, 6.0 / 20.0 + 4e-5, kPeriod);

  // The override takes the new pattern mid-path.
  Speed(0, 5.0f, 1e6f, 1e6f);
  ASSERT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{0}, {0.0, 10.0})).result, 0);
  network.Step(400);  // 2 units at 5
  Speed(0, 10.0f, 1e6f, 1e6f);
  ASSERT_EQ(client.SendRecord(command::kMapOverrideSpeed, 0, std::int32_t{0}).result, 0);
  // After 2 of the 10 units the new speed applies to the remaining 8, which take 0.8 s at 10.
  // Without the override they would take 1.6 s at the old speed.
  EXPECT_NEAR(static_cast<double>(Run({0, 1}).size()) * kPeriod, 0.8, 2 * kPeriod);
}

// The refusals come in three groups: maps that cannot be formed, paths whose geometry has no
// answer, and commands that meet a moving axis. Map 2 is refused each time it is set, so the line
// on it afterwards finds no axes.
TEST_F(PlanePaths, MapsAndPathsAreRefusedWhereTheyCannotRun) {
  EXPECT_EQ(Map(2, {4}), result::kBadPayload) << "one axis";
  EXPECT_EQ(Map(2, std::vector<std::uint8_t>(33, 0)), result::kBadPayload);
  EXPECT_EQ(Map(2, {4, 4}), result::kBadPayload) << "an axis twice";
  EXPECT_EQ(Map(2, {4, 40}), result::kBadIndex) << "not configured";
  EXPECT_EQ(Map(32, {4, 5}), result::kBadIndex);
  EXPECT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{2}, {})).result, result::kBadIndex)
      << "no axes";
  EXPECT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{0}, {1.0})).result, result::kBadPayload)
      << "one value for two axes";
  // The axes stand at (0, 0) and have not moved yet, so a centre there leaves a radius of 0. The
  // same start puts the three points of the next case on the diagonal and gives the last one a
  // radius of 1 with an end point 2 away.
  EXPECT_EQ(client.SendRecord(command::kArcAngleAbsolute, 0, ArcAnglePayload{0, 0, 0, 90}).result, result::kBadPayload)
      << "starting on the centre";
  EXPECT_EQ(client.SendRecord(command::kArc3PAbsolute, 0, Arc3PPayload{0, 1, 1, 2, 2, 0}).result, result::kBadPayload)
      << "three points on a line";
  EXPECT_EQ(client.SendRecord(command::kArcEndAbsolute, 0, ArcEndPayload{0, 1, 0, 1, 2, 0}).result, result::kBadPayload)
      << "end point off the circle";

  // No cycle is stepped between this line and Run below, so the move is still under way for each
  // of the commands in between.
  ASSERT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{0}, {1.0, 1.0})).result, 0);
  EXPECT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{1}, {1.0, 1.0, 1.0})).result,
            result::kAxisBusy) << "a shared axis moves";
  EXPECT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{1, 1.0}).result, result::kAxisBusy);
  // A map keeps its axes while it moves; setting it to two idle axes is refused just as releasing
  // it is.
  EXPECT_EQ(Map(0, {2, 3}), result::kAxisBusy);
  EXPECT_EQ(client.SendRecord(command::kUnmapAxes, 0, std::int32_t{0}).result, result::kAxisBusy);
  Run({0, 1});
  EXPECT_EQ(client.SendRecord(command::kUnmapAxes, 0, std::int32_t{0}).result, 0);
  // The line that was accepted above is now refused with the index error, because map 0 no longer
  // has axes.
  EXPECT_EQ(client.Send(command::kLineRelative, 0, WithDoubles(std::int32_t{0}, {1.0, 1.0})).result, result::kBadIndex);

  // Settings answered back.
  ASSERT_EQ(client.SendRecord(command::kSetMapSpeed, 0, MapSpeedPayload{5, 2, 1, 1, 2, 3, 4, 5}).result, 0);
  EXPECT_EQ(client.SendRecord(command::kSetMapSpeed, 0, MapSpeedPayload{5, 3, 0, 0, 0, 1, 1, 1}).result,
            result::kBadPayload);
  EXPECT_EQ(client.SendRecord(command::kSetMapSpeed, 0, MapSpeedPayload{5, 1, 0, 0, 0, 0, 1, 1}).result,
            result::kBadPayload) << "a working speed of 0 runs no path";
  // Read back after two refused settings on the same map, so it also shows that a refusal leaves
  // the stored values as they were. The zeros sent along are replaced in the answer.
  const auto speed = RecordOf<MapSpeedPayload>(client.SendRecord(command::kGetMapSpeed, 0, MapSpeedPayload{5, 0, 0, 0, 0, 0, 0, 0}).data);
  EXPECT_EQ(std::vector<float>({speed.startSpeed, speed.endSpeed, speed.workSpeed, speed.acceleration, speed.deceleration}),
            std::vector<float>({1, 2, 3, 4, 5}));
  EXPECT_EQ(speed.kind, 2);
  EXPECT_EQ(speed.mode, 1);
  ASSERT_EQ(client.SendRecord(command::kSetMapJerkRatio, 0, MapFloatPayload{5, 0.25f}).result, 0);
  EXPECT_EQ(client.SendRecord(command::kSetMapJerkRatio, 0, MapFloatPayload{5, 1.5f}).result, result::kBadPayload);
  // The refused 1.5 did not replace the 0.25, a value that a float holds exactly and that can be
  // compared for equality.
  EXPECT_EQ(RecordOf<MapFloatPayload>(client.SendRecord(command::kGetMapJerkRatio, 0, MapFloatPayload{5, 0}).data).value,
            0.25f);
}

}  // namespace
}  // namespace sim
