// Starts the board refuses and waits on a network whose process data do
// not run, as an application meets them beside vexoecatd: after the load
// (network in INIT) every start is refused with -21204 and leaves its axes
// idle, and every wait for what the input image shows ends at once with
// -16 instead of waiting for OP; in OP with the servo off a blocking move is
// refused with -21201 and returns with the axis idle, so that the next
// start is refused for what it is, not as busy.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimToolFixture.h"

namespace machine_test {
namespace {

constexpr int kMap = 0;
const int kMapAxes[] = {0, 1};
const int kAllAxes[] = {0, 1, 2};
const double kDistances[] = {100.0, 100.0, 100.0};

bool AnyAxisBusy() {
    for (const int axis : kAllAxes)
        if (ecmSxSt_IsBusy(0, axis, nullptr) != 0) return true;
    return false;
}

struct Start {
    const char* name;
    std::function<int(int*)> call;
};

// Every kind of start, in its sending and its blocking forms.
std::vector<Start> Starts() {
    return {
        {"ecmSxMot_MoveStart", [](int* err) { return ecmSxMot_MoveStart(0, 0, 100.0, err); }},
        {"ecmSxMot_Move", [](int* err) { return int{ecmSxMot_Move(0, 0, 100.0, err)}; }},
        {"ecmSxMot_MoveTo_NB", [](int* err) { return int{ecmSxMot_MoveTo_NB(0, 1, 100.0, err)}; }},
        {"ecmSxMot_Move_InTime", [](int* err) { return int{ecmSxMot_Move_InTime(0, 2, 100.0, 0.5, err)}; }},
        {"ecmSxMot_VMoveStart", [](int* err) { return ecmSxMot_VMoveStart(0, 2, 0, err); }},
        {"ecmHomeMot_MoveStart", [](int* err) { return ecmHomeMot_MoveStart(0, 0, 0, err); }},
        {"ecmHomeMot_Move", [](int* err) { return int{ecmHomeMot_Move(0, 1, 0, err)}; }},
        {"ecmMxMot_MoveStart", [](int* err) { return ecmMxMot_MoveStart(0, 3, kAllAxes, kDistances, err); }},
        {"ecmIxMot_LineStart", [](int* err) { return ecmIxMot_LineStart(0, kMap, kDistances, err); }},
        {"ecmIxMot_Line", [](int* err) { return int{ecmIxMot_Line(0, kMap, kDistances, err)}; }},
    };
}

void MapAxes() {
    int err = -1;
    ASSERT_GT(ecmIxCfg_MapAxes(0, kMap, 2, kMapAxes, &err), 0) << err;
}

// A wait of the library, run on a thread of its own.
struct Wait {
    const char* name;
    std::function<int(int*)> call;
};

std::vector<Wait> Waits() {
    const auto image = static_cast<std::uint32_t>(ecNet_GetLastPDOIdx(0, nullptr));
    return {
        {"ecmSxSt_WaitCompt", [](int* err) { return int{ecmSxSt_WaitCompt(0, 0, err)}; }},
        {"ecmSxSt_WaitCompt_NB", [](int* err) { return int{ecmSxSt_WaitCompt_NB(0, 1, err)}; }},
        {"ecmSxMot_Stop with its wait", [](int* err) { return ecmSxMot_Stop(0, 2, 0, 1, err) > 0 ? 1 : 0; }},
        {"ecmHomeSt_WaitCompt", [](int* err) { return int{ecmHomeSt_WaitCompt(0, 0, err)}; }},
        {"ecmIxSt_WaitCompt", [](int* err) { return int{ecmIxSt_WaitCompt(0, kMap, err)}; }},
        {"ecmIxSt_WaitCompt_NB", [](int* err) { return int{ecmIxSt_WaitCompt_NB(0, kMap, err)}; }},
        {"ecmMxSt_WaitCompt", [](int* err) { return int{ecmMxSt_WaitCompt(0, 3, kAllAxes, err)}; }},
        {"ecmMxSt_WaitCompt_NB", [](int* err) { return int{ecmMxSt_WaitCompt_NB(0, 3, kAllAxes, err)}; }},
        {"ecNet_WaitPDOIdxCompt", [image](int* err) { return int{ecNet_WaitPDOIdxCompt(0, image, err)}; }},
        {"ecNet_WaitPDOIdxCompt_NB", [image](int* err) { return int{ecNet_WaitPDOIdxCompt_NB(0, image, err)}; }},
    };
}

// What a wait gave, and whether it had given it before the network came to OP.
struct WaitOutcome {
    std::atomic<bool> done{false};
    bool beforeOp = false;
    int result = -1;
    int err = 1;
};

TEST_F(FreshHost, BeforeOpEveryStartIsRefusedWithMinus21204AndLeavesItsAxesIdle) {
    MapAxes();
    for (const Start& start : Starts()) {
        SCOPED_TRACE(start.name);
        int err = 0;
        EXPECT_EQ(start.call(&err), 0);
        EXPECT_EQ(err, ecErr_BoardDriveNotReady) << "the drives' slaves are not in OP";
        EXPECT_FALSE(AnyAxisBusy()) << "at once after the refusal";
        EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), 0);
    }
    // A fast start does not read the board's answer; its axis is idle again
    // by the next cycle, not only once OP comes.
    int err = -1;
    EXPECT_GT(ecmSxMot_MoveStart_FF(0, 0, 100.0, &err), 0) << err;
    EXPECT_TRUE(WaitUntil([] { return !AnyAxisBusy(); }));
}

