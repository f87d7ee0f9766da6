// Drive axes: the axis layout a slave answers, the axes' properties and
// units, which axes a configuration maps (claims, capacity, station
// addresses), and the motion status section the cycle writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "slaves/AlState.h"
#include "firmware/AxisCommands.h"
#include "firmware/BoardResults.h"
#include "ConfigDownload.h"
#include "firmware/DriveAxes.h"
#include "firmware/MotionCommands.h"
#include "slaves/DriveAxisLayout.h"
#include "EcmAxisStatus.h"
#include "NetworkFixture.h"
#include "vxc/VxcFromNetwork.h"

namespace sim {
namespace {

using test::Bytes;
using test::BytesOf;
using test::CommandClient;
using test::RecordOf;
using test::SteppedNetwork;

// Gives each test its own default board and a client that posts commands through that board's
// driver. The client is built from network.driver, and members are built in declaration order, so
// network has to stay above client.
class DriveAxesCommands : public ::testing::Test {
 protected:
  SteppedNetwork network{DefaultBoardDescription()};
  CommandClient client{network.driver};
};

TEST_F(DriveAxesCommands, SlavesAnswerTheirAxisLayout) {
  // For this command the second argument picks the slave, not a network: 0 is the two-axis drive,
  // 1 a single-axis one, 2 a slave that is no drive.
  const test::Reply twoAxes = client.Send(command::kGetSlaveAxisLayout, 0, Bytes(12, 0));
  ASSERT_EQ(twoAxes.result, 0);
  const auto layout = RecordOf<TEcSlvAxisLayout>(twoAxes.data);
  EXPECT_EQ(layout.MultiAxis, 1);
  EXPECT_EQ(layout.AxisObjStride, 0x800);
  // PDO numbers step by 0x10 per axis, in the 0x1600 and the 0x1A00 range alike, while objects
  // step by AxisObjStride. So 0x1610 is one step up, sub-axis 1, and 0x1A20 would be sub-axis 2,
  // which a two-axis drive does not have.
  EXPECT_EQ(SubAxisOfPdo(0x1610, layout), 1);
  EXPECT_EQ(SubAxisOfPdo(0x1A00, layout), 0);
  EXPECT_EQ(SubAxisOfPdo(0x1A20, layout), -1) << "beyond the drive's two axes";

  const test::Reply oneAxis = client.Send(command::kGetSlaveAxisLayout, 1, Bytes(12, 0));
  ASSERT_EQ(oneAxis.result, 0);
  EXPECT_EQ(RecordOf<TEcSlvAxisLayout>(oneAxis.data).MultiAxis, 0);
  // A slave that is there but is no drive gets a different result from an index that names no
  // slave, so a caller can tell the two apart.
  EXPECT_EQ(client.Send(command::kGetSlaveAxisLayout, 2, Bytes(12, 0)).result, result::kNotADrive);
  EXPECT_EQ(client.Send(command::kGetSlaveAxisLayout, 6, Bytes(12, 0)).result, result::kBadIndex);
}

TEST_F(DriveAxesCommands, PropertiesAndUnitsRoundTrip) {
  // Set and get share one record: a get sends value 0 as a filler and finds the stored value in
  // the same field of the answer.
  const auto property = [&](std::uint16_t code, int axis, std::uint16_t id, std::int32_t value) {
    return client.SendRecord(code, 0, AxisPropertyPayload{static_cast<std::uint16_t>(axis), id, value});
  };
  EXPECT_EQ(property(command::kSetMioProperty, 5, 30, -77).result, 0);
  EXPECT_EQ(RecordOf<AxisPropertyPayload>(property(command::kGetMioProperty, 5, 30, 0).data).value, -77);
  EXPECT_EQ(RecordOf<AxisPropertyPayload>(property(command::kGetMioProperty, 5, 31, 0).data).value, 0)
      << "a property never set reads 0";
  EXPECT_EQ(property(command::kSetMioProperty, 5, 60, 0x12).result, 0) << "record type 2 in the low four bits";
  EXPECT_EQ(property(command::kSetMioProperty, 5, 60, 4).result, result::kBadPayload) << "no record type 4";
  // Axis numbers count from 0, so 64 is the first one outside; set and get both check it.
  EXPECT_EQ(property(command::kSetMioProperty, 64, 30, 1).result, result::kBadIndex);
  EXPECT_EQ(property(command::kGetMioProperty, 64, 30, 0).result, result::kBadIndex);

  const auto unit = [&](std::uint16_t code, std::int32_t axis, double value) {
    return client.SendRecord(code, 0, AxisUnitPayload{axis, value});
  };
  // The packed record's value, read by value (it lies unaligned).
  const auto unitOf = [&](std::uint16_t code) -> double {
    return RecordOf<AxisUnitPayload>(unit(code, 3, 0).data).value;
  };
  EXPECT_EQ(unitOf(command::kGetUnitDistance), 1.0) << "default";
  EXPECT_EQ(unit(command::kSetUnitDistance, 3, 1024.1).result, 0);
  EXPECT_EQ(unitOf(command::kGetUnitDistance), 1024.1) << "kept as the library converts with it";
  EXPECT_EQ(unit(command::kSetUnitSpeed, 3, -2.5).result, 0);
  EXPECT_EQ(unitOf(command::kGetUnitSpeed), -2.5);
  // 1e300 is finite, so a check for NaN and infinity alone would let it through. The read after
  // the loop shows that a refused value leaves the earlier -2.5 in place.
  for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_EQ(unit(command::kSetUnitSpeed, 3, bad).result, result::kBadPayload) << bad;
  }
  EXPECT_EQ(unitOf(command::kGetUnitSpeed), -2.5);
  // The axis in a unit record is signed, so a negative number arrives as such and has to be
  // refused, as well as one that is too high.
  EXPECT_EQ(unit(command::kSetUnitDistance, -1, 1.0).result, result::kBadIndex);
  EXPECT_EQ(unit(command::kGetUnitSpeed, 64, 0).result, result::kBadIndex);
  // The packed record is 12 bytes, a 4-byte axis and an 8-byte double; 11 is one short.
  EXPECT_EQ(client.Send(command::kGetUnitSpeed, 0, Bytes(11, 0)).result, result::kBadPayload);
}

TEST_F(DriveAxesCommands, TheCycleWritesTheConfiguredAxesStatusRecords) {
  // The status section exists only once a configuration is downloaded, and its place depends on
  // the input bytes mapped before it: 30 + 2 + 8 = 40.
  test::Download(client, network.board.Hardware(), DescribeVxc(DefaultBoardDescription().networks[0]));
  // Inputs: the drives' 30 bytes, the DI module's 2, the AI module's 8; the section follows.
  constexpr std::uint32_t kSection = 40;
  // Sets values straight in the model that no drive would produce here, so that they can be
  // recognised in the image: the emergency bits in the section header, the inputs in the record of
  // axis 2.
  network.net.Serve([](NetworkModel model) {
    EXPECT_TRUE(model.axes.HasSection());
    EXPECT_TRUE(model.axes.SetDigitalInputs(2, 0xBEEF));
    model.axes.SetEmergencyBits(0x2);
    return 0;
  });
  // Axis 1 is the second axis of the first drive: switched on and moved by
  // the board's commands, the record shows where its drive is.
  ASSERT_TRUE(network.net.RequestAlState(al::kOp));
  network.Step();
  const std::int32_t position = 12345;
  // The order matters: the network is in OP and has run a cycle before the servo command, and the
  // axis gets three cycles to switch on before it is told to move.
  EXPECT_EQ(client.SendRecord(command::kServo, 0, ServoPayload{1, 1, 0}).result, 0);
  network.Step(3);
  ASSERT_EQ(client.SendRecord(command::kMoveAbsoluteInTime, 0, AxisTimedPayload{1, position, 0.01}).result, 0);
  // At a cycle of 1 ms the 0.01 s move takes 10 cycles; 12 leave two to spare.
  network.Step(12);
  network.Step(10);  // the drive's position loop settles on the target

  EXPECT_EQ(RecordOf<std::uint32_t>(network.InputImage(kSection, 4)), 0x2u) << "the section header";
  // Reads 42 bytes, the length of a type 3 record. A type 0 record takes only 24, so the rest of
  // what is read then belongs to the records behind it.
  const auto record = [&](std::uint32_t offset) { return RecordOf<TEcmAxisStatus>(network.InputImage(offset, 42)); };
  // The section starts with a 4-byte header, then the records follow in axis order. Axis 1 lies at
  // 40 + 4 + 24 = 68 and axis 2 at 40 + 4 + 48 = 92.
  const TEcmAxisStatus axis1 = record(kSection + 4 + 24);
  EXPECT_EQ(axis1.RecType, 0);
  EXPECT_EQ(axis1.Mst, 0);
  EXPECT_EQ(axis1.Flg, vexo::AxisSts::kFlgServoOn);
  EXPECT_EQ(axis1.CmdCnt, position);
  EXPECT_EQ(axis1.FbkCnt, position) << "the drive stands where it was told";
  EXPECT_EQ(axis1.CmdSpd, 0);
  EXPECT_EQ(axis1.FbkSpd, 0);
  EXPECT_EQ(record(kSection + 4 + 48).DI, 0xBEEF);
  EXPECT_EQ(record(kSection + 4).Flg, 0) << "axis 0 is not enabled";

  // Axis 0 becomes record type 3: the records behind it move.
  ASSERT_EQ(client.SendRecord(command::kSetMioProperty, 0, AxisPropertyPayload{0, 60, 3}).result, 0);
  // The cycle writes the records, so the new type shows in the image only after a step. Axis 0 now
  // takes 42 bytes instead of 24, which moves axis 1 to 86 and axis 2 to 110.
  network.Step();
  EXPECT_EQ(record(kSection + 4).RecType, 3);
  EXPECT_EQ(record(kSection + 4 + 42).CmdCnt, position);
  EXPECT_EQ(record(kSection + 4 + 42 + 24).DI, 0xBEEF);
  network.net.Inspect([](NetworkView view) {
    // RecordOffset counts from the start of the input image, not of the section, and must agree
    // with where the cycle wrote.
    EXPECT_EQ(view.axes.RecordOffset(2), kSection + 4 + 42 + 24);
  });
}

// Three drives and an I/O module, configured by records a test adjusts.
class DriveAxisMapping : public ::testing::Test {
 protected:
  DriveAxisMapping() {
    description.slaves = {DefaultSlave(SlaveKind::ServoDrive, 2), DefaultSlave(SlaveKind::ServoDrive, 1),
                          DefaultSlave(SlaveKind::ServoDrive, 1), DefaultSlave(SlaveKind::DigitalInput16)};
    file = DescribeVxc(description);
  }
  // Maps whatever file holds at the time of the call, so a test edits file first and calls this
  // afterwards. The configuration and the virtual network end with the call; the tests ask the
  // returned axes only for assignments and record offsets.
  DriveAxes Mapped(int capacity) {
    NetworkConfig config;
    config.SetHeader(file.Header());
    for (std::size_t i = 0; i < file.slaves.size(); ++i) config.SetSlave(i, file.slaves[i]);
    for (std::size_t i = 0; i < file.inSections.size(); ++i) config.SetSection(false, i, file.inSections[i]);
    VirtualNetwork network(description);
    DriveAxes axes(capacity);
    axes.Map(config, network);
    return axes;
  }

