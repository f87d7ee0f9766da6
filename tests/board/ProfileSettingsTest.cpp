// The profile settings beyond the speed pattern on a stepped network, each
// seen in the speed an axis's move shows cycle by cycle: minimum ramp times
// and their low speed limit, secondary acceleration and deceleration, the
// jerk values of jerk mode 1, the RDP offset that makes a move creep over
// its last stretch, and the vibration suppression that shapes the command.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "SteppedAxes.h"
#include "firmware/AxisSettingCommands.h"
#include "firmware/BoardResults.h"
#include "motion/AxisMotion.h"

namespace sim {
namespace {

class ProfileSettings : public test::SteppedAxes {
 protected:
  // What a move showed: the speed of each of its cycles (counts/s).
  struct Trace {
    std::vector<std::int32_t> speeds;
    std::int32_t end = 0;  // the command count it ended on
    // Cycles until the speed first reached `speed`.
    int Up(std::int32_t speed) const {
      for (std::size_t n = 0; n < speeds.size(); ++n) {
        if (speeds[n] >= speed) return static_cast<int>(n) + 1;
      }
      return -1;
    }
    // Cycles from the last one at `speed` or more to the end.
    int Down(std::int32_t speed) const {
      for (std::size_t n = speeds.size(); n-- > 0;) {
        if (speeds[n] >= speed) return static_cast<int>(speeds.size() - 1 - n);
      }
      return -1;
    }
  };

  void Set(std::uint16_t code, const test::Bytes& payload) { ASSERT_EQ(client.Send(code, 0, payload).result, 0) << code; }
  // Axis 0 moves `distance` counts; its speed pattern by `pattern`.
  Trace Move(const SpeedPatternPayload& pattern, double distance) {
    Trace trace;
    EXPECT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, pattern).result, 0);
    EXPECT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, distance}).result, 0);
    for (int n = 0; n < 100000; ++n) {
      network.Step();
      const TEcmAxisStatus record = Record(0);
      if (record.Mst <= 0) break;
      trace.speeds.push_back(record.CmdSpd);
    }
    trace.end = Record(0).CmdCnt;
    return trace;
  }
};

