// The drives' own objects through the library: axis SDO access with the
// object stride of a two-axis drive and on a second drive, the torque and
// velocity targets and the mode display of a drive the board does not
// reach (its fallback by SDO, down to the motor running on the velocity
// written so), and the re-initialisation of a drive that entered OP.

#include <cmath>
#include <cstring>
#include <limits>

#include "EcmAxisInfo.h"
#include "MotionFixture.h"
#include "PendingDutyHooks.h"
#include "SharedWord.h"
#include "WdmMgr.h"
#include "motion/AxisSdo.h"
#include "network/SlaveAlState.h"

namespace motion_test {
namespace {

using DriveObjects = MotionTest;

TEST_F(DriveObjects, AxisSdoAccessReachesTheSubAxisObjectsOfEachDrive) {
    Start();
    int err = -1;
    const std::int8_t velocityMode = 9;
    EXPECT_GT(vexo::_ecmSx_WriteAxisSdo(0, 1, 0x6060, 0, 0, 1, &velocityMode, &err), 0) << err;
    EXPECT_EQ(DriveObject<std::int8_t>(0, 0x6860), 9) << "axis 1 is sub-axis 1 of the first drive: 0x6060 + 0x800";
    EXPECT_EQ(DriveObject<std::int8_t>(0, 0x6060), 8) << "sub-axis 0 keeps its mode";
    const std::int8_t torqueMode = 10;
    EXPECT_GT(vexo::_ecmSx_WriteAxisSdo(0, 2, 0x6060, 0, 0, 1, &torqueMode, &err), 0) << err;
    EXPECT_EQ(DriveObject<std::int8_t>(1, 0x6060), 10) << "axis 2 is the second drive's only axis";

    std::int8_t display = 0;
    EXPECT_EQ(vexo::_ecmSx_ReadAxisSdo(0, 1, 0x6061, 0, 0, 1, &display, &err), 1) << err;
    EXPECT_EQ(display, 9);
    EXPECT_EQ(ecmSxSt_GetOpModeDisp(0, 1, &err), 9) << "the board answers from the drive";
    EXPECT_EQ(err, 0);

    EXPECT_EQ(vexo::_ecmSx_ReadAxisSdo(0, 3, 0x6061, 0, 0, 1, &display, &err), 0);
    EXPECT_EQ(err, ecErr_BadSlave) << "an axis without a slave reaches no slave (not the whole network)";
    EXPECT_EQ(vexo::_ecmSx_WriteAxisSdo(0, 64, 0x6060, 0, 0, 1, &torqueMode, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
}

class SdoDrive : public MotionTest {
 protected:
    void SetUp() override {
        sim::BoardDescription board = sim::DefaultBoardDescription();
        board.networks[0].slaves[1].boardDriveTargets = false;  // axis 2's drive: targets by SDO only
        Start({board});
    }
};

TEST_F(SdoDrive, TargetsAndModeDisplayFallBackToTheDrivesObjects) {
    int err = -1;
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmSxMot_SetTargVel(0, 2, 1234.9, &err), 1) << err;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(CommandCodes(), (std::vector<std::uint16_t>{791, 47})) << "not served, then the drive's object";
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x60FF), 1234) << "cut toward zero";
    EXPECT_EQ(ecmSxMot_GetTargVel(0, 2, &err), 1234.0);
    EXPECT_EQ(ecmSxMot_SetTargVel(0, 2, -1234.9, &err), 1);
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x60FF), -1234);

    EXPECT_EQ(ecmSxMot_SetTargTorq(0, 2, -150, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::int16_t>(1, 0x6071), -150);
    EXPECT_EQ(ecmSxMot_GetTargTorq(0, 2, &err), -150);
    EXPECT_EQ(ecmSxSt_GetOpModeDisp(0, 2, &err), 8);
    EXPECT_EQ(err, 0);

    // The drive runs the velocity written into its object.
    ServoOn(2);
    EXPECT_EQ(ecmSxMot_SetTargVel(0, 2, 2000.0, &err), 1);
    ASSERT_EQ(ecmSxCfg_SetOperMode(0, 2, 9, &err), 1) << err;
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 2, 1, nullptr) > 200; }));
    EXPECT_EQ(ecmSxSt_GetCurSpeed(0, 2, 1, &err), 2000.0);
    EXPECT_EQ(ecmSxSt_GetOpModeDisp(0, 2, &err), 9);

    // The other drive's targets go to the board, no SDO.
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmSxMot_SetTargTorq(0, 0, 77, &err), 1);
    EXPECT_EQ(CommandCodes(), (std::vector<std::uint16_t>{790}));
    EXPECT_EQ(DriveObject<std::int16_t>(0, 0x6071), 77) << "the board wrote the drive's object itself";

    // An SDO failure after "not served" is the call's error.
    Board().Network(0).SetSlavePresent(1, false);
    EXPECT_TRUE(fixtures::WaitUntil([] { return vexo::_ecSlv_GetAlState(0, 1, nullptr) == 0; }));
    EXPECT_EQ(ecmSxMot_SetTargTorq(0, 2, 5, &err), 0);
    EXPECT_EQ(err, ecErr_CoeUnavailable);
}

