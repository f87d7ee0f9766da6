// Fast starts (_FF) the board refuses, as an application meets them beside
// vexoecatd: the fast forms only post their command, so the refusal reaches
// the application through what it reads of the axis afterwards. Every wait
// for the start's axes (here, in another process too, and the stop with its
// wait after a velocity start) then ends with 0 and the board's refusal,
// the motion state reads it, nothing moved, and the next start is judged
// afresh. Fast starts the board takes end as they always did.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SimToolFixture.h"

namespace machine_test {
namespace {

constexpr int kMap = 0;
const int kMapAxes[] = {0, 1};
const int kAllAxes[] = {0, 1, 2};
const int kDirections[] = {0, 0, 0};
const int kHomingArgs[] = {0, 0, 0};
const double kDistances[] = {100.0, 100.0, 100.0};

// A fast start and the wait an application would follow it with; both
// report through the error pointer.
struct FastStart {
    const char* name;
    std::vector<int> axes;  // the axes it starts
    std::function<int(int*)> start;
    std::function<int(int*)> wait;
};

int SxWait(int axis, int* err) { return ecmSxSt_WaitCompt(0, axis, err); }

std::vector<FastStart> FastStarts() {
    return {
        {"ecmSxMot_MoveStart_FF", {0}, [](int* err) { return ecmSxMot_MoveStart_FF(0, 0, 100.0, err); },
         [](int* err) { return SxWait(0, err); }},
        {"ecmSxMot_MoveToStart_FF", {1}, [](int* err) { return ecmSxMot_MoveToStart_FF(0, 1, 100.0, err); },
         [](int* err) { return int{ecmSxSt_WaitCompt_NB(0, 1, err)}; }},
        {"ecmSxMot_MoveStart_InTime_FF", {2},
         [](int* err) { return ecmSxMot_MoveStart_InTime_FF(0, 2, 100.0, 0.5, err); },
         [](int* err) { return SxWait(2, err); }},
        {"ecmSxMot_MoveToStart_InTime_FF", {0},
         [](int* err) { return ecmSxMot_MoveToStart_InTime_FF(0, 0, 100.0, 0.5, err); },
         [](int* err) { return SxWait(0, err); }},
        {"ecmSxMot_VMoveStart_FF, then the stop with its wait", {2},
         [](int* err) { return ecmSxMot_VMoveStart_FF(0, 2, 0, err); },
         [](int* err) { return ecmSxMot_Stop(0, 2, 0, 1, err) > 0 ? 1 : 0; }},
        {"ecmMxMot_MoveStart_FF", {0, 1, 2},
         [](int* err) { return ecmMxMot_MoveStart_FF(0, 3, kAllAxes, kDistances, err); },
         [](int* err) { return int{ecmMxSt_WaitCompt(0, 3, kAllAxes, err)}; }},
        {"ecmMxMot_MoveToStart_FF", {0, 1, 2},
         [](int* err) { return ecmMxMot_MoveToStart_FF(0, 3, kAllAxes, kDistances, err); },
         [](int* err) { return int{ecmMxSt_WaitCompt_NB(0, 3, kAllAxes, err)}; }},
        // The multi-axis stop's wait reports nothing: the wait after it does.
        {"ecmMxMot_VMoveStart_FF, then the stop with its wait", {0, 1, 2},
         [](int* err) { return ecmMxMot_VMoveStart_FF(0, 3, kAllAxes, kDirections, err); },
         [](int* err) {
             if (ecmMxMot_Stop(0, 3, kAllAxes, 0, 1, err) == 0) return -1;
             return int{ecmMxSt_WaitCompt(0, 3, kAllAxes, err)};
         }},
        {"ecmHomeMot_MoveStart_FF", {1}, [](int* err) { return ecmHomeMot_MoveStart_FF(0, 1, 0, err); },
         [](int* err) { return int{ecmHomeSt_WaitCompt(0, 1, err)}; }},
        {"ecmHomeMot_MoveStartAll_FF", {0, 1, 2},
         [](int* err) { return ecmHomeMot_MoveStartAll_FF(0, 3, kAllAxes, kHomingArgs, err); },
         [](int* err) { return int{ecmHomeSt_WaitCompt(0, 2, err)}; }},
        {"ecmIxMot_LineStart_FF", {0, 1}, [](int* err) { return ecmIxMot_LineStart_FF(0, kMap, kDistances, err); },
         [](int* err) { return int{ecmIxSt_WaitCompt(0, kMap, err)}; }},
        {"ecmIxMot_LineToStart_FF", {0, 1},
         [](int* err) { return ecmIxMot_LineToStart_FF(0, kMap, kDistances, err); },
         [](int* err) { return int{ecmIxSt_WaitCompt_NB(0, kMap, err)}; }},
    };
}

class RefusedFastStart : public SimTool {
 protected:
    void SetUp() override {
        SimTool::SetUp();
        int err = -1;
        ASSERT_GT(ecmIxCfg_MapAxes(0, kMap, 2, kMapAxes, &err), 0) << err;
        for (const int axis : kAllAxes) {
            const auto machine = MachinePosition(axis);
            ASSERT_TRUE(machine.has_value());
            machine_.push_back(*machine);
        }
    }

