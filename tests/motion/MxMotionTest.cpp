// Multi-axis moves through the library, the real driver and a simulated
// board serving 44 axes, running free: axes on both sides of axis 32 moved
// by one command, the busy test and the wait over the list, and a stop
// that waits until every listed axis is idle.

#include "MotionFixture.h"
#include "ProcessDataLayout.h"

namespace motion_test {
namespace {

sim::BoardDescription ElevenDrives() {
    sim::BoardDescription description;
    description.networkCount = 2;  // the two-network board serves 64 axes
    for (std::uint32_t k = 0; k < 11; ++k)
        description.networks[0].slaves.push_back(sim::DefaultSlave(sim::SlaveKind::ServoDrive, 4, k + 1));
    EXPECT_FALSE(sim::LayOutProcessData(description.networks[0]));
    return description;
}

class MxMotionTest : public MotionTest {
 protected:
    void SetUp() override {
        Start({ElevenDrives()});
        for (const int axis : {3, 33, 40}) {
            ServoOn(axis);
            int err = -1;
            ASSERT_EQ(ecmSxCfg_SetUnitDist(0, axis, 100.0, &err), 1) << err;
            ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, axis, 100.0, &err), 1) << err;
            Pattern(axis, 20.0, 500.0, 500.0);
        }
    }
};

TEST_F(MxMotionTest, OneCommandMovesAxesOnBothSidesOfAxis32) {
    const int axes[] = {40, 3, 33};
    const double distances[] = {-0.5, 1.25, 3.0};
    int err = -1;
    ASSERT_GT(ecmMxMot_MoveStart(0, 3, axes, distances, &err), 0) << err;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmMxSt_IsBusy(0, 3, axes, &err), 1) << "confirmed busy once started";
    EXPECT_GT(err, 0) << "a motion state";
    ASSERT_EQ(ecmMxSt_WaitCompt(0, 3, axes, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_DOUBLE_EQ(Position(40), -0.5);
    EXPECT_DOUBLE_EQ(Position(3), 1.25);
    EXPECT_DOUBLE_EQ(Position(33), 3.0);

    const double targets[] = {0.25, 0.5, 1.0};
    ASSERT_GT(ecmMxMot_MoveToStart_FF(0, 3, axes, targets, &err), 0) << err;
    ASSERT_EQ(ecmMxSt_WaitCompt_NB(0, 3, axes, &err), 1);
    EXPECT_DOUBLE_EQ(Position(40), 0.25);
    EXPECT_DOUBLE_EQ(Position(3), 0.5);
    EXPECT_DOUBLE_EQ(Position(33), 1.0);

    // The board's view of the command: both mask words.
    const auto sent = Payloads(202);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 32u);
    EXPECT_EQ(sent[0][0], 0x08);
    EXPECT_EQ(sent[0][4], 0x02);
    EXPECT_EQ(sent[0][5], 0x01);
}

TEST_F(MxMotionTest, AStopWithItsWaitReturnsWithEveryListedAxisIdle) {
    const int axes[] = {3, 40};
    const int dirs[] = {0, 1};
    int err = -1;
    ASSERT_GT(ecmMxMot_VMoveStart(0, 2, axes, dirs, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 40, nullptr) == 2; }));
    EXPECT_GT(Position(3), 0.0);
    EXPECT_LT(Position(40), 0.0);

    const double more[] = {1.0};
    EXPECT_EQ(ecmMxMot_MoveStart(0, 1, &axes[1], more, &err), 0);
    EXPECT_EQ(err, ecErr_AxisBusy);

    ASSERT_GT(ecmMxMot_Stop(0, 2, axes, 0, 1, &err), 0) << err;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmSxSt_GetMotState(0, 3, nullptr), 0);
    EXPECT_EQ(ecmSxSt_GetMotState(0, 40, nullptr), 0);
    EXPECT_EQ(ecmMxSt_IsBusy(0, 2, axes, &err), 0);
    EXPECT_EQ(err, 0);
}

}  // namespace
}  // namespace motion_test