TEST_F(ProfileSettings, EachSettingShapesTheRampsOfAMove) {
  // 10000 counts/s, ramps of 10 cycles at 1e6 counts/s^2.
  const SpeedPatternPayload straight{0, 0, 0, 0, 10000, 1e6, 1e6};
  const SpeedPatternPayload sCurve{0, 1, 0, 0, 10000, 1e6, 1e6};
  const SpeedPatternPayload withStartSpeed{0, 0, 2000, 0, 10000, 1e6, 1e6};
  struct Case {
    const char* what;
    SpeedPatternPayload pattern;
    std::function<void()> set;
    int up;    // cycles to the work speed
    int down;  // cycles from the work speed to the end
  };
  const auto minTimes = [this](float acc, float dec, double low) {
    Set(command::kMinAccDecTime, test::BytesOf(MinAccDecPayload{0, kSubOpSet, 0, acc, dec, low}));
  };
  const auto secondary = [this](std::uint16_t code, std::uint8_t mode, double speed, double rate) {
    Set(code, test::BytesOf(SecondaryRatePayload{0, kSubOpSet, mode, speed, rate}));
  };
  const auto jerks = [this](std::int32_t mode, double rise, double fall) {
    Set(command::kJerkMode, test::BytesOf(AxisIntPayload{0, kSubOpSet, 0, mode}));
    Set(command::kJerks, test::BytesOf(JerksPayload{0, kSubOpSet, 0, {rise, fall, rise, fall}}));
  };
  const auto rdp = [this](double offset) {
    Set(command::kRdpOffset, test::BytesOf(ByteAxisDoublePayload{0, kSubOpSet, offset}));
  };
  const Case cases[] = {
      {"plain pattern", straight, [] {}, 10, 10},
      {"minimum acceleration time 0.1 s", straight, [&] { minTimes(0.1f, 0.0f, 0.0); }, 100, 10},
      {"minimum deceleration time 0.05 s", straight, [&] { minTimes(0.0f, 0.05f, 0.0); }, 10, 50},
      {"minimum times, change below the low speed limit", straight, [&] { minTimes(0.1f, 0.1f, 20000.0); }, 10, 10},
      {"negative minimum times", straight, [&] { minTimes(-0.1f, -0.1f, 0.0); }, 10, 10},
      // 5 cycles to 5000, then 50 at 1e5.
      {"secondary acceleration above 5000", straight, [&] { secondary(command::kSecondaryAcc, 1, 5000, 1e5); }, 55, 10},
      {"secondary acceleration below 5000", straight, [&] { secondary(command::kSecondaryAcc, 2, 5000, 1e5); }, 55, 10},
      // 5 cycles down to 5000, then 25 at 2e5.
      {"secondary deceleration below 5000", straight, [&] { secondary(command::kSecondaryDec, 2, 5000, 2e5); }, 10, 30},
      {"secondary mode 3: none", straight, [&] { secondary(command::kSecondaryDec, 3, 5000, 2e5); }, 10, 10},
      // S-curve by the ratio 0.5: 10 / (1 - 0.25) cycles.
      {"S-curve by the jerk ratio", sCurve, [&] { jerks(0, 1e8, 1e9); }, 14, 14},
      // Rise 10 ms at 1e8, fall 1 ms at 1e9: 10 + (10 + 1) / 2 cycles.
      {"S-curve by the jerk values", sCurve, [&] { jerks(1, 1e8, 1e9); }, 16, 16},
      {"jerk values on straight ramps: none", straight, [&] { jerks(1, 1e8, 1e9); }, 10, 10},
      // Down to the start speed 2000 in 8 cycles, then 500 counts at 2000.
      {"RDP offset 500", withStartSpeed, [&] { rdp(500); }, 8, 258},
      {"negative RDP offset", withStartSpeed, [&] { rdp(-500); }, 8, 10},
  };
  ServoOn(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every setting back to its default before the case sets its own.
    minTimes(0.0f, 0.0f, 0.0);
    secondary(command::kSecondaryAcc, 0, 0, 0);
    secondary(command::kSecondaryDec, 0, 0, 0);
    jerks(0, 0, 0);
    rdp(0);
    c.set();
    const std::int32_t from = Record(0).CmdCnt;
    const Trace trace = Move(c.pattern, 5000);
    EXPECT_NEAR(trace.Up(10000), c.up, 1);
    EXPECT_NEAR(trace.Down(10000), c.down, 1);
    EXPECT_EQ(trace.end, from + 5000) << "every move ends on its target";
  }
}

TEST_F(ProfileSettings, TheJerkValuesBoundHowFastTheAccelerationChanges) {
  ServoOn(0);
  ASSERT_EQ(client.SendRecord(command::kJerkMode, 0, AxisIntPayload{0, kSubOpSet, 0, 1}).result, 0);
  // The acceleration rises at 2e8 and falls at 5e7 counts/s^3 when speeding up, and the other way round when slowing down.
  ASSERT_EQ(client.SendRecord(command::kJerks, 0, JerksPayload{0, kSubOpSet, 0, {2e8, 5e7, 5e7, 2e8}}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{0, 2, 0, 0, 10000, 1e6, 1e6}).result,
            0);
  ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 3000}).result, 0);
  std::vector<double> speeds{0.0};
  while (true) {
    network.Step();
    if (Record(0).Mst <= 0) break;
    speeds.push_back(Record(0).CmdSpd);
    ASSERT_LT(speeds.size(), 10000u);
  }
  speeds.push_back(0.0);
  double highestRise = 0.0, highestFall = 0.0, highest = 0.0;
  for (std::size_t n = 2; n + 1 < speeds.size(); ++n) {
    const double acceleration = (speeds[n] - speeds[n - 1]) / 1e-3;
    const double before = (speeds[n - 1] - speeds[n - 2]) / 1e-3;
    const double jerk = (acceleration - before) / 1e-3;
    highest = std::max(highest, std::fabs(acceleration));
    // Counts of rounding in each speed sample give up to 2e6 counts/s^3 of noise.
    if (speeds[n] > speeds[n - 1] && speeds[n - 1] > 0) {  // speeding up
      highestRise = std::max(highestRise, jerk);
      highestFall = std::max(highestFall, -jerk);
    }
  }
  EXPECT_LE(highest, 1e6 + 2e3);
  EXPECT_LE(highestRise, 2e8 + 4e6);
  EXPECT_GT(highestRise, 2e8 * 0.5) << "the rise runs at its jerk";
  EXPECT_LE(highestFall, 5e7 + 4e6) << "and the fall at its own, four times gentler";
  EXPECT_EQ(Record(0).CmdCnt, 3000);
}

