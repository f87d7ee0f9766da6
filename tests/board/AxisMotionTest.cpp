// The motion engine of one axis driving a simulated servo axis, cycle by
// cycle: moves that end exactly on their target in the time their pattern
// gives, S-curves within the pattern, moves given by time, overrides, stops,
// alarms, servo power, counts and a start that shows late.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "motion/AxisMotion.h"
#include "slaves/ServoAxis.h"

namespace sim::motion {
namespace {

// One cycle is a millisecond, so 100 cycles are 0.1 s and a speed of 10000 counts/s moves 10
// counts per cycle.
constexpr double kPeriod = 1e-3;

// One axis and its drive, stepped by the test.
class AxisRig : public ::testing::Test {
 protected:
  // Units of 1.0 make user units equal counts until a test sets others. A fatal failure while
  // switching the servo on keeps the test body from running.
  void SetUp() override {
    axis.SetUnits(1.0, 1.0);
    ServoOn();
  }
  void Step(int cycles = 1) {
    for (int i = 0; i < cycles; ++i) {
      // One cycle in a fixed order: the engine computes its demand from the drive's present state,
      // the drive runs on it, and the engine then reads back what the drive did. Swapping these
      // would put the feedback a cycle off.
      const AxisMotion::DriveDemand demand = axis.BeginCycle(drive, kPeriod, true);
      // A mode is written just when the engine asks for one, otherwise the drive keeps the last.
      // It has to be in the objects before Run for the drive to see it in the same cycle.
      if (demand.mode) objects.mode = *demand.mode;
      drive.Run(demand.outputs, objects, true, kPeriod);
      axis.EndCycle(drive);
      ++cycle;
    }
  }
  void ServoOn() {
    Refusal refusal = Refusal::None;
    Step();  // the engine learns the drive is reachable
    ASSERT_TRUE(axis.SetServo(true, &refusal));
    // Waits at most ten cycles for the result. The line after checks the drive itself, so a
    // timeout or a failed switch-on ends there.
    for (int i = 0; i < 10 && !axis.TakeServoResult(); ++i) Step();
    ASSERT_TRUE(drive.OperationEnabled());
  }
  // Cycles until the axis reads idle (its state 0), at most `limit`.
  std::optional<int> CyclesUntilIdle(int limit = 100000) {
    // The returned number includes the cycle in which the axis became idle. Stepping comes before
    // the check because a fresh start shows in State() only after a cycle. States below 0, the
    // errors, end the wait too.
    for (int n = 1; n <= limit; ++n) {
      Step();
      if (axis.State() <= 0) return n;
    }
    return std::nullopt;
  }
  void Pattern(std::uint16_t mode, double work, double acc, double dec, double start = 0, double end = 0) {
    // Work speed and ramps come first in the parameters, but the struct begins with the mode,
    // start and end speeds. The jerk ratio is a separate setting and keeps its value.
    axis.Settings().pattern = {mode, start, end, work, acc, dec, false};
  }

