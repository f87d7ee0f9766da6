// What an axis whose move was cut off reads, as an application meets it
// beside vexoecatd: with every link cut under the move no feedback comes
// from its drive, and with the network asked below SAFE-OP no image comes
// at all. Either way the axis reads what it is: its motion cut off (-2),
// standing, both speeds 0, and a start refused after another refused start
// leaves the state that was there.

#include "SimToolFixture.h"

namespace machine_test {
namespace {

constexpr int kAxis = 0;

class CutOffAxis : public SimTool {
 protected:
    // The axis on a long move at 2000 units/s.
    void StartLongMove() {
        ServoOn(kAxis);
        int err = -1;
        ASSERT_GT(ecmSxCfg_SetSpeedPatt(0, kAxis, 0, 0.0, 0.0, 2000.0, 100000.0, 100000.0, &err), 0) << err;
        ASSERT_GT(ecmSxMot_MoveStart(0, kAxis, 1.0e7, &err), 0) << err;
        ASSERT_TRUE(WaitUntil([] { return ecmSxSt_GetCurSpeed(0, kAxis, 1, nullptr) > 1000.0; }));
    }
};

TEST_F(CutOffAxis, WithEveryLinkCutUnderAMoveBothSpeedsReadZero) {
    StartLongMove();
    ASSERT_EQ(Tool({"link", "0", "down"}).status, 0);
    int err = 0;
    EXPECT_EQ(ecmSxSt_WaitCompt(0, kAxis, &err), 0);
    EXPECT_EQ(err, ecErr_MotDriveLost);
    const auto standing = MachinePosition(kAxis);
    ASSERT_TRUE(standing.has_value());
    EXPECT_EQ(ecmSxSt_IsBusy(0, kAxis, nullptr), 0);
    EXPECT_EQ(ecmSxSt_GetMotState(0, kAxis, nullptr), ecErr_MotDriveLost);
    EXPECT_EQ(ecmSxSt_GetCurSpeed(0, kAxis, 0, nullptr), 0.0) << "command speed";
    EXPECT_EQ(ecmSxSt_GetCurSpeed(0, kAxis, 1, nullptr), 0.0) << "feedback speed of a machine that stands";
    EXPECT_EQ(ecmSxSt_GetCurTorque(0, kAxis, nullptr), 0.0);
    EXPECT_EQ(MachinePosition(kAxis), standing);
}

// Below SAFE-OP a fast start is refused and the axis reads that refusal; a
// start refused after it leaves the axis reading it, not idle.
TEST_F(CutOffAxis, AStartRefusedAfterARefusedFastStartBelowSafeOpLeavesItsState) {
    StartLongMove();
    int err = -1;
    ASSERT_GT(ecNet_SetAlState(0, 2, &err), 0) << err;
    ASSERT_TRUE(WaitUntil([] { return ecmSxSt_GetMotState(0, kAxis, nullptr) == ecErr_MotDriveLost; }));
    EXPECT_GT(ecmSxMot_MoveStart_FF(0, kAxis, 100.0, &err), 0) << err;
    ASSERT_TRUE(WaitUntil([] { return ecmSxSt_GetMotState(0, kAxis, nullptr) == ecErr_BoardDriveNotReady; }));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(ecmSxMot_MoveStart(0, kAxis, 100.0, &err), 0);
        EXPECT_EQ(err, ecErr_BoardDriveNotReady);
        EXPECT_EQ(ecmSxSt_GetMotState(0, kAxis, nullptr), ecErr_BoardDriveNotReady) << "round " << round;
        EXPECT_EQ(ecmSxSt_GetCurSpeed(0, kAxis, 0, nullptr), 0.0);
        EXPECT_EQ(ecmSxSt_GetCurSpeed(0, kAxis, 1, nullptr), 0.0);
    }
}

}  // namespace
}  // namespace machine_test
