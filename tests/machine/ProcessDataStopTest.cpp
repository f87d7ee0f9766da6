// Axes moving when their network is asked below SAFE-OP, as an application
// meets it beside vexoecatd: the process data stop, so no input image
// shows what the board did with the moves. The wait for a move ends with
// -16, and from then on the axes read what they are: their motion cut off
// (-2, the drive left operation; an axis under velocity control of its
// drive idle), not busy, and a start is refused for its cause (-21204, the
// drives' slaves are not in OP), not as busy. Back in OP a move reaches its
// target.

#include <atomic>
#include <thread>

#include "SimToolFixture.h"

namespace machine_test {
namespace {

constexpr int kMoved = 0;     // a long point-to-point move
constexpr int kTurning = 2;   // a velocity move

class ProcessDataStop : public SimTool, public ::testing::WithParamInterface<int> {};

TEST_P(ProcessDataStop, TheAxesReadTheirMotionCutAndAStartIsRefusedForItsCause) {
    const int below = GetParam();
    ServoOn(kMoved);
    int err = -1;
    ASSERT_GT(ecmSxCfg_SetSpeedPatt(0, kMoved, 0, 0.0, 0.0, 2000.0, 100000.0, 100000.0, &err), 0) << err;
    ASSERT_GT(ecmSxMot_MoveStart(0, kMoved, 1.0e7, &err), 0) << err;
    StartVelocityMove(kTurning);
    ASSERT_TRUE(WaitUntil([] { return ecmSxSt_GetMotState(0, kMoved, nullptr) > 0; }));

    std::atomic<bool> waited{false};
    int waitResult = -1;
    int waitErr = 1;
    std::thread wait([&] {
        waitResult = ecmSxSt_WaitCompt(0, kMoved, &waitErr);
        waited.store(true);
    });
    ASSERT_GT(ecNet_SetAlState(0, static_cast<std::uint8_t>(below), &err), 0) << err;
    const bool ended = WaitUntil([&] { return waited.load(); });
    if (!ended) {
        // Let the wait go before the test ends.
        BringToOp();
        ecmSxMot_Stop(0, kMoved, 1, 0, nullptr);
    }
    wait.join();
    ASSERT_TRUE(ended) << "the wait ran on below SAFE-OP";
    EXPECT_EQ(waitResult, 0);
    EXPECT_EQ(waitErr, ecErr_NoProcessData);

    // The image is brought in line right after the waits are told.
    EXPECT_TRUE(WaitUntil([] { return ecmSxSt_IsBusy(0, kMoved, nullptr) == 0; })) << "the cut move reads busy";
    EXPECT_TRUE(WaitUntil([] { return ecmSxSt_IsBusy(0, kTurning, nullptr) == 0; }))
        << "the cut velocity move reads busy";
    EXPECT_EQ(ecmSxSt_GetMotState(0, kMoved, nullptr), -2);
    EXPECT_EQ(ecmSxSt_GetMotState(0, kTurning, nullptr), -2);
    EXPECT_EQ(ecmSxSt_GetCurSpeed(0, kMoved, 0, nullptr), 0.0);
    EXPECT_EQ(ecmSxSt_GetCurSpeed(0, kTurning, 1, nullptr), 0.0);
    int state = 0;
    EXPECT_EQ(ecmMxSt_IsBusy(0, 1, &kMoved, &state), 0);
    EXPECT_EQ(state, -2);

    for (int round = 0; round < 3; ++round) {
        err = 0;
        EXPECT_EQ(ecmSxMot_MoveStart(0, kMoved, 100.0, &err), 0);
        EXPECT_EQ(err, ecErr_BoardDriveNotReady) << "round " << round;
        EXPECT_EQ(ecmSxMot_VMoveStart(0, kTurning, 0, &err), 0);
        EXPECT_EQ(err, ecErr_BoardDriveNotReady) << "round " << round;
        EXPECT_EQ(ecmSxSt_IsBusy(0, kMoved, nullptr), 0) << "round " << round;
        EXPECT_EQ(ecmSxSt_GetMotState(0, kMoved, nullptr), -2) << "the refused start left the axis as it was";
    }

    // Back in OP the board's own states show, and a move reaches its target.
    BringToOp();
    EXPECT_EQ(ecmSxSt_GetMotState(0, kMoved, nullptr), -2) << "the board ended the move the same way";
    ServoOn(kMoved);
    const int from = ecmSxSt_GetCount(0, kMoved, 0, nullptr);
    EXPECT_EQ(ecmSxMot_MoveTo(0, kMoved, from + 500.0, &err), 1) << err;
    EXPECT_EQ(ecmSxSt_GetCount(0, kMoved, 0, nullptr), from + 500);
    EXPECT_EQ(ecmSxSt_GetCount(0, kMoved, 1, nullptr), from + 500);
}

INSTANTIATE_TEST_SUITE_P(Below, ProcessDataStop, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 2 ? std::string("PreOp") : std::string("Init");
                         });

}  // namespace
}  // namespace machine_test
