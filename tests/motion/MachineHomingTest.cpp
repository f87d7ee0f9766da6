// Homing on the default machine, nothing placed by the test: every homing
// mode of the board and every homing method of the drive finds home from
// either side of the home switch, the axis standing on home and reading the
// offset; a probe edge a board description places latches its position.

#include <cmath>
#include <sstream>

#include "BoardDescriptionFile.h"
#include "MotionFixture.h"

namespace motion_test {
namespace {

constexpr double kOffset = 77.0;

struct Case {
    int mode;
    double fromBelow;  // home from -3000, below the switch (500 to 1500 counts)
    double fromAbove;  // home from 3000, above it
};

class MachineHoming : public MotionTest {
 protected:
    // Axis 0 in counts, fast search and slow return (counts/s), steep ramps.
    void Ready() {
        int err = -1;
        ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 0, 1.0, &err), 1) << err;
        ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, 0, 1.0, &err), 1) << err;
        Pattern(0, 200000.0, 2e7, 2e7);
        ServoOn(0);
    }
    double MachinePosition() {
        double at = 0.0;
        Engine().WithDrive(0, [&](sim::ServoAxis& drive) { at = drive.MachinePosition(); });
        return at;
    }
    bool MachineAt(double position) {
        return fixtures::WaitUntil([&] { return std::fabs(MachinePosition() - position) < 0.5; });
    }
    // Moves axis 0 until the machine stands at `position` of its own counts.
    void StandAt(double position) {
        ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetOpModeDisp(0, 0, nullptr) == 8; }))
            << "the drive is back under the board after homing";
        int err = -1;
        const double shift = ecmSxSt_GetPosition(0, 0, 0, &err) - std::round(MachinePosition());
        ASSERT_EQ(ecmSxMot_MoveTo(0, 0, position + shift, &err), 1) << err;
        ASSERT_TRUE(MachineAt(position)) << MachinePosition();
    }
    void Home(int mode) {
        int err = -1;
        ASSERT_GT(ecmHomeCfg_SetMode(0, 0, mode, &err), 0) << err;
        ASSERT_GT(ecmHomeCfg_SetSpeedPatt(0, 0, 0, 200000.0, 2e7, 2e7, 20000.0, &err), 0) << err;
        ASSERT_GT(ecmHomeCfg_SetOffset(0, 0, kOffset, &err), 0) << err;
        ASSERT_EQ(ecmHomeMot_Move(0, 0, 0, &err), 1) << err;
    }
    void HomesFromEitherSide(const Case& c) {
        for (const double start : {-3000.0, 3000.0}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from " << start);
            StandAt(start);
            if (testing::Test::HasFatalFailure()) return;
            Home(c.mode);
            if (testing::Test::HasFatalFailure()) return;
            const double home = start < 0 ? c.fromBelow : c.fromAbove;
            EXPECT_TRUE(MachineAt(home)) << "stands on home: " << MachinePosition();
            EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetPosition(0, 0, 1, nullptr) == kOffset; }))
                << "home reads the offset: " << ecmSxSt_GetPosition(0, 0, 1, nullptr);
            EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, nullptr), kOffset);
        }
    }
};

// Switch: a positive search ends on the switch's lower edge, a negative one
// on its upper edge; then the index pulse beyond that edge (pulses at
// 125 + k x 250); index: the next pulse ahead; here: where it stands.
TEST_F(MachineHoming, EveryMethodOfTheDriveFindsHomeFromEitherSide) {
    Start();
    Ready();
    const Case cases[] = {
        {3, 375, 375},     {4, 375, 375},     {5, 1625, 1625},   {6, 1625, 1625},   {19, 500, 500},
        {20, 500, 500},    {21, 1500, 1500},  {22, 1500, 1500},  {33, -3125, 2875}, {34, -2875, 3125},
        {35, -3000, 3000}, {37, -3000, 3000},
    };
    for (const Case& c : cases) HomesFromEitherSide(c);
}

TEST_F(MachineHoming, EveryModeOfTheBoardFindsHomeFromEitherSide) {
    Start();
    Ready();
    const Case cases[] = {
        {101, 500, 500},     {102, 1500, 1500},   {103, 375, 375},   {104, 1625, 1625},
        {105, -2875, 3125},  {106, -3125, 2875},  {107, -3000, 3000},
    };
    for (const Case& c : cases) HomesFromEitherSide(c);
}

TEST_F(MachineHoming, AProbeEdgeTheDescriptionPlacesLatchesItsPosition) {
    std::istringstream text(
        "[board]\n[network 0]\n"
        "slave = servo-drive axes=2\n"
        "axis = 0 probe0=4000:rising,4200:falling\n"
        "slave = servo-drive\nslave = digital-input-16\nslave = digital-output-16\n"
        "slave = analog-input-4\nslave = analog-output-2\n");
    Start(sim::ParseBoardDescriptions(text, "probe.txt"));
    Ready();
    int err = -1;
    ASSERT_GT(ecmSxCfg_SetMioProp(0, 0, 60, 3, &err), 0) << err;  // records with all four positions
    ASSERT_GT(ecmSxCfg_SetTouchProbeFunc(0, 0, 0, 0x31, &err), 0) << err;  // its input, both edges
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetTouchProbeSts(0, 0, 0, nullptr) == 1; })) << "enabled";
    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 5000.0, &err), 1) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetTouchProbeSts(0, 0, 0, nullptr) == 7; }));
    EXPECT_EQ(ecmSxSt_GetTouchProbePos(0, 0, 0, &err), 4000.0);
    EXPECT_EQ(ecmSxSt_GetTouchProbePosN(0, 0, 0, &err), 4200.0);
}

}  // namespace
}  // namespace motion_test