  NetworkDescription description;
  VxcNetwork file;
};

TEST_F(DriveAxisMapping, AxesFollowStationAddressesAndPdoAssignments) {
  const DriveAxes axes = Mapped(64);
  struct Expected {
    int axis;
    std::size_t slave;
    int subAxis;
  };
  // The two-axis drive fills axes 0 and 1, the single-axis drives follow with 2 and 3. The I/O
  // module takes no axis, so axis 4 stays without an assignment.
  for (const Expected e : {Expected{0, 0, 0}, Expected{1, 0, 1}, Expected{2, 1, 0}, Expected{3, 2, 0}}) {
    const auto assignment = axes.AssignmentOf(e.axis);
    ASSERT_TRUE(assignment) << e.axis;
    EXPECT_EQ(assignment->slave, e.slave);
    EXPECT_EQ(assignment->subAxis, e.subAxis);
    EXPECT_TRUE(assignment->configured);
  }
  EXPECT_FALSE(axes.AssignmentOf(4));
}

TEST_F(DriveAxisMapping, ClaimsCapacityAndStationAddressesWithoutAnAxis) {
  // The low byte of the station address, less one, is the drive's first axis: 0x0002 gives axis 1.
  file.slaves[1].PhysAddr = 0x0002;  // claims axis 1, which the first drive holds
  file.slaves[2].PhysAddr = 0x0100;  // low byte 0: no axis
  const DriveAxes axes = Mapped(64);
  EXPECT_EQ(axes.AssignmentOf(1)->slave, 0u) << "the lower slave index keeps the axis";
  // A drive that loses its claim is not moved to another axis, so axis 2 stays empty although it
  // is free.
  EXPECT_FALSE(axes.AssignmentOf(2));
  EXPECT_FALSE(axes.AssignmentOf(3));

  // Builds the records afresh to undo the address changes above, so that only the capacity of 2
  // limits this mapping.
  file = DescribeVxc(description);
  const DriveAxes small = Mapped(2);
  ASSERT_TRUE(small.AssignmentOf(2));
  EXPECT_FALSE(small.AssignmentOf(2)->configured) << "beyond the board's capacity";
  EXPECT_FALSE(small.RecordOffset(2)) << "an unconfigured axis has no record";
  EXPECT_EQ(small.RecordOffset(1), *small.RecordOffset(0) + 24);
}

}  // namespace
}  // namespace sim