  AxisMotion axis;
  ServoAxis drive;
  ServoAxis::Targets objects;  // the drive's settable objects
  int cycle = 0;
};

TEST_F(AxisRig, RelativeAndAbsoluteMovesEndExactlyOnTargetInThePatternsTime) {
  axis.SetUnits(1000.0, 1000.0);  // counts per user unit of distance and of speed
  Pattern(kSpeedModeTrapezoid, 50.0, 400.0, 250.0);  // 50 units/s, 400 and 250 units/s^2
  struct Case {
    bool absolute;
    double value;      // user units
    std::int32_t end;  // counts
  };
  // The cases follow on from one another: 12345.6 counts round to 12346, then back to -7000, then
  // 1.1 counts farther to -6999, then one count down to -7000.
  for (const Case c : {Case{false, 12.3456, 12346}, Case{true, -7.0, -7000}, Case{false, 0.0011, -6999},
                       Case{true, -7.0, -6999 - 1}}) {
    const std::int32_t from = axis.CommandCount();
    ASSERT_EQ(c.absolute ? axis.MoveTo(c.value) : axis.MoveBy(c.value), Refusal::None);
    const double distance = std::fabs(c.end - from) / 1000.0;
    // Straight ramps: the textbook time of the pattern.
    const double up = 50.0 * 50.0 / (2 * 400.0), down = 50.0 * 50.0 / (2 * 250.0);
    // Both ramp times plus the rest at work speed. For the first case the ramps cover 3.125 and 5
    // of 12.346 units, so the time is 0.125 + 0.2 + 4.221 / 50 = 0.409 s.
    double seconds = 50.0 / 400.0 + 50.0 / 250.0 + (distance - up - down) / 50.0;
    if (up + down > distance) {
      // Too short to reach the work speed: the peak follows from distance = peak^2 / 800 + peak^2
      // / 500, where 650 is the sum of the two rates.
      const double peak = std::sqrt(2 * distance * 400.0 * 250.0 / 650.0);
      seconds = peak / 400.0 + peak / 250.0;
    }
    const auto cycles = CyclesUntilIdle();
    ASSERT_TRUE(cycles);
    EXPECT_EQ(axis.CommandCount(), c.end) << c.value;
    EXPECT_EQ(axis.FeedbackCount(), c.end) << "the drive stands on the target";
    EXPECT_EQ(axis.CommandSpeed(), 0);
    // The last two cases move a single count, 0.001 units, and are over within a few cycles, so
    // just their target is checked.
    if (distance > 0.01) {
      EXPECT_NEAR(*cycles * kPeriod, seconds, kPeriod) << c.value;
    }
  }
}

TEST_F(AxisRig, AnSCurveMoveStaysWithinTheAcceleration) {
  Pattern(kSpeedModeSCurve, 20000, 200000, 200000);
  axis.Settings().jerkRatio = 0.6f;
  ASSERT_EQ(axis.MoveBy(30000), Refusal::None);
  std::int32_t lastSpeed = 0;
  double highest = 0.0;
  bool sawRamp = false;
  while (true) {
    Step();
    // The acceleration is read from two successive speeds, a change of 200 counts/s per cycle at
    // the full rate.
    const double acceleration = std::fabs(axis.CommandSpeed() - lastSpeed) / kPeriod;
    // One count/s of rounding in each speed sample.
    EXPECT_LE(acceleration, 200000 + 2 / kPeriod) << "cycle " << cycle;
    highest = std::max(highest, acceleration);
    // A value above 0 but below half the rate shows a ramp building up, where straight ramps would
    // step to the full 200000.
    sawRamp = sawRamp || (acceleration > 0 && acceleration < 100000);
    lastSpeed = axis.CommandSpeed();
    if (axis.State() == kStateIdle) break;
  }
  // Guards against a profile that keeps the limit merely by being slow: the full acceleration must
  // nearly be reached.
  EXPECT_GT(highest, 190000.0);
  EXPECT_TRUE(sawRamp) << "the acceleration builds up over several cycles";
  EXPECT_EQ(axis.CommandCount(), 30000);
}

TEST_F(AxisRig, AMoveGivenByTimeEndsAtThatTime) {
  Pattern(kSpeedModeTrapezoid, 1000, 50000, 50000);  // its work speed plays no part
  // The given time also wins over the ramps. At 50000 counts/s^2 a move of 0.25 s could cover
  // 50000 * 0.25^2 / 4 = 781 counts, yet 5000 are expected. 0.4005 s falls between two cycles,
  // hence the tolerance of one period.
  for (const double seconds : {0.25, 0.4005, 1.0}) {
    ASSERT_EQ(axis.MoveByInTime(5000, seconds), Refusal::None);
    const auto cycles = CyclesUntilIdle();
    ASSERT_TRUE(cycles);
    EXPECT_NEAR(*cycles * kPeriod, seconds, kPeriod) << seconds;
  }
  EXPECT_EQ(axis.CommandCount(), 15000);
  ASSERT_EQ(axis.MoveToInTime(-2000, 0.3), Refusal::None);
  EXPECT_NEAR(*CyclesUntilIdle() * kPeriod, 0.3, kPeriod);
  EXPECT_EQ(axis.CommandCount(), -2000);
  EXPECT_EQ(axis.MoveByInTime(100, 0.0), Refusal::BadValue);
}

TEST_F(AxisRig, OverridesChangeTheRunningMove) {
  Pattern(kSpeedModeTrapezoid, 10000, 100000, 100000);
  // Target: a farther target is reached; one behind the axis is ignored.
  ASSERT_EQ(axis.MoveTo(20000), Refusal::None);
  // After 0.1 s the axis has just reached 10000 counts/s, 500 counts from the start, and still has
  // room to extend the move.
  Step(100);
  EXPECT_TRUE(axis.OverrideTarget(30000));
  // The refused target must not disturb the running move, which still ends at 30000 below.
  EXPECT_FALSE(axis.OverrideTarget(axis.CommandCount() - 10)) << "would turn back";
  ASSERT_TRUE(CyclesUntilIdle());
  EXPECT_EQ(axis.CommandCount(), 30000);
  EXPECT_FALSE(axis.OverrideTarget(40000)) << "no move runs";

  // Distance: counted from where the move started.
  ASSERT_EQ(axis.MoveBy(5000), Refusal::None);
  Step(20);
  EXPECT_TRUE(axis.OverrideDistance(-1.0) == false) << "behind the axis";
  // Counted from the start at 30000 and not from the present position, so the move ends at 38000.
  EXPECT_TRUE(axis.OverrideDistance(8000));
  ASSERT_TRUE(CyclesUntilIdle());
  EXPECT_EQ(axis.CommandCount(), 38000);

  // Speed: the move takes the new pattern on the fly and still ends on target.
  ASSERT_EQ(axis.MoveBy(20000), Refusal::None);
  // 100 ms of ramp cover 500 counts and 200 ms at full speed another 2000, which leaves 17500 of
  // the 20000.
  Step(300);
  EXPECT_EQ(axis.CommandSpeed(), 10000);
  Pattern(kSpeedModeTrapezoid, 4000, 100000, 100000);
  // Pattern merely writes the settings; this call makes the running move take them.
  axis.OverrideSpeed();
  Step(200);
  EXPECT_EQ(axis.CommandSpeed(), 4000);
  const auto rest = CyclesUntilIdle();
  ASSERT_TRUE(rest);
  EXPECT_EQ(axis.CommandCount(), 58000);
  // Slowing to 4000 takes 60 ms. After the 200 cycles about 16500 counts remain, some 4100 cycles
  // at 4000 counts/s but under 2000 at the old speed.
  EXPECT_GT(*rest, 3000) << "the rest of the 17500 counts runs at 4000 counts/s";
}

TEST_F(AxisRig, ASpeedOverrideDuringAnSCurveRampKeepsTheJerkWithinTheProfile) {
  // The jerk of an S-curve ramp of `change` counts/s at `rate` with jerk share `share`.
  const auto jerkOf = [](double change, double rate, double share) {
    // The average acceleration is rate * (1 - share / 2), which gives the ramp time; half of share
    // times that time is one jerk phase. For 100000 at 2000000 with share 1 the ramp takes 0.1 s,
    // a phase 0.05 s, and the jerk is 4 * 10^7.
    return rate / (share * change / (rate * (1.0 - share / 2.0)) / 2.0);
  };
  struct Case {
    const char* what;
    std::uint16_t mode;
    float share;
    bool velocity;
    double newSpeed;
    int cyclesBefore;  // into the first ramp of 100 ms
  };
  const Case cases[] = {
      {"full S-curve, to a lower speed while speeding up", kSpeedModeFullSCurve, 1.0f, false, 50000, 40},
      {"full S-curve, to a higher speed while speeding up", kSpeedModeFullSCurve, 1.0f, false, 150000, 70},
      {"S-curve of jerk ratio 0.5, in the ramp's straight part", kSpeedModeSCurve, 0.5f, false, 60000, 50},
      {"velocity move, to a lower speed while speeding up", kSpeedModeFullSCurve, 1.0f, true, 40000, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    axis.Settings().jerkRatio = c.share;
    const double rate = 2000000;  // counts/s^2
    Pattern(c.mode, 100000, rate, rate);
    // The full S-curve counts as share 1 whatever the jerk ratio. A smaller speed change at the
    // same rate has the higher jerk: 50000 gives 8 * 10^7, twice that of 100000.
    const double share = c.mode == kSpeedModeFullSCurve ? 1.0 : c.share;
    // The highest jerk either pattern's ramps take from standstill.
    const double jerk = std::max(jerkOf(100000, rate, share), jerkOf(c.newSpeed, rate, share));
    // The cases share one axis, so the end is checked relative to this position.
    const std::int32_t start = axis.CommandCount();
    ASSERT_EQ(c.velocity ? axis.MoveVelocity(0) : axis.MoveBy(60000), Refusal::None);
    double speed = 0.0;
    double acceleration = 0.0;
    double steepest = 0.0;
    for (int n = 0; n < 5000; ++n) {
      if (n == c.cyclesBefore) {
        Pattern(c.mode, c.newSpeed, rate, rate);
        axis.OverrideSpeed();
      }
      Step();
      const double now = axis.CommandSpeed();
      const double change = (now - speed) / kPeriod;
      // A jerk is taken from three successive speeds, so the first two samples are left out.
      if (n > 1) steepest = std::max(steepest, std::fabs(change - acceleration) / kPeriod);
      speed = now;
      acceleration = change;
      // A velocity move has no end of its own and is cut off well after its ramps.
      if (axis.State() <= 0 || (c.velocity && n > 400)) break;
    }
    // Speeds read in whole counts/s: a count of rounding in each of the three speeds a jerk is read from.
    EXPECT_LE(steepest, jerk + 4.0 / (kPeriod * kPeriod)) << "the profile's jerk: " << jerk;
    if (c.velocity) {
      EXPECT_EQ(axis.CommandSpeed(), c.newSpeed);
      ASSERT_EQ(axis.Stop(kStopAtOnce), Refusal::None);
      Step();
    } else {
      EXPECT_EQ(axis.State(), kStateIdle);
      EXPECT_EQ(axis.CommandCount(), start + 60000);
    }
  }
}

TEST_F(AxisRig, EachStopModeEndsTheMove) {
  Pattern(kSpeedModeTrapezoid, 10000, 100000, 50000);
  ASSERT_EQ(axis.MoveVelocity(0), Refusal::None);
  Step(200);
  EXPECT_EQ(axis.State(), kStateConstantSpeed);
  EXPECT_EQ(axis.Stop(kStopSlowDown), Refusal::None);
  // Read before the next cycle runs, so the braking distance below counts from the stop request.
  const std::int32_t stopAt = axis.CommandCount();
  EXPECT_EQ(axis.State(), kStateConstantSpeed) << "the state follows in the next cycle";
  Step();
  EXPECT_EQ(axis.State(), kStateSlowingDown);
  const auto cycles = CyclesUntilIdle();
  ASSERT_TRUE(cycles);
  // One cycle of the braking was already stepped before the count began, hence two periods of
  // tolerance.
  EXPECT_NEAR(*cycles * kPeriod, 0.2, 2 * kPeriod) << "10000 at 50000/s^2";
  // 10000^2 / (2 * 50000) = 1000 counts; the tolerance of 12 is little more than one cycle's
  // travel at full speed.
  EXPECT_NEAR(axis.CommandCount() - stopAt, 1000, 12);
  const std::int32_t stopped = axis.CommandCount();

  ASSERT_EQ(axis.MoveVelocity(1), Refusal::None);
  Step(50);
  const std::int32_t at = axis.CommandCount();
  EXPECT_LT(at, stopped) << "direction 1 runs negative";
  EXPECT_EQ(axis.Stop(kStopAtOnce), Refusal::None);
  // Stopping at once changes the state without waiting for a cycle, and the following cycle adds
  // no counts.
  EXPECT_EQ(axis.State(), kStateIdle);
  Step();
  EXPECT_EQ(axis.CommandCount(), at);
  EXPECT_EQ(axis.Stop(7), Refusal::BadValue);
  EXPECT_EQ(axis.Stop(kStopSlowDown), Refusal::None) << "stopping an idle axis is fine";
}

TEST_F(AxisRig, AnAlarmDuringAMoveEndsItAndNeedsAResetAndServoOn) {
  ASSERT_EQ(axis.MoveBy(1000000), Refusal::None);
  Step(50);
  drive.RaiseFault(0x7300);
  Step();
  EXPECT_EQ(axis.State(), kStateDriveAlarm);
  EXPECT_FALSE(axis.Moving());
  // With the command held on the actual position, switching the servo on again starts without a
  // jump.
  EXPECT_EQ(axis.CommandCount(), axis.FeedbackCount()) << "the command follows the stopped drive";
  EXPECT_EQ(axis.MoveBy(10), Refusal::Alarm);
  Refusal refusal = Refusal::None;
  EXPECT_FALSE(axis.SetServo(true, &refusal));
  EXPECT_EQ(refusal, Refusal::Alarm);

  // The request is just accepted here; the outcome comes with the next cycle and is fetched
  // separately.
  ASSERT_EQ(axis.ResetAlarm(&refusal), Request::Pending);
  Step();
  EXPECT_EQ(axis.TakeAlarmResetResult(), true);
  EXPECT_EQ(axis.State(), kStateIdle);
  EXPECT_EQ(axis.MoveBy(10), Refusal::ServoOff) << "the reset leaves the servo off";
  ServoOn();
  EXPECT_EQ(axis.MoveBy(10), Refusal::None);
}

TEST_F(AxisRig, ServoOffStopsAndTheCommandFollowsTheDrive) {
  ASSERT_EQ(axis.MoveBy(100000), Refusal::None);
  Step(30);
  Refusal refusal = Refusal::None;
  ASSERT_EQ(axis.SetServo(false, &refusal), Request::Pending);
  // The state changes with the request itself, while the drive leaves operation in the next cycle.
  EXPECT_EQ(axis.State(), kStateIdle) << "servo off is no error";
  Step();
  EXPECT_EQ(axis.TakeServoResult(), true);
  EXPECT_FALSE(drive.OperationEnabled());
  EXPECT_EQ(axis.MoveBy(10), Refusal::ServoOff);
  EXPECT_EQ(axis.CommandCount(), axis.FeedbackCount());
}

TEST_F(AxisRig, CountsShiftTheBoardsPositionsNotTheDrive) {
  ASSERT_EQ(axis.MoveTo(500), Refusal::None);
  ASSERT_TRUE(CyclesUntilIdle());
  // The drive stands at 500 and is now called -100, a shift of 600. Moving to 0 therefore sends
  // the drive to 600.
  ASSERT_EQ(axis.SetCount(-100), Refusal::None);
  Step();
  EXPECT_EQ(axis.Counter(0), -100);
  EXPECT_EQ(axis.Counter(1), -100);
  EXPECT_EQ(axis.Counter(3), 500) << "the drive's own position";
  EXPECT_EQ(drive.ActualPosition(), 500);
  ASSERT_EQ(axis.MoveTo(0), Refusal::None);
  ASSERT_TRUE(CyclesUntilIdle());
  EXPECT_EQ(drive.ActualPosition(), 600);
  // There is no counter 4, so the answer is empty.
  EXPECT_FALSE(axis.Counter(4));

  drive.SetFollowingError(25);
  ASSERT_EQ(axis.MoveBy(100000), Refusal::None);
  Step(300);  // at speed
  EXPECT_EQ(axis.Counter(2), 25) << "command minus feedback while moving";
  EXPECT_EQ(axis.SetCount(0), Refusal::Busy);
}

TEST_F(AxisRig, ALateStartShowsTheOldStateFirstAndStillRunsWhole) {
  // The old idle state stays visible for five cycles after the accepted start, so idle alone does
  // not mean that the move has ended. The sixth cycle shows it moving.
  axis.DelayNextStart(5);
  ASSERT_EQ(axis.MoveBy(3000), Refusal::None);
  for (int i = 0; i < 5; ++i) {
    Step();
    EXPECT_EQ(axis.State(), kStateIdle) << i;
    EXPECT_EQ(axis.CommandCount(), 0);
  }
  Step();
  EXPECT_GT(axis.State(), 0);
  EXPECT_EQ(axis.MoveBy(1), Refusal::Busy);
  ASSERT_TRUE(CyclesUntilIdle());
  EXPECT_EQ(axis.CommandCount(), 3000);
}

TEST_F(AxisRig, EveryMoveShowsAsMovingAtLeastOnce) {
  // A move of no distance still shows one cycle as moving, so code that waits for a start and then
  // for the end sees both.
  ASSERT_EQ(axis.MoveBy(0), Refusal::None);
  Step();
  EXPECT_GT(axis.State(), 0);
  Step();
  EXPECT_EQ(axis.State(), kStateIdle);
}

TEST_F(AxisRig, VelocityAndTorqueModesKeepTheAxisBusy) {
  ASSERT_EQ(axis.SetOperationMode(kModeVelocity), Refusal::None);
  axis.SetTargetVelocity(5000.9);
  Step(10);
  EXPECT_EQ(axis.State(), kStateVelocityControl);
  EXPECT_EQ(drive.ModeDisplay(), kModeVelocity);
  EXPECT_EQ(drive.ActualPosition(), 50) << "5000 counts/s for 10 cycles";
  EXPECT_EQ(axis.CommandCount(), axis.FeedbackCount());
  EXPECT_EQ(axis.MoveBy(10), Refusal::Busy);
  // In this mode a stop also returns the drive to position control, after which the axis is idle
  // again.
  EXPECT_EQ(axis.Stop(kStopSlowDown), Refusal::None);
  Step();
  EXPECT_EQ(axis.State(), kStateIdle);
  EXPECT_EQ(drive.ModeDisplay(), kModePosition);
  EXPECT_EQ(axis.SetOperationMode(3), Refusal::BadValue);
}

}  // namespace
}  // namespace sim::motion
