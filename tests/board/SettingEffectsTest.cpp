// Settings of an axis or a map seen acting on a stepped network: the
// automatic torque limit in the torque an axis shows, and the offset of a
// map's sensor slow-down, measured along the path or on a reference axis.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "SteppedAxes.h"
#include "firmware/AxisCommands.h"
#include "firmware/AxisSettingCommands.h"
#include "firmware/BoardResults.h"
#include "firmware/InterpolationCommands.h"
#include "firmware/SlowDownCommands.h"
#include "motion/AxisMotion.h"
#include "slaves/Cia402.h"

namespace sim {
namespace {

// The digital-input module's first byte in the input image (behind the
// drives' 30 bytes); bit 2 of it is the sensor.
constexpr std::uint16_t kInputModuleByte = 30;
constexpr std::size_t kInputModuleSlave = 2;
constexpr std::uint32_t kSensorBit = kInputModuleByte | (2u << 16);

class SettingEffects : public test::SteppedAxes {
 protected:
  void SensorBit(bool on) {
    const std::uint8_t byte = on ? 0x04 : 0x00;
    ASSERT_TRUE(network.net.SetSlaveInputs(kInputModuleSlave, 0, std::span(&byte, 1)));
  }
  // A line of 50000 counts on map 0: 3 parts on axis 0 to 4 on axis 2.
  void Line() {
    test::Bytes line = test::BytesOf(std::int32_t{0});
    for (const double distance : {30000.0, 40000.0}) {
      const test::Bytes bytes = test::BytesOf(distance);
      line.insert(line.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(client.Send(command::kLineRelative, 0, line).result, 0);
  }
};

TEST_F(SettingEffects, TheAutomaticTorqueLimitHoldsTheDrivesTorqueWhileEnabled) {
  ServoOn(0);
  ASSERT_EQ(client.SendRecord(command::kSetMioProperty, 0, AxisPropertyPayload{0, 60, 1}).result, 0);  // with torque
  // 100000 counts/s reached in 20 cycles: the torque peaks at 596 thousandths speeding up, -556 slowing down
  // (the drive's position loop rounds the profile's corners off).
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{0, 0, 0, 0, 100000, 5e6, 5e6}).result, 0);
  const auto setLimit = [this](std::uint8_t enable, std::int16_t value) {
    ASSERT_EQ(client.SendRecord(command::kAutoTorqueValue, 0, AutoTorqueValuePayload{0, kSubOpSet, 0, value}).result, 0);
    ASSERT_EQ(client.SendRecord(command::kAutoTorqueEnable, 0, AutoTorqueEnablePayload{0, kSubOpSet, enable, 0, 0})
                  .result, 0);
  };
  const auto driveLimit = [this](std::uint16_t index) {
    return network.net.Inspect([index](NetworkView view) {
      return view.network.Slave(0).Coe().Dictionary().Get<std::uint16_t>(index, 0);
    });
  };
  struct Case {
    const char* what;
    std::uint8_t enable;
    std::int16_t value;
    int highest, lowest;  // the torque the move shows at most and at least
  };
  const Case cases[] = {
      {"disabled", 0, 200, 596, -556},
      {"enabled at 200", 1, 200, 200, -200},
      {"a new value while enabled", 1, 350, 350, -350},
      {"a negative value by its magnitude", 1, -300, 300, -300},
      {"disabled again", 0, 300, 596, -556},
  };
  double target = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setLimit(c.enable, c.value);
    target += 20000.0;
    ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, target}).result, 0);
    int highest = 0, lowest = 0;
    for (int n = 0; n < 1000 && (n == 0 || Record(0).Mst > 0); ++n) {
      network.Step();
      highest = std::max<int>(highest, Record(0).Torq);
      lowest = std::min<int>(lowest, Record(0).Torq);
    }
    network.Step(3);
    ASSERT_EQ(Record(0).Mst, motion::kStateIdle);
    EXPECT_NEAR(highest, c.highest, 5);
    EXPECT_NEAR(lowest, c.lowest, 5);
  }
  EXPECT_EQ(driveLimit(cia402::object::kPositiveTorqueLimit), 3000) << "the drive's own limits are back";
  EXPECT_EQ(driveLimit(cia402::object::kNegativeTorqueLimit), 3000);
}