    // Every fast start is refused with `refusal`: its start returns an index
    // with error 0, its wait 0 with the refusal, its axes read the refusal
    // and idle at once, and none of them moved.
    void ExpectEveryFastStartRefused(int refusal) {
        for (const FastStart& fast : FastStarts()) {
            SCOPED_TRACE(fast.name);
            for (int round = 0; round < 3; ++round) {
                int err = -1;
                EXPECT_GT(fast.start(&err), 0) << "a fast start only posts its command";
                EXPECT_EQ(err, 0);
                err = 0;
                EXPECT_EQ(fast.wait(&err), 0) << "round " << round << ": the refused start read as made";
                EXPECT_EQ(err, refusal) << "round " << round;
                for (const int axis : fast.axes) {
                    int state = 0;
                    EXPECT_EQ(ecmSxSt_IsBusy(0, axis, &state), 0) << "axis " << axis;
                    EXPECT_EQ(state, refusal) << "axis " << axis;
                    EXPECT_EQ(ecmSxSt_GetMotState(0, axis, nullptr), refusal) << "axis " << axis;
                    EXPECT_EQ(ecmHomeSt_IsBusy(0, axis, nullptr), 0) << "axis " << axis;
                    EXPECT_EQ(ecmSxSt_GetCount(0, axis, 0, nullptr), 0) << "axis " << axis;
                }
            }
        }
        for (const int axis : kAllAxes)
            EXPECT_EQ(MachinePosition(axis), machine_[static_cast<std::size_t>(axis)]) << "axis " << axis << " moved";
    }

    // A start of axis 0 the board takes: it moves to its target, and a
    // refusal shown before is gone.
    void ExpectAcceptedFastMove() {
        ServoOn(0);
        int err = -1;
        const int before = ecmSxSt_GetCount(0, 0, 0, nullptr);
        ASSERT_GT(ecmSxMot_MoveStart_FF(0, 0, 100.0, &err), 0) << err;
        EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 1) << err;
        EXPECT_EQ(err, 0);
        EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), 0);
        EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, nullptr), before + 100);
    }

    std::vector<long> machine_;
};

TEST_F(RefusedFastStart, InOpWithTheServoOffEveryWaitEndsWithMinus21201) {
    ExpectEveryFastStartRefused(ecErr_BoardServoOff);
    ExpectAcceptedFastMove();
}

TEST_F(RefusedFastStart, InSafeOpEveryWaitEndsWithMinus21204) {
    int err = -1;
    ASSERT_GT(ecNet_SetAlState(0, 4, &err), 0) << err;
    ASSERT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == 4 && AllSlavesIn(4); }));
    ExpectEveryFastStartRefused(ecErr_BoardDriveNotReady);
    BringToOp();
    ExpectAcceptedFastMove();
}

TEST_F(RefusedFastStart, WithTheLinkCutEveryWaitEndsWithTheBoardsRefusal) {
    ASSERT_EQ(Tool({"link", "0", "down"}).status, 0);
    ASSERT_TRUE(WaitUntil([] { return AllSlavesIn(0); }));
    ExpectEveryFastStartRefused(ecErr_BoardDriveNotReady);
}

// The refusal is kept where every process reads the axis: a wait in
// another process, started after the refusal came, reports it as well.
TEST_F(RefusedFastStart, AWaitInAnotherProcessReportsTheRefusal) {
    int err = -1;
    ASSERT_GT(ecmSxMot_MoveStart_FF(0, 0, 100.0, &err), 0) << err;
    ASSERT_TRUE(WaitUntil([] { return ecmSxSt_GetMotState(0, 0, nullptr) == ecErr_BoardServoOff; }));
    const Outcome peer = RunProgram(root_.Path(), WAIT_PEER_PATH, {"0"});
    ASSERT_EQ(peer.status, 0) << peer.err;
    EXPECT_EQ(peer.out, "0 -21201 -21201\n") << "the wait's result, its error and the motion state";
}