TEST_F(SdoDrive, TargetsTheDriveCannotHoldAreRefusedAndNothingIsSent) {
    int err = -1;
    ASSERT_EQ(ecmSxMot_SetTargVel(0, 2, 1500.0, &err), 1) << err;
    ASSERT_EQ(ecmSxMot_SetTargTorq(0, 2, 120, &err), 1) << err;
    const double inf = std::numeric_limits<double>::infinity();
    for (const int axis : {0, 2}) {  // through the board, and the drive's objects
        for (const double velocity : {std::nan(""), inf, -inf, 1e12, 2147483648.0, -2147483649.0}) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << ", velocity " << velocity);
            Board().Script().ClearRecord();
            err = 0;
            EXPECT_EQ(ecmSxMot_SetTargVel(0, axis, velocity, &err), 0);
            EXPECT_EQ(err, ecErr_OutOfRange);
            EXPECT_TRUE(CommandCodes().empty());
        }
        for (const int torque : {32768, -32769, 70000}) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << ", torque " << torque);
            Board().Script().ClearRecord();
            err = 0;
            EXPECT_EQ(ecmSxMot_SetTargTorq(0, axis, torque, &err), 0);
            EXPECT_EQ(err, ecErr_OutOfRange);
            EXPECT_TRUE(CommandCodes().empty());
        }
    }
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x60FF), 1500);
    EXPECT_EQ(DriveObject<std::int16_t>(1, 0x6071), 120);

    // The ends of the drive's ranges still go through.
    EXPECT_EQ(ecmSxMot_SetTargVel(0, 2, -2147483648.9, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x60FF), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ecmSxMot_SetTargVel(0, 2, 2147483647.9, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x60FF), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ecmSxMot_SetTargTorq(0, 2, -32768, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::int16_t>(1, 0x6071), -32768);
}

TEST_F(DriveObjects, ADriveThatEnteredOpGetsItsModeAndOutputMaskAgain) {
    Start();
    int err = -1;
    const std::int8_t other = 9;
    ASSERT_GT(vexo::_ecmSx_WriteAxisSdo(0, 0, 0x6060, 0, 0, 1, &other, &err), 0);
    ASSERT_GT(vexo::_ecmSx_WriteAxisSdo(0, 1, 0x6060, 0, 0, 1, &other, &err), 0);
    ASSERT_GT(vexo::_ecmSx_WriteAxisSdo(0, 2, 0x6060, 0, 0, 1, &other, &err), 0);
    WdmNetCtxt& ctxt = *vexo::WdmMgr().GetNetCtxt(0, nullptr);
    vexo::SetBits(ctxt.AxisTbl[1].Flags, vexo::AxisFlags::kDoMaskSet);
    vexo::StoreShared(ctxt.AxisDoMask[1], 0x00030000u);

    vexo::_ecmSx_ReinitDriveAxes(0, 0);
    EXPECT_EQ(DriveObject<std::int8_t>(0, 0x6060), 8);
    EXPECT_EQ(DriveObject<std::int8_t>(0, 0x6860), 8);
    EXPECT_EQ(DriveObject<std::uint32_t>(0, 0x68FE, 2), 0x00030000u) << "axis 1's output mask";
    EXPECT_EQ(DriveObject<std::uint32_t>(0, 0x60FE, 2), 0u) << "axis 0 set no mask";
    EXPECT_EQ(DriveObject<std::int8_t>(1, 0x6060), 9) << "the other drive was not asked";
}

// On a loaded machine the board's next cycle may come only after the
// application has brought the network to OP and written a drive's mode: the
// board set its own mode with the configuration, and no late cycle sets it
// again over the application's.
TEST_F(DriveObjects, AModeWrittenInOpStandsThoughTheBoardsFirstCycleComesLate) {
    const std::vector<sim::BoardDescription> boards{sim::DefaultBoardDescription()};
    ASSERT_NO_FATAL_FAILURE(Serve(boards));
    Engine().Serve([](sim::NetworkModel model) {
        model.network.Slave(0).Coe().Dictionary().Set<std::int8_t>(0x6060, 0, 10);
    });
    Board().CycleSourceOf(0).Stop();
    ASSERT_NO_FATAL_FAILURE(BringToOp(boards.front().networks[0]));
    EXPECT_EQ(DriveObject<std::int8_t>(0, 0x6060), 8) << "the board's mode came with the configuration";

    int err = -1;
    const std::int8_t velocityMode = 9;
    ASSERT_GT(vexo::_ecmSx_WriteAxisSdo(0, 2, 0x6060, 0, 0, 1, &velocityMode, &err), 0) << err;
    ASSERT_TRUE(Board().CycleSourceOf(0).Step(2));
    EXPECT_EQ(DriveObject<std::int8_t>(1, 0x6060), 9) << "the application's mode stands";
    EXPECT_EQ(DriveObject<std::int8_t>(0, 0x6060), 8);
}

}  // namespace
}  // namespace motion_test
