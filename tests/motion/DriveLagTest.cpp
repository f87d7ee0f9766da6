// The drive's position loop as an application sees it on the default
// board: a moving axis trails its command by about its speed times the
// loop's time constant, which the following-error counter and the deviation
// monitor show while the feedback speed is the command speed; once it
// stands it settles on its target, and a move with an in-position window
// ends only there. A following error set with the machine tool slows the
// loop down, and the motor still moves as a motor does.

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "MachineControl.h"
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

// A following error set with the machine tool slows the drive's loop down:
// stepped cycle by cycle, the motor falls behind as the move speeds up and
// catches up once it stands, never jumping, its speed reading the way it
// went each cycle; at speed it trails by the set counts more than its loop
// alone would.
TEST_F(DriveLag, ASetFollowingErrorGrowsAndDiesAwayAsTheMotorMoves) {
    Start();
    ServoOn(kAxis);
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, kAxis, 1.0, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, kAxis, 1.0, &err), 1) << err;
    Pattern(kAxis, 20000.0, 1e6, 1e6);  // 20 counts a cycle
    sim::MachineControl tool({&Board()});
    EXPECT_FALSE(tool.Run("following-error " + std::to_string(kAxis) + " -500").ok) << "a lag is 0 or more";
    ASSERT_TRUE(tool.Run("following-error " + std::to_string(kAxis) + " 500").ok);

    struct Cycle {
        std::int32_t target;
        std::int32_t position;
        std::int32_t speed;
    };
    const auto drive = [this] {
        Cycle cycle{};
        Engine().WithDrive(kAxis, [&](sim::ServoAxis& axis) {
            cycle = {axis.TargetPosition(), axis.ActualPosition(), axis.ActualVelocity()};
        });
        return cycle;
    };
    Board().StopCycles();
    const std::int32_t start = drive().position;
    ASSERT_GT(ecmSxMot_MoveStart(0, kAxis, 6000.0, &err), 0) << err;
    std::vector<Cycle> cycles;
    std::int32_t lagAtSpeed = 0;
    for (int n = 0; n < 5000 && !(cycles.size() > 2 && cycles.back().position == start + 6000 &&
                                  cycles.back().speed == 0); ++n) {
        ASSERT_TRUE(Board().CycleSourceOf(0).Step());
        cycles.push_back(drive());
        if (lagAtSpeed == 0 && cycles.back().target - start >= 5000)
            lagAtSpeed = cycles.back().target - cycles.back().position;
    }
    Board().StartCycles();
    ASSERT_EQ(cycles.back().position, start + 6000) << "the motor ends on the target";
    EXPECT_EQ(cycles.back().speed, 0);
    // The loop of 0.5 ms alone trails 20 counts a 1 ms cycle by 20 x e^-2 / (1 - e^-2).
    const double ownLag = 20.0 * std::exp(-2.0) / (1.0 - std::exp(-2.0));
    EXPECT_NEAR(lagAtSpeed, ownLag + 500.0, 2.0) << "at speed, 500 counts more than the loop's own";

    const double period = Engine().CyclePeriod();
    std::int32_t position = start;
    int cyclesStanding = 0;
    for (std::size_t n = 0; n < cycles.size(); ++n) {
        SCOPED_TRACE(n);
        const Cycle& now = cycles[n];
        const std::int32_t moved = now.position - position;
        ASSERT_EQ(now.speed, std::lround(moved / period)) << "the speed reading is the cycle's way";
        ASSERT_GE(moved, 0) << "never backwards";
        ASSERT_LE(moved, 21) << "never faster than the target ran";
        if (now.target == start + 6000) ++cyclesStanding;
        position = now.position;
    }
    EXPECT_GT(cyclesStanding, 10) << "it caught up over many cycles, not at once";
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, kAxis, 2, nullptr) == 0; }))
        << "command minus feedback";
}

}  // namespace
}  // namespace motion_test
