// Coordinated moves through the library against the real driver and a
// simulated board that runs free: blocking lines and arcs that end where
// they should with every map axis idle, the map's busy test and waits
// agreeing with the status records, stops with and without their wait,
// and a move ending in an axis alarm reported by the wait.

#include <cmath>
#include <functional>

#include "EcmAxisStatus.h"
#include "MotionFixture.h"
#include "coord/IxRouter.h"
#include "network/IndexCompletion.h"

namespace motion_test {
namespace {

class IxMoveTest : public MotionTest {
 protected:
    void SetUp() override {
        Start();
        for (int axis = 0; axis < 3; ++axis) {
            ServoOn(axis);
            int err = -1;
            ASSERT_EQ(ecmSxCfg_SetUnitDist(0, axis, 1000.0, &err), 1) << err;
            ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, axis, 1000.0, &err), 1) << err;
        }
        int err = -1;
        const int axes[3] = {1, 0, 2};
        ASSERT_GT(ecmIxCfg_MapAxes(0, kMap, 3, axes, &err), 0) << err;
        ASSERT_GT(ecmIxCfg_SetSpeedPatt(0, kMap, 1, 0, 0, 0, 50.0, 2000.0, 2000.0, &err), 0) << err;
    }
    bool AllIdle() {
        for (int axis = 0; axis < 3; ++axis)
            if (ecmSxSt_GetMotState(0, axis, nullptr) != 0) return false;
        return true;
    }
    static constexpr int kMap = 2;
};

TEST_F(IxMoveTest, BlockingLinesAndArcsEndOnTheirPointsWithEveryAxisIdle) {
    int err = -1;
    const double target[3] = {3.0, -4.0, 1.5};  // axes 1, 0, 2
    ASSERT_EQ(ecmIxMot_LineTo(0, kMap, target, &err), 1) << err;
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(AllIdle());
    EXPECT_DOUBLE_EQ(Position(1), 3.0);
    EXPECT_DOUBLE_EQ(Position(0), -4.0);
    EXPECT_DOUBLE_EQ(Position(2), 1.5);

    // A quarter circle about (0, 0) of the map's first two axes (1, 0).
    ASSERT_EQ(ecmIxMot_ArcAng_R_NB(0, kMap, -3.0, 4.0, 90.0, &err), 1) << err;
    EXPECT_NEAR(Position(1), 4.0, 1e-3);
    EXPECT_NEAR(Position(0), 3.0, 1e-3);
    EXPECT_DOUBLE_EQ(Position(2), 1.5);
    ASSERT_EQ(ecmIxMot_ArcPos_A(0, kMap, 0.0, 0.0, -4.0, -3.0, 0, &err), 1) << err;
    EXPECT_DOUBLE_EQ(Position(1), -4.0);
    EXPECT_DOUBLE_EQ(Position(0), -3.0);

    const double back[3] = {4.0, 3.0, -1.5};
    ASSERT_EQ(ecmIxMot_Line_NB(0, kMap, back, &err), 1) << err;
    EXPECT_DOUBLE_EQ(Position(1), 0.0);
    EXPECT_DOUBLE_EQ(Position(0), 0.0);
    EXPECT_DOUBLE_EQ(Position(2), 0.0);

    // The board's refusal comes back as the start's error: an end point off the circle.
    EXPECT_EQ(ecmIxMot_ArcPos_A(0, kMap, 1.0, 0.0, 5.0, 5.0, 0, &err), 0);
    EXPECT_LT(err, -21000);
}