namespace sim {
namespace {

TEST(DriveAxesCapacity, ABoardOfEightAxesConfiguresTheFirstEight) {
  BoardDescription description;
  description.networkCount = 1;
  description.subsystemId = 0xA55F;
  // Three drives of four axes ask for 12 axes: 0 to 7 fall to the first two drives, 8 to 11 to the
  // third, which is past the capacity of 8.
  for (int i = 0; i < 3; ++i) description.networks[0].slaves.push_back(DefaultSlave(SlaveKind::ServoDrive, 4));
  SteppedNetwork network{description};
  EXPECT_EQ(network.board.Hardware().ConfigRead16(layout::kConfigSubsystemId), 0xA55F);
  CommandClient client{network.driver};
  test::Download(client, network.board.Hardware(), DescribeVxc(description.networks[0]));
  network.net.Inspect([](NetworkView view) {
    EXPECT_EQ(view.axes.Capacity(), 8);
    for (int axis = 0; axis < 12; ++axis) {
      // An axis past the capacity still has an assignment that names its drive; what it lacks is
      // the configured mark and a status record.
      ASSERT_TRUE(view.axes.AssignmentOf(axis)) << axis;
      EXPECT_EQ(view.axes.AssignmentOf(axis)->configured, axis < 8) << axis;
      EXPECT_EQ(view.axes.RecordOffset(axis).has_value(), axis < 8) << axis;
    }
  });
}

}  // namespace
}  // namespace sim