TEST_F(FreshHost, BeforeOpEveryWaitEndsAtOnceWithMinus16AndARefusedMoveNeverReadsAsMade) {
    MapAxes();
    int err = 0;
    ASSERT_EQ(ecmSxMot_MoveStart(0, 0, 100.0, &err), 0);
    ASSERT_NE(err, 0);

    // All waits at once: each should end by itself; OP comes only after
    // they ended or a generous limit passed (a wait still running then
    // ends with OP, as it did before waits were bounded).
    const std::vector<Wait> waits = Waits();
    std::vector<std::unique_ptr<WaitOutcome>> outcomes;
    std::vector<std::thread> threads;
    for (const Wait& wait : waits) {
        outcomes.push_back(std::make_unique<WaitOutcome>());
        threads.emplace_back([&wait, &outcome = *outcomes.back()] {
            outcome.result = wait.call(&outcome.err);
            outcome.done.store(true);
        });
    }
    const auto allDone = [&] {
        for (const auto& outcome : outcomes)
            if (!outcome->done.load()) return false;
        return true;
    };
    WaitUntil(allDone);
    for (const auto& outcome : outcomes) outcome->beforeOp = outcome->done.load();
    BringToOp();
    for (std::thread& thread : threads) thread.join();

    for (std::size_t k = 0; k < waits.size(); ++k) {
        SCOPED_TRACE(waits[k].name);
        EXPECT_TRUE(outcomes[k]->beforeOp) << "the wait ran until OP came";
        EXPECT_EQ(outcomes[k]->result, 0);
        EXPECT_EQ(outcomes[k]->err, ecErr_NoProcessData);
    }

    // In OP the refused move has not been made, and the axis reads idle.
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, nullptr), 0);
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), 0);
    EXPECT_EQ(ecmSxSt_IsBusy(0, 0, nullptr), 0);
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 1) << "with process data an idle axis has nothing to wait for";
    EXPECT_EQ(err, 0);
}

// In OP with the servos off: a refused blocking start returns with its
// axes idle, so that a start right after it is refused for the servo, and
// never as busy.
TEST_F(SimTool, ARefusedBlockingStartReturnsWithItsAxesIdle) {
    MapAxes();
    for (const Start& start : Starts()) {
        SCOPED_TRACE(start.name);
        for (int round = 0; round < 5; ++round) {
            int err = 0;
            EXPECT_EQ(start.call(&err), 0);
            EXPECT_EQ(err, ecErr_BoardServoOff);
            EXPECT_FALSE(AnyAxisBusy()) << "round " << round;
            EXPECT_EQ(ecmSxMot_MoveStart(0, 0, 10.0, &err), 0);
            EXPECT_EQ(err, ecErr_BoardServoOff) << "round " << round;
        }
    }
}

// After a link comes back the drive is off: the move tried before the
// servo-on is refused for it, and the move right after the servo-on starts.
TEST_F(SimTool, AfterALinkRestoreTheMoveRightAfterTheServoOnStarts) {
    ServoOn(2);
    ASSERT_EQ(Tool({"link", "1", "down"}).status, 0);
    ASSERT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 1, nullptr) == 0; }));
    ASSERT_EQ(Tool({"link", "1", "up"}).status, 0);
    ASSERT_TRUE(WaitUntil([] { return AllSlavesIn(8); }));
    ASSERT_TRUE(WaitUntil([] { return ecmSxCtl_GetSvon(0, 2, nullptr) == 0; }));

    int err = 0;
    EXPECT_EQ(ecmSxMot_Move(0, 2, 100.0, &err), 0);
    EXPECT_EQ(err, ecErr_BoardServoOff);
    EXPECT_EQ(ecmSxSt_IsBusy(0, 2, nullptr), 0);
    ASSERT_GT(ecmSxCtl_SetSvon(0, 2, 1, &err), 0) << err;
    EXPECT_GT(ecmSxMot_MoveStart(0, 2, 100.0, &err), 0) << err;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 2, &err), 1) << err;
}

}  // namespace
}  // namespace machine_test