// A working speed of 0 (or a master ratio of 0) gives no move: every
// speed-pattern setter of an axis or a map refuses it and sends nothing, so
// the pattern in force still runs the next move.
TEST_F(IxMoveTest, AWorkingSpeedOfZeroIsRefusedWhereItIsSetAndTheNextMovesRun) {
    Pattern(0, 50.0, 2000.0, 2000.0);
    struct Setter {
        const char* name;
        std::function<int(int*)> call;
    };
    const Setter setters[] = {
        {"axis", [](int* e) { return ecmSxCfg_SetSpeedPatt(0, 0, 0, 0.0, 0.0, 0.0, 100.0, 100.0, e); }},
        {"axis fast", [](int* e) { return ecmSxCfg_SetSpeedPatt_FF(0, 0, 0, 0.0, 0.0, 0.0, 100.0, 100.0, e); }},
        {"axis times", [](int* e) { return ecmSxCfg_SetSpeedPatt_Time(0, 0, 0, 0.0, 0.0, 0.0, 0.1, 0.1, e); }},
        {"axis times fast", [](int* e) { return ecmSxCfg_SetSpeedPatt_Time_FF(0, 0, 0, 0.0, 0.0, -0.0, 0.1, 0.1, e); }},
        {"axis strict times", [](int* e) { return ecmSxCfg_SetSpeedPatt_TimeStrict(0, 0, 0, 0.0, 0.0, 0.0, 0.1, 0.1, e); }},
        {"axis strict times fast",
         [](int* e) { return ecmSxCfg_SetSpeedPatt_TimeStrict_FF(0, 0, 0, 0.0, 0.0, 0.0, 0.1, 0.1, e); }},
        {"map", [](int* e) { return ecmIxCfg_SetSpeedPatt(0, kMap, 1, 0, 0.0, 0.0, 0.0, 100.0, 100.0, e); }},
        {"map fast", [](int* e) { return ecmIxCfg_SetSpeedPatt_FF(0, kMap, 1, 0, 0.0, 0.0, 0.0, 100.0, 100.0, e); }},
        {"map below a float", [](int* e) { return ecmIxCfg_SetSpeedPatt(0, kMap, 1, 0, 0.0, 0.0, 1e-50, 100.0, 100.0, e); }},
        {"map times", [](int* e) { return ecmIxCfg_SetSpeedPatt_Time(0, kMap, 1, 0, 0.0, 0.0, 0.0, 0.1, 0.1, e); }},
        {"map ratio", [](int* e) { return ecmIxCfg_SetSpeedPatt_MR(0, kMap, 0, 0.0, e); }},
        {"map ratio fast", [](int* e) { return ecmIxCfg_SetSpeedPatt_MR_FF(0, kMap, 0, 0.0, e); }},
    };
    for (const Setter& setter : setters) {
        SCOPED_TRACE(setter.name);
        Board().Script().ClearRecord();
        int err = 0;
        EXPECT_EQ(setter.call(&err), 0);
        EXPECT_EQ(err, ecErr_OutOfRange);
        EXPECT_TRUE(CommandCodes().empty()) << "nothing reaches the board";
    }
    int err = -1;
    ASSERT_EQ(ecmSxMot_Move(0, 0, 1.5, &err), 1) << err;
    EXPECT_DOUBLE_EQ(Position(0), 1.5);
    const double target[3] = {2.0, 1.0, -1.0};  // axes 1, 0, 2
    ASSERT_EQ(ecmIxMot_LineTo(0, kMap, target, &err), 1) << err;
    EXPECT_DOUBLE_EQ(Position(1), 2.0);
    EXPECT_DOUBLE_EQ(Position(0), 1.0);
    EXPECT_DOUBLE_EQ(Position(2), -1.0);
}

TEST_F(IxMoveTest, TheBusyTestAndTheWaitsFollowTheRecords) {
    int err = -1;
    EXPECT_EQ(ecmIxSt_IsBusy(0, kMap, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmIxSt_IsBusy(0, 9, &err), 0) << "a map without axes";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmIxSt_WaitCompt(0, 9, &err), 1);

    const double distances[3] = {10.0, 0.0, 0.0};
    const int index = ecmIxMot_LineStart(0, kMap, distances, &err);
    ASSERT_GT(index, 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 1, nullptr) == 2; }));
    EXPECT_EQ(ecmIxSt_IsBusy(0, kMap, &err), 1);
    EXPECT_EQ(err, 2) << "the first axis's motion state";
    EXPECT_GT(ecmSxSt_GetMotState(0, 0, nullptr), 0) << "an axis that does not travel moves with the map";
    EXPECT_EQ(ecmIxSt_WaitCompt(0, kMap, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(AllIdle());
    EXPECT_DOUBLE_EQ(Position(1), 10.0);
}

TEST_F(IxMoveTest, StopsEndTheMapsMotionAndAnAlarmFailsTheWait) {
    int err = -1;
    const double far[3] = {500.0, 500.0, 0.0};
    for (const int wait : {0, 1}) {
        SCOPED_TRACE(wait);
        ASSERT_GT(ecmIxMot_LineStart(0, kMap, far, &err), 0) << err;
        ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 0, nullptr) == 2; }));
        const int index = ecmIxMot_Stop(0, kMap, 0, wait, &err);
        ASSERT_GT(index, 0) << err;
        EXPECT_EQ(err, 0);
        if (wait != 0) {
            EXPECT_TRUE(AllIdle()) << "the wait returns once every axis is idle";
        }
        ASSERT_EQ(ecmIxSt_WaitCompt_NB(0, kMap, &err), 1);
        EXPECT_TRUE(AllIdle());
        EXPECT_LT(Position(1), 100.0) << "stopped on its way";
        EXPECT_NEAR(Position(1), Position(0), 1e-3) << "on the line";
    }

    ASSERT_GT(ecmIxMot_LineStart(0, kMap, far, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 0, nullptr) == 2; }));
    ASSERT_TRUE(Engine().RaiseDriveAlarm(0, 0x7500));
    EXPECT_EQ(ecmIxSt_WaitCompt(0, kMap, &err), 0);
    EXPECT_EQ(err, -1010) << "axis 0 in alarm";
    EXPECT_EQ(ecmSxSt_GetMotState(0, 1, nullptr), 0) << "the other axes hold";
}

