#pragma once
// A configured network in OP with eleven four-axis drives (axes 0-43) on a
// board that serves 64 axes, every axis's servo on, stepped by the test,
// commands through the board's mailbox.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ConfigDownload.h"
#include "EcmAxisStatus.h"
#include "NetworkFixture.h"
#include "firmware/AxisCommands.h"
#include "firmware/MotionCommands.h"
#include "vxc/VxcFromNetwork.h"

namespace sim::test {

class ManyAxes : public ::testing::Test {
 protected:
  static constexpr int kAxes = 44;

  static BoardDescription Description() {
    std::vector<SlaveDescription> slaves;
    for (std::uint32_t k = 0; k < kAxes / 4; ++k) slaves.push_back(DefaultSlave(SlaveKind::ServoDrive, 4, k + 1));
    BoardDescription description = WithSlaves(std::move(slaves));
    description.networkCount = 2;  // the two-network board serves 64 axes
    return description;
  }

  ManyAxes() : network(Description()), client(network.driver) {
    Download(client, network.board.Hardware(), DescribeVxc(Description().networks[0]));
    EXPECT_TRUE(network.net.RequestAlState(al::kOp));
    network.Step();
    network.net.Serve([](NetworkModel model) {
      for (int axis = 0; axis < kAxes; ++axis) {
        motion::Refusal refusal = motion::Refusal::None;
        ASSERT_TRUE(model.axes.Motion(axis)) << axis;
        EXPECT_TRUE(model.axes.Motion(axis)->SetServo(true, &refusal)) << axis;
      }
    });
    network.Step(10);
    for (int axis = 0; axis < kAxes; ++axis) {
      offsets.push_back(*network.net.Inspect([axis](NetworkView view) { return view.axes.RecordOffset(axis); }));
      EXPECT_EQ(Record(axis).Flg & vexo::AxisSts::kFlgServoOn, vexo::AxisSts::kFlgServoOn) << axis;
    }
  }

  // Type-0 records are 24 bytes; the bytes behind read as the optional fields.
  TEcmAxisStatus Record(int axis) {
    return RecordOf<TEcmAxisStatus>(network.InputImage(offsets[static_cast<std::size_t>(axis)], sizeof(TEcmAxisStatus)));
  }
  std::int32_t Count(int axis) { return Record(axis).CmdCnt; }
  std::int16_t State(int axis) { return Record(axis).Mst; }
  void Units(int axis, double unit) {
    ASSERT_EQ(client.SendRecord(command::kSetUnitDistance, 0, AxisUnitPayload{axis, unit}).result, 0);
    ASSERT_EQ(client.SendRecord(command::kSetUnitSpeed, 0, AxisUnitPayload{axis, unit}).result, 0);
  }
  // A straight-ramp pattern in user units.
  void Pattern(int axis, double work, double acc) {
    const SpeedPatternPayload pattern{static_cast<std::uint16_t>(axis), 0, 0.0, 0.0, work, acc, acc};
    ASSERT_EQ(client.SendRecord(command::kSetSpeedPattern, 0, pattern).result, 0);
  }

  SteppedNetwork network;
  CommandClient client;
  std::vector<std::uint32_t> offsets;
};

}  // namespace sim::test
