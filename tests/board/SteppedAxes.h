#pragma once
// The default board's network configured from its saved configuration and
// in OP, stepped by the test, with its axes reached through the command
// mailbox: a two-axis drive (axes 0, 1) and a one-axis drive (axis 2),
// status records of type 0 from input byte 44 on.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "ConfigDownload.h"
#include "EcmAxisStatus.h"
#include "NetworkFixture.h"
#include "firmware/InterpolationCommands.h"
#include "firmware/MotionCommands.h"
#include "motion/MapMotion.h"
#include "vxc/VxcFromNetwork.h"

namespace sim::test {

class SteppedAxes : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kFirstRecord = 44;

  explicit SteppedAxes(BoardDescription description = DefaultBoardDescription())
      : network(description), client(network.driver) {
    Download(client, network.board.Hardware(), DescribeVxc(description.networks[0]));
    EXPECT_TRUE(network.net.RequestAlState(al::kOp));
    network.Step();
  }

  // The axis's record, type 0 records assumed before it; the bytes behind
  // read as the optional fields.
  TEcmAxisStatus Record(int axis, std::uint32_t recordBytes = 24) {
    return RecordOf<TEcmAxisStatus>(
        network.InputImage(kFirstRecord + recordBytes * static_cast<std::uint32_t>(axis), sizeof(TEcmAxisStatus)));
  }
  // Sends a command answered "not yet" and then by the drive: its deferred answer.
  std::optional<BusAnswer> SendAndStep(std::uint16_t code, const Bytes& payload, std::uint32_t cycles) {
    const Reply now = client.Send(code, 0, payload);
    EXPECT_EQ(now.result, 0);
    EXPECT_EQ(now.flags & (vexo::DspAnsFlag::Final | vexo::DspAnsFlag::Done), 0) << "not answered yet";
    network.Step(cycles);
    return network.driver.WaitDeferred();
  }
  void ServoOn(int axis) {
    const auto answer = SendAndStep(command::kServo, BytesOf(ServoPayload{static_cast<std::uint16_t>(axis), 1, 0}),
                                    3 + NetworkEngine::kDriveAnswerLagCycles);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->header.Result, 0);
  }
  // Servos of axes 0 and 2 on, and map 0 made of them at 10000 counts/s
  // along its path, ramps of 0.1 s.
  void MapOfAxes0And2() {
    for (int axis : {0, 2}) ServoOn(axis);
    Bytes mapAxes = BytesOf(MapAxesHeader{0, 2});
    mapAxes.push_back(0);
    mapAxes.push_back(2);
    ASSERT_EQ(client.Send(command::kMapAxes, 0, mapAxes).result, 0);
    ASSERT_EQ(client.SendRecord(command::kSetMapSpeed, 0,
                                MapSpeedPayload{0, motion::kSpeedKindVector, 0, 0, 0, 10000, 100000, 100000})
                  .result, 0);
  }
  // Cycles until the axis's record reads idle or an error.
  std::optional<int> CyclesUntilIdle(int axis, int limit = 100000) {
    for (int n = 1; n <= limit; ++n) {
      network.Step();
      if (Record(axis).Mst <= 0) return n;
    }
    return std::nullopt;
  }

  SteppedNetwork network;
  CommandClient client;
};

}  // namespace sim::test