// A helix has no blocking form: its start and the map's wait must see it
// from the start to its end, like every other path.
TEST_F(IxMoveTest, AHelixReadsBusyFromItsStartUntilItEnds) {
    for (int turn = 1; turn <= 3; ++turn) {
        SCOPED_TRACE(turn);
        int err = -1;
        const double helix[3] = {1.0, 0.0, 0.5};  // a full turn about (1, 0) of axes 1, 0; axis 2 rises 0.5
        const bool fast = turn == 2;
        ASSERT_GT(fast ? ecmIxMot_Helical_Start_FF(0, kMap, helix, 360.0, &err)
                       : ecmIxMot_Helical_Start(0, kMap, helix, 360.0, &err),
                  0)
            << err;
        EXPECT_EQ(ecmIxSt_IsBusy(0, kMap, &err), 1) << "busy from the start";
        EXPECT_EQ(ecmIxSt_WaitCompt(0, kMap, &err), 1);
        EXPECT_EQ(err, 0);
        EXPECT_TRUE(AllIdle());
        EXPECT_NEAR(Position(2), 0.5 * turn, 1e-9) << "the wait returned before the helix ended";
        EXPECT_NEAR(Position(1), 0.0, 1e-3);
        EXPECT_NEAR(Position(0), 0.0, 1e-3);
        const double step[3] = {0.0, 0.0, 0.0};
        EXPECT_EQ(ecmIxMot_Line(0, kMap, step, &err), 1) << "the next start is taken: " << err;
    }
}

// The library's view of a map is what the board holds: a remap the board
// refuses while the map runs (waited for or not) leaves the map's axes as
// they were, so the next line reads as many values as the map has.
TEST_F(IxMoveTest, ARefusedRemapLeavesTheMapAsTheBoardHoldsIt) {
    int err = -1;
    const int pair[2] = {0, 1};
    ASSERT_GT(ecmIxCfg_MapAxes(0, 0, 2, pair, &err), 0) << err;
    ASSERT_GT(ecmIxCfg_SetSpeedPatt(0, 0, 1, 0, 0, 0, 50.0, 2000.0, 2000.0, &err), 0) << err;
    const int three[3] = {0, 1, 2};
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast form" : "plain form");
        const double far[2] = {3.0, 3.0};
        ASSERT_GT(ecmIxMot_LineStart(0, 0, far, &err), 0) << err;
        if (fast) {
            EXPECT_GT(ecmIxCfg_MapAxes_FF(0, 0, 3, three, &err), 0) << "the fast form does not wait for the board";
        } else {
            EXPECT_EQ(ecmIxCfg_MapAxes(0, 0, 3, three, &err), 0);
            EXPECT_EQ(err, -21203) << "the map runs";
        }
        ASSERT_EQ(ecmIxSt_WaitCompt(0, 0, &err), 1) << err;
        // The fast form's refusal arrives on its own.
        std::uint16_t axes[vexo::kMaxAxes];
        EXPECT_TRUE(fixtures::WaitUntil([&] { return vexo::_ecmIx_GetAxisList(0, 0, axes) == 2; }));
        const double before = Position(2);
        const double back[2] = {-1.0, -2.0};  // exactly the map's two values
        Board().Script().ClearRecord();
        ASSERT_EQ(ecmIxMot_Line(0, 0, back, &err), 1) << err;
        EXPECT_EQ(err, 0);
        EXPECT_DOUBLE_EQ(Position(2), before) << "axis 2 is no map axis";
        ASSERT_EQ(Payloads(230).size(), 1u);
        EXPECT_EQ(Payloads(230)[0].size(), 4u + 2 * 8) << "two values sent";
    }
    EXPECT_DOUBLE_EQ(Position(0), 4.0) << "twice 3 forward and 1 back";
    EXPECT_DOUBLE_EQ(Position(1), 2.0);
}

TEST_F(IxMoveTest, AMapOfAnAxisNamedTwiceOrOutsideTheAxesIsRefusedBeforeSending) {
    struct BadList {
        const char* what;
        int axes[3];
    };
    const BadList lists[] = {
        {"axis 1 twice", {1, 1, 0}},
        {"axis 0 twice, apart", {0, 2, 0}},
        {"65537 is no axis 1", {0, 65537, 2}},
        {"a negative axis", {0, -256, 2}},
    };
    Board().Script().ClearRecord();
    for (const BadList& list : lists) {
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(testing::Message() << list.what << (fast ? ", fast form" : ""));
            int err = 0;
            const int count = list.axes[2] == 0 && list.axes[1] == 1 ? 2 : 3;
            EXPECT_EQ(fast ? ecmIxCfg_MapAxes_FF(0, 4, count, list.axes, &err)
                           : ecmIxCfg_MapAxes(0, 4, count, list.axes, &err),
                      0);
            EXPECT_EQ(err, ecErr_BadAxis);
        }
    }
    EXPECT_TRUE(Payloads(220).empty()) << "nothing reached the board";
    int err = -1;
    EXPECT_EQ(ecmIxSt_WaitCompt(0, 4, &err), 1) << "map 4 still has no axes";
}

}  // namespace
}  // namespace motion_test
