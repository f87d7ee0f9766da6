// Moves given by time on a stepped network whose first drive has the
// highest speed and acceleration its description gives: a move that can be
// made within them runs within them, one that cannot is refused and the
// axis stays where it is, on that drive and on a drive of default limits.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "SteppedAxes.h"
#include "firmware/BoardResults.h"
#include "motion/AxisMotion.h"

namespace sim {
namespace {

constexpr double kPeriod = 0.001;           // the default network's cycle
constexpr std::uint32_t kMaxSpeed = 200000;  // counts/s
constexpr std::uint32_t kMaxAcceleration = 2000000;  // counts/s^2

BoardDescription LimitedFirstDrive() {
  BoardDescription description = DefaultBoardDescription();
  description.networks[0].slaves[0].maxSpeed = kMaxSpeed;
  description.networks[0].slaves[0].maxAcceleration = kMaxAcceleration;
  return description;
}

class DriveLimits : public test::SteppedAxes {
 protected:
  DriveLimits() : SteppedAxes(LimitedFirstDrive()) {}

  std::int32_t MoveInTime(int axis, double distance, double seconds) {
    return client.SendRecord(command::kMoveRelativeInTime, 0, AxisTimedPayload{axis, distance, seconds}).result;
  }
};

TEST_F(DriveLimits, AMoveByTimeThatTheDriveCannotMakeIsRefusedAndTheAxisStays) {
  for (int axis : {0, 2}) ServoOn(axis);
  struct Case {
    const char* what;
    int axis;
    double distance, seconds;
  };
  const Case cases[] = {
      {"10000 counts in a nanosecond, limited drive", 0, 10000, 1e-9},
      {"10000 counts in a nanosecond, default drive", 2, 10000, 1e-9},
      {"just quicker than the acceleration allows (0.1414 s)", 0, 10000, 0.14},
      {"just quicker than the speed allows (0.5 s)", 0, -100000, 0.49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MoveInTime(c.axis, c.distance, c.seconds), result::kBeyondDriveLimits);
    network.Step(3);
    EXPECT_EQ(Record(c.axis).Mst, motion::kStateIdle);
    EXPECT_EQ(Record(c.axis).CmdCnt, 0);
  }
}

TEST_F(DriveLimits, AMoveByTimeThatTheDriveCanMakeKeepsWithinItsSpeedAndAcceleration) {
  ServoOn(0);
  struct Case {
    const char* what;
    double distance, seconds;
  };
  const Case cases[] = {
      {"near the acceleration limit (0.1414 s at the least)", 10000, 0.15},
      {"near the speed limit (0.6 s at the least)", -100000, 0.62},
  };
  std::int32_t target = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(MoveInTime(0, c.distance, c.seconds), 0);
    target += static_cast<std::int32_t>(c.distance);
    std::int32_t speed = 0;
    int cycles = 0;
    for (; cycles < 5000; ++cycles) {
      network.Step();
      const auto record = Record(0);
      ASSERT_LE(std::abs(record.CmdSpd), static_cast<std::int32_t>(kMaxSpeed) + 1) << "cycle " << cycles;
      // A speed change of one cycle: the rate limit times the period, and a
      // count of rounding on each side.
      ASSERT_LE(std::abs(record.CmdSpd - speed), kMaxAcceleration * kPeriod + 2) << "cycle " << cycles;
      speed = record.CmdSpd;
      if (record.Mst <= 0) break;
    }
    EXPECT_EQ(Record(0).Mst, motion::kStateIdle);
    EXPECT_EQ(Record(0).CmdCnt, target);
    EXPECT_NEAR(cycles * kPeriod, c.seconds, 3 * kPeriod) << "it takes the time asked";
  }
}

}  // namespace
}  // namespace sim