// Starts the board refuses because a move runs on their axes: a start of
// the map while its move runs (map moves make no busy test of their own in
// the library, so the board judges them). The process that posted the
// refused start learns it from its wait at once, and reads it as the axes'
// state once they stand; the process whose move runs gets that move's own
// outcome.
class RefusedWhileAMoveRuns : public RefusedFastStart {
 protected:
    // The map's axes on a line move of `distance` at 1000 units/s.
    void StartMapMove(double distance) {
        ServoOn(0);
        ServoOn(1);
        int err = -1;
        ASSERT_GT(ecmIxCfg_SetSpeedPatt(0, kMap, 1, 0, 0.0, 0.0, 1000.0, 100000.0, 100000.0, &err), 0) << err;
        const double distances[] = {distance, distance};
        ASSERT_GT(ecmIxMot_LineStart_FF(0, kMap, distances, &err), 0) << err;
        ASSERT_TRUE(WaitUntil([] {
            const int state = ecmSxSt_GetMotState(0, 0, nullptr);
            return state > 0 && state != 14;
        }));
    }
    static bool MapStands() { return ecmSxSt_IsBusy(0, 0, nullptr) == 0 && ecmSxSt_IsBusy(0, 1, nullptr) == 0; }
};

TEST_F(RefusedWhileAMoveRuns, OneProcessStartingItsRunningMapAgainLearnsTheRefusal) {
    StartMapMove(3000.0);
    const double near[] = {100.0, 100.0};
    int err = -1;
    EXPECT_GT(ecmIxMot_LineStart_FF(0, kMap, near, &err), 0) << "a fast start only posts its command";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmIxSt_WaitCompt(0, kMap, &err), 0) << "the refused start read as made";
    EXPECT_EQ(err, ecErr_BoardAxisBusy);
    EXPECT_EQ(ecmSxSt_IsBusy(0, 0, nullptr), 1) << "the wait waited for the move the start met";

    ASSERT_TRUE(WaitUntil(MapStands));
    for (const int axis : kMapAxes) {
        int state = 0;
        EXPECT_EQ(ecmSxSt_IsBusy(0, axis, &state), 0) << "axis " << axis;
        EXPECT_EQ(state, ecErr_BoardAxisBusy) << "axis " << axis;
        EXPECT_EQ(ecmSxSt_GetCount(0, axis, 0, nullptr), 3000) << "axis " << axis << " moved once, to its target";
    }
    EXPECT_EQ(ecmIxSt_WaitCompt_NB(0, kMap, &err), 0);
    EXPECT_EQ(err, ecErr_BoardAxisBusy);
}

TEST_F(RefusedWhileAMoveRuns, TwoProcessesStartingOneMapEachLearnHowTheirOwnStartEnded) {
    StartMapMove(1.0e6);
    const auto peerOut = root_.Path() / "tool.out";
    std::filesystem::remove(peerOut);  // what an earlier program printed there
    std::optional<Outcome> peer;
    std::thread run([&] { peer = RunProgram(root_.Path(), START_PEER_PATH, {"100"}); });
    // The peer's wait ends while this process's move runs on.
    const bool told = WaitUntil([&] {
        return testing_support::ReadFile(peerOut).find('\n') != std::string::npos;
    });
    const bool running = ecmSxSt_IsBusy(0, 0, nullptr) == 1;
    int err = -1;
    EXPECT_GT(ecmIxMot_Stop(0, kMap, 1, 0, &err), 0) << err;
    run.join();
    EXPECT_TRUE(told && running) << "the peer's wait waited for this process's move";
    ASSERT_TRUE(peer && peer->status == 0) << (peer ? peer->err : "");
    const auto index = peer->out.find(' ');
    ASSERT_NE(index, std::string::npos) << peer->out;
    EXPECT_GT(std::stoi(peer->out.substr(0, index)), 0) << peer->out;
    EXPECT_EQ(peer->out.substr(index), " 0 0 -21203\n-21203 -21203\n")
        << "the start's error, the wait's result and error, then the axes' states once they stand";

    EXPECT_EQ(ecmIxSt_WaitCompt(0, kMap, &err), 1) << err;
    EXPECT_EQ(err, 0);
    for (const int axis : kMapAxes) EXPECT_EQ(ecmSxSt_GetMotState(0, axis, nullptr), 0) << "axis " << axis;
}

}  // namespace
}  // namespace machine_test