TEST_F(SettingEffects, AnAxissSlowDownOffsetIsGoneFirstAndALatchThatFollowsTheSensorDropsIt) {
  ServoOn(0);
  ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, SpeedPatternPayload{0, 0, 0, 0, 10000, 1e7, 1e7}).result, 0);
  const std::uint32_t onboardInput0 = 2u << 14;
  ASSERT_EQ(client.SendRecord(command::kSlowDownInput, 0, SlowDownInputPayload{0, kSubOpSet, 0, onboardInput0, 0})
                .result, 0);
  ASSERT_EQ(client.SendRecord(command::kSlowDownSpeed, 0, SlowDownSpeedPayload{0, kSubOpSet, 0, 2000.0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSlowDownOffset, 0, SlowDownOffsetPayload{0, kSubOpSet, 1, 3000.0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kSlowDownEnable, 0, SlowDownBytePayload{0, kSubOpSet, 1}).result, 0);
  struct Case {
    const char* what;
    std::uint8_t latchMode;
    int sensorCycles;           // how long the sensor stays active (0: throughout)
    std::optional<int> cycles;  // from the sensor to the slow-down (3000 counts at 10000 counts/s)
  };
  const Case cases[] = {
      {"sensor throughout", 1, 0, 300},
      {"the sensor clears first, latch follows it", 1, 100, std::nullopt},
      {"the sensor clears first, latched", 0, 100, 300},
  };
  double target = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(client.SendRecord(command::kSlowDownLatch, 0, SlowDownBytePayload{0, kSubOpSet, c.latchMode}).result, 0);
    target += 100000.0;
    ASSERT_EQ(client.SendRecord(command::kMoveAbsolute, 0, AxisDoublePayload{0, target}).result, 0);
    network.Step(10);
    network.net.SetOnboardInputs(0x01);
    std::optional<int> slowed;
    for (int n = 1; n <= 1000 && !slowed; ++n) {
      if (n == c.sensorCycles) network.net.SetOnboardInputs(0x00);
      network.Step();
      if (Record(0).Mst == motion::kStateSensorSlowDown) slowed = n;
    }
    ASSERT_EQ(slowed.has_value(), c.cycles.has_value());
    if (slowed) {
      EXPECT_NEAR(*slowed, *c.cycles, 2);
    }
    network.net.SetOnboardInputs(0x00);
    ASSERT_EQ(client.SendRecord(command::kStop, 0, ByteAxisValuePayload{0, motion::kStopAtOnce}).result, 0);
    network.Step(3);
    ASSERT_EQ(Record(0).Mst, motion::kStateIdle);
  }
}

TEST_F(SettingEffects, AMapsSlowDownOffsetIsGoneAlongThePathOrOnItsReferenceAxis) {
  MapOfAxes0And2();
  ASSERT_EQ(client.SendRecord(command::kMapSlowDownInput, 0, SlowDownInputPayload{0, kSubOpSet, 0, kSensorBit, 0})
                .result, 0);
  ASSERT_EQ(client.SendRecord(command::kMapSlowDownSpeed, 0, SlowDownSpeedPayload{0, kSubOpSet, 0, 2000.0}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kMapSlowDownEnable, 0, SlowDownBytePayload{0, kSubOpSet, 1}).result, 0);
  ASSERT_EQ(client.SendRecord(command::kMapSlowDownLatch, 0, SlowDownBytePayload{0, kSubOpSet, 1}).result, 0);

  struct Case {
    const char* what;
    std::uint8_t mode;
    std::uint8_t refAxis;
    std::optional<int> cycles;  // from the sensor to the slow-down
    int sensorCycles = 0;       // how long the sensor stays active (0: throughout)
  };
  // The path runs at 10000 counts/s: axis 0 at 6000, axis 2 at 8000.
  const Case cases[] = {
      {"offset mode 0: at once", 0, 255, 1},
      {"3000 along the path", 1, 255, 300},
      {"3000 on reference axis 0", 2, 0, 500},
      {"3000 on reference axis 2", 3, 2, 375},
      {"the sensor clears before the offset is gone", 1, 255, std::nullopt, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(client.SendRecord(command::kMapSlowDownOffset, 0,
                                MapSlowDownOffsetPayload{0, kSubOpSet, c.mode, 3000.0, c.refAxis, 0})
                  .result, 0);
    Line();
    network.Step(200);
    ASSERT_EQ(Record(0).CmdSpd, 6000);
    SensorBit(true);
    std::optional<int> slowed;
    for (int n = 1; n <= 1000 && !slowed; ++n) {
      if (n == c.sensorCycles) SensorBit(false);
      network.Step();
      if (Record(0).Mst == motion::kStateSensorSlowDown) slowed = n;
    }
    ASSERT_EQ(slowed.has_value(), c.cycles.has_value());
    if (slowed) {
      EXPECT_NEAR(*slowed, *c.cycles, 2);
    }
    SensorBit(false);
    network.Step(2);
    ASSERT_EQ(client.SendRecord(command::kMapStop, 0, MapStopPayload{0, motion::kStopAtOnce, {}}).result, 0);
    network.Step();
    ASSERT_EQ(Record(0).Mst, motion::kStateIdle);
  }
}

}  // namespace
}  // namespace sim
