// The profile generator: travel times against the closed forms of the
// speed pattern, S-curves that never exceed the acceleration rate, moves
// given by their time, and replanning from a running speed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "motion/MotionProfile.h"

namespace sim::motion {
namespace {

// Checks the profile generator by itself, with no board or network: a profile is built from
// distances, speeds and rates, then sampled with At and compared with times and distances worked
// out independently. TextbookTime gives the expected duration for straight ramps; the S-curve test
// works out its own. The factories that can fail return an empty optional when the move cannot be
// made, so the tests check that before sampling. Stop and Endless return a profile directly.
struct TrapezoidCase {
  const char* what;
  double distance, start, work, end, acc, dec;
};

// The time of a straight-ramp move as a textbook states it.
double TextbookTime(const TrapezoidCase& c) {
  // The distance of a ramp is the difference of the squared speeds over twice the rate: 0 to 10000
  // at 50000 takes 1000.
  const double up = (c.work * c.work - c.start * c.start) / (2 * c.acc);
  const double down = (c.work * c.work - c.end * c.end) / (2 * c.dec);
  // Both ramps fit, so the rest is cruised. In the first case that is 0.2 s + 0.2 s + 98000/10000
  // = 10.2 s.
  if (up + down <= c.distance) return (c.work - c.start) / c.acc + (c.work - c.end) / c.dec + (c.distance - up - down) / c.work;
  // Without room to reach the work speed, the peak is the speed at which both ramps together cover
  // exactly the distance. For 500 with rates of 50000 it is 5000, giving 0.1 s up and 0.1 s down.
  const double peak =
      std::sqrt((2 * c.distance * c.acc * c.dec + c.start * c.start * c.dec + c.end * c.end * c.acc) / (c.acc + c.dec));
  return (peak - c.start) / c.acc + (peak - c.end) / c.dec;
}

TEST(MotionProfileShape, StraightRampsTakeTheTextbookTimeAndEndOnTheDistance) {
  const TrapezoidCase cases[] = {
      {"cruise reached", 100000, 0, 10000, 0, 50000, 50000},
      {"unequal rates", 100000, 0, 10000, 0, 20000, 80000},
      {"start and end speeds", 100000, 2000, 10000, 1000, 50000, 25000},
      {"too short for the work speed", 500, 0, 10000, 0, 50000, 50000},
      {"short with start speed", 500, 300, 10000, 0, 50000, 50000},
  };
  for (const TrapezoidCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto profile = MotionProfile::ToDistance(c.distance, c.start, c.work, c.end, {c.acc, c.dec, 0.0});
    ASSERT_TRUE(profile);
    EXPECT_NEAR(profile->Duration(), TextbookTime(c), 1e-9);
    // Sampled just before the end as well, because At gives exactly the distance at the end itself
    // and would hide a jump in the last instant.
    EXPECT_NEAR(profile->At(profile->Duration() - 1e-12).distance, c.distance, 1e-6);
    EXPECT_EQ(profile->At(profile->Duration()).distance, c.distance);
    EXPECT_LE(profile->PeakSpeed(), c.work * (1 + 1e-12));
    // Speed never runs backwards and distance never exceeds the target.
    double last = 0.0;
    for (double t = 0; t < profile->Duration(); t += profile->Duration() / 997) {
      const ProfilePoint point = profile->At(t);
      EXPECT_GE(point.speed, -1e-9);
      EXPECT_GE(point.distance, last - 1e-9);
      EXPECT_LE(point.distance, c.distance + 1e-9);
      last = point.distance;
    }
  }
}

TEST(MotionProfileShape, SCurvesNeverExceedTheRateAndChangeAccelerationGradually) {
  for (const double share : {0.25, 0.5, 1.0}) {
    SCOPED_TRACE(share);
    const RampShape shape{40000, 60000, share};
    const auto profile = MotionProfile::ToDistance(200000, 0, 20000, 0, shape);
    ASSERT_TRUE(profile);
    double highest = 0.0, lowest = 0.0, lastSpeed = 0.0;
    const double step = 1e-4;
    for (double t = step; t < profile->Duration(); t += step) {
      const ProfilePoint point = profile->At(t);
      // Two samples give the average acceleration between them, which catches a speed step that
      // the reported acceleration might not show. Starting from lastSpeed 0 is valid as the move
      // starts at rest.
      const double acceleration = (point.speed - lastSpeed) / step;  // as a sampled trace shows it
      highest = std::max({highest, acceleration, point.acceleration});
      lowest = std::min({lowest, acceleration, point.acceleration});
      lastSpeed = point.speed;
    }
    EXPECT_LE(highest, 40000 * (1 + 1e-9));
    EXPECT_GE(lowest, -60000 * (1 + 1e-9));
    EXPECT_GT(highest, 40000 * 0.99) << "the rate is reached";
    // A straight ramp would already be at the full 40000 after this first 0.1 ms.
    EXPECT_LT(profile->At(step).acceleration, 40000 * 0.2) << "the acceleration starts from 0";
    // An S-ramp with jerk share s changes the speed at rate x (1 - s/2) on average.
    const double up = 20000 / (40000 * (1 - share / 2)), down = 20000 / (60000 * (1 - share / 2));
    // Each ramp runs between 0 and 20000 symmetrically, so it averages 10000. For share 0.5, up is
    // 0.6667 s, down 0.4444 s and cruise 9.4444 s, 10.5556 s together.
    const double cruise = (200000 - 10000 * up - 10000 * down) / 20000;
    EXPECT_NEAR(profile->Duration(), up + down + cruise, 1e-9);
  }
}

TEST(MotionProfileShape, AMoveGivenByItsTimeTakesThatTime) {
  struct Case {
    const char* what;
    double distance, duration, start, end;
    RampShape shape;
  };
  // No limits are passed here, so the requested time wins over the rates: 10000 in 0.05 s needs a
  // rate of at least 4·10000/0.05² = 16,000,000, far above the 1000 given. A distance of 0 is a
  // valid move that just waits.
  const Case cases[] = {
      {"slow, long cruise", 10000, 2.0, 0, 0, {100000, 100000, 0}},
      {"S-curve", 10000, 0.5, 0, 0, {100000, 100000, 0.5}},
      {"start and end speeds", 10000, 1.0, 3000, 2000, {100000, 50000, 0}},
      {"faster than the rates allow: rates raised", 10000, 0.05, 0, 0, {1000, 1000, 0}},
      {"standing still for the time", 0, 0.3, 0, 0, {1000, 1000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto profile = MotionProfile::ToDistanceInTime(c.distance, c.duration, c.start, c.end, c.shape);
    ASSERT_TRUE(profile);
    EXPECT_NEAR(profile->Duration(), c.duration, 1e-6);
    EXPECT_NEAR(profile->At(c.duration - 1e-9).distance, c.distance, 1e-3);
  }
  // A time of zero or below yields no profile.
  EXPECT_FALSE(MotionProfile::ToDistanceInTime(100, 0.0, 0, 0, {1, 1, 0}));
  EXPECT_FALSE(MotionProfile::ToDistanceInTime(100, -1.0, 0, 0, {1, 1, 0}));
}

TEST(MotionProfileShape, AMoveGivenByItsTimeStaysWithinTheLimitsOrIsNotMade) {
  struct Case {
    const char* what;
    double distance, duration;
    RampShape shape;
    ProfileLimits limits;
    bool made;
  };
  // From rest to rest, the lowest straight-ramp rate is 4·distance/time². For 0.21 s that is about
  // 907,000, under the limit of 1e6; for 0.19 s it is about 1,108,000, so no profile is made. A
  // jerk share of 1 doubles the need, about 889,000 for 0.3 s. A speed limit of 20000 needs at
  // least 0.5 s whatever the rate, so 0.49 s fails.
  const Case cases[] = {
      {"rates raised up to the limit", 10000, 0.21, {1000, 1000, 0}, {1e6, 1e6}, true},
      {"rates above the limit lowered to it", 10000, 0.5, {1e9, 1e9, 0}, {1e6, 1e6}, true},
      {"rates of 0 (at once) lowered to the limit", 10000, 0.5, {0, 0, 0}, {1e6, 1e6}, true},
      {"the speed limit makes it cruise", 10000, 0.6, {1e5, 1e5, 0.5}, {20000, 1e6}, true},
      {"S-curve at the limit", 10000, 0.3, {1000, 1000, 1.0}, {1e6, 1e6}, true},
      {"quicker than the rate limit allows", 10000, 0.19, {1000, 1000, 0}, {1e6, 1e6}, false},
      {"quicker than the speed limit allows", 10000, 0.49, {1e6, 1e6, 0}, {20000, 1e9}, false},
      {"in a nanosecond", 10000, 1e-9, {1e5, 1e5, 0}, {5e7, 1e9}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto profile = MotionProfile::ToDistanceInTime(c.distance, c.duration, 0, 0, c.shape, c.limits);
    ASSERT_EQ(profile.has_value(), c.made);
    // A refused move has nothing to sample; the assertion above has already confirmed that the
    // refusal was expected.
    if (!profile) continue;
    EXPECT_NEAR(profile->Duration(), c.duration, 1e-6);
    EXPECT_NEAR(profile->At(c.duration - 1e-9).distance, c.distance, 1e-3);
    EXPECT_LE(profile->PeakSpeed(), c.limits.speed * (1 + 1e-9));
    for (double t = 0.0; t < c.duration; t += c.duration / 2000.0) {
      ASSERT_LE(std::fabs(profile->At(t).acceleration), c.limits.rate * (1 + 1e-9)) << "at " << t;
    }
  }
}

TEST(MotionProfileShape, ReplanningFromARunningSpeedSlowsDownOrGivesUp) {
  const RampShape shape{10000, 10000, 0};
  // Running at 8000, new work speed 2000: slow down, then cruise.
  const auto slower = MotionProfile::ToDistance(50000, 8000, 2000, 0, shape, true);
  // Slowing from 8000 to 2000 at 10000 takes 0.6 s, so the sample at 1.0 s lies in the cruise. The
  // work speed may be below the running speed here, and the profile begins with the slowing phase.
  ASSERT_TRUE(slower);
  EXPECT_EQ(slower->At(0).speed, 8000);
  EXPECT_EQ(slower->At(0).phase, 3);
  EXPECT_NEAR(slower->At(1.0).speed, 2000, 1e-9);
  // Too close to stop from 8000 (stopping takes 3200): refused.
  EXPECT_FALSE(MotionProfile::ToDistance(3000, 8000, 8000, 0, shape, true));
  // Exactly the stopping distance, 8000²/(2·10000) = 3200, is still accepted: the limit is
  // inclusive.
  EXPECT_TRUE(MotionProfile::ToDistance(3200, 8000, 8000, 0, shape, true));

  const MotionProfile stop = MotionProfile::Stop(8000, shape);
  EXPECT_NEAR(stop.Duration(), 0.8, 1e-12);
  EXPECT_NEAR(stop.Distance(), 3200, 1e-9);

  // An endless profile has no final distance to arrive at, so it is only sampled at finite times.
  const MotionProfile endless = MotionProfile::Endless(0, 5000, shape);
  EXPECT_TRUE(std::isinf(endless.Duration()));
  EXPECT_NEAR(endless.At(10.0).speed, 5000, 1e-9);
  // The ramp to 5000 lasts 0.5 s and covers 1250, half of what full speed would cover, so 10 s
  // give 50000 - 1250 = 48750.
  EXPECT_NEAR(endless.At(10.0).distance, 5000 * 10.0 - 5000 * 0.5 / 2, 1e-6);
}

}  // namespace
}  // namespace sim::motion
