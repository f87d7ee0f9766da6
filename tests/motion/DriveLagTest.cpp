// The drive's own position loop as an application sees it on the default
// board, nothing set by the test: a moving axis trails its command by about
// its speed times the loop's time constant, which the following-error
// counter and the deviation monitor show while the feedback speed is the
// command speed; once it stands it settles on its target, and a move with
// an in-position window ends only there.

#include <array>
#include <cstdlib>

#include "MotionFixture.h"

namespace motion_test {
namespace {

using DriveLag = MotionTest;

constexpr int kAxis = 0;
constexpr int kAll = 5;
constexpr int kIdle = 4;
constexpr int kConstantSpeed = 2;

TEST_F(DriveLag, AMovingAxisTrailsItsCommandAndSettlesOnItsTarget) {
    Start();
    ServoOn(kAxis);
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, kAxis, 1.0, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, kAxis, 1.0, &err), 1) << err;
    // 100 counts a cycle: a loop of 0.5 ms trails a 1 ms cycle's steps by
    // 100 x e^-2 / (1 - e^-2), about 16 counts.
    Pattern(kAxis, 100000.0, 1e7, 1e7);
    std::array<TEcmMPMonSectData, 6> records{};
    const auto read = [&] {
        int readErr = -1;
        EXPECT_EQ(ecmMPMon_ReadAxisData(0, kAxis, records.data(), &readErr), 1) << readErr;
        return records;
    };
    ASSERT_GT(ecmSxCfg_SetMioProp(0, kAxis, 60, 1, &err), 0) << err;  // a record the monitor samples
    ASSERT_EQ(ecmMPMon_AddAxis(0, kAxis, &err), 1) << err;
    ASSERT_EQ(ecmMPMon_SetAxisEnable(0, kAxis, 1, &err), 1) << err;

    ASSERT_GT(ecmSxMot_VMoveStart(0, kAxis, 0, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, kAxis, nullptr) == kConstantSpeed; }));
    ASSERT_TRUE(fixtures::WaitUntil([&] { return read()[kConstantSpeed].Samples > 20; }));
    EXPECT_NEAR(ecmSxSt_GetCount(0, kAxis, 2, &err), 16, 1) << "command minus feedback";
    EXPECT_NEAR(records[kConstantSpeed].DevMax, 16, 1);
    EXPECT_NEAR(records[kConstantSpeed].DevAvg, 16, 1);
    EXPECT_EQ(ecmSxSt_GetCurSpeed(0, kAxis, 1, &err), 100000.0) << "the feedback keeps the command's speed";
    ASSERT_GT(ecmSxMot_Stop(0, kAxis, 1, 1, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, kAxis, nullptr) == 0; }));
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, kAxis, 2, nullptr) == 0; })) << "it settles";

    // With an in-position window of one count the move ends only where the
    // drive stands on its target.
    ASSERT_EQ(ecmSxCfg_SetMastInp_Cnt(0, kAxis, 1, 1, &err), 1) << err;
    const double target = ecmSxSt_GetPosition(0, kAxis, 0, &err) - 20000.0;
    ASSERT_EQ(ecmSxMot_MoveTo(0, kAxis, target, &err), 1) << err;
    EXPECT_LE(std::abs(ecmSxSt_GetCount(0, kAxis, 2, &err)), 1) << "the move ended inside the window";
    EXPECT_TRUE(fixtures::WaitUntil([&] { return read()[kIdle].Samples > 0; }));
    EXPECT_GT(read()[kAll].DevMax, 10u) << "the way back trailed as well";
}

}  // namespace
}  // namespace motion_test