TEST_F(ProfileSettings, VibrationSuppressionShapesTheCommandWithItsImpulses) {
  ServoOn(0);
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{0, 0, 0, 0, 20000, 1e6, 1e6}).result,
            0);
  // Where a move of 3000 counts from its start stands in each of its cycles.
  const auto path = [&] {
    const std::int32_t from = Record(0).CmdCnt;
    std::vector<double> travelled;
    EXPECT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, 3000}).result, 0);
    for (int n = 0; n < 10000; ++n) {
      network.Step();
      if (Record(0).Mst <= 0) break;
      travelled.push_back(Record(0).CmdCnt - from);
    }
    EXPECT_EQ(Record(0).CmdCnt, from + 3000) << "the shaped move ends on its target";
    EXPECT_EQ(Record(0).FbkCnt, from + 3000);
    return travelled;
  };
  const std::vector<double> plain = path();
  const auto at = [&](int n) { return n < 0 ? 0.0 : n < static_cast<int>(plain.size()) ? plain[n] : 3000.0; };

  struct Case {
    const char* what;
    std::uint8_t enable;
    double frequency, damping;
    std::uint16_t order;
    int longer;                   // cycles the move takes more
    double first;                 // the first impulse's weight: the share of the path before the second acts
    std::vector<double> weights;  // of the plain path 0, 25, 50 cycles back (none: not checked)
  };
  // Damped by 0.1, K = exp(-0.1 pi / sqrt(0.99)) and the first impulse weighs 1 / (1 + K).
  const double damped = 1.0 / (1.0 + std::exp(-0.1 * 3.141592653589793 / std::sqrt(0.99)));
  const Case cases[] = {
      {"off", 0, 20.0, 0.0, 0, 0, 1.0, {1.0}},
      // 20 Hz undamped: impulses half a period (25 ms) apart.
      {"two impulses", 1, 20.0, 0.0, 0, 25, 0.5, {0.5, 0.5}},
      {"three impulses", 1, 20.0, 0.0, 1, 50, 0.25, {0.25, 0.5, 0.25}},
      // A half damped period of 25.13 ms.
      {"damped", 1, 20.0, 0.1, 0, 26, damped, {}},
      {"damping of 1 shapes nothing", 1, 20.0, 1.0, 0, 0, 1.0, {1.0}},
      {"order above 3 shapes nothing", 1, 20.0, 0.0, 4, 0, 1.0, {1.0}},
      {"no frequency shapes nothing", 1, 0.0, 0.0, 0, 0, 1.0, {1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(client.SendRecord(command::kVibrationParameters, 0,
                                VibrationPayload{0, kSubOpSet, 0, c.order, c.frequency, c.damping})
                  .result, 0);
    ASSERT_EQ(client.SendRecord(command::kVibrationEnable, 0, AxisByteSettingPayload{0, kSubOpSet, c.enable}).result,
              0);
    const std::vector<double> shaped = path();
    EXPECT_NEAR(static_cast<int>(shaped.size()), static_cast<int>(plain.size()) + c.longer, 1);
    for (int n = 0; n < static_cast<int>(shaped.size()) && !c.weights.empty(); ++n) {
      double expected = 0.0;
      for (std::size_t j = 0; j < c.weights.size(); ++j) expected += c.weights[j] * at(n - 25 * static_cast<int>(j));
      ASSERT_NEAR(shaped[static_cast<std::size_t>(n)], expected, 1.0) << "cycle " << n;
    }
    for (int n = 0; n < 25; ++n) ASSERT_NEAR(shaped[static_cast<std::size_t>(n)], c.first * at(n), 1.0) << "cycle " << n;
    ASSERT_EQ(client.SendRecord(command::kMoveRelative, 0, AxisDoublePayload{0, -3000}).result, 0);
    ASSERT_TRUE(CyclesUntilIdle(0));
  }
}

}  // namespace
}  // namespace sim
