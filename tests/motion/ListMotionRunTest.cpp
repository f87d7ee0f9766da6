// List motion through the library against the real driver and a board that
// runs free, with this process's queue-feeder thread passing the host queue
// on: hundreds of single-axis and coordinated moves queued far faster than
// the board's small list takes them run to the end in order, nothing lost
// and nothing doubled; an output step switches its output between the
// moves around it; the exports' settings, owner rules and status.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <utility>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DebugOutput.h"

#include "EcmQueCtl.h"
#include "HouseKeep.h"
#include "MotionFixture.h"
#include "WdmMgr.h"
#include "coord/LmChannel.h"

namespace motion_test {
namespace {

constexpr int kLm = 3;
constexpr int kMap = 4;
constexpr std::uint32_t kAxes01 = 0b011;
// The default board's 16-channel output module is slave 3; its channel 0
// is global output channel 0.
constexpr std::size_t kOutputSlave = 3;

class ListMotionRunTest : public MotionTest {
 protected:
    void SetUp() override {
        Start();
        for (int axis = 0; axis < 2; ++axis) {
            ServoOn(axis);
            Pattern(axis, 20000.0, 1e7, 1e7);
        }
        int err = -1;
        const int axes[2] = {0, 1};
        ASSERT_GT(ecmIxCfg_MapAxes(0, kMap, 2, axes, &err), 0) << err;
        ASSERT_GT(ecmIxCfg_SetSpeedPatt(0, kMap, 1, 0, 0, 0, 20000.0, 1e7, 1e7, &err), 0) << err;
    }
    void TearDown() override {
        if (feederStarted_) vexo::_ecGn_JoinHouseKeep();
        MotionTest::TearDown();
    }
    // This process's house-keeping and queue-feeder threads.
    void StartFeeder() {
        int err = -1;
        ASSERT_TRUE(vexo::_ecGn_StartHouseKeep(&err));
        feederStarted_ = true;
    }
    sim::ListMotionFirmware& Lists() { return Board().ListMotion(0); }
    // Waits until the board and this process's host queue have no step left.
    bool RunsToEnd(std::chrono::milliseconds limit = 120s) {
        return fixtures::WaitUntil(
            [] {
                int err = -1;
                return ecmLmSt_GetRemStepCount(0, kLm, &err) == 0 && err == 0 &&
                       ecmLmSt_GetRunSts(0, kLm, nullptr) == 3;
            },
            limit);
    }
    // The host image follows the board by a cycle or more (longer on a busy
    // machine): true once it shows the axis at rest at `expected`.
    bool ImageShowsAtRest(int axis, double expected, double tolerance = 1e-9) {
        return fixtures::WaitUntil([=, this] {
            return std::abs(Position(axis) - expected) <= tolerance && ecmSxSt_GetMotState(0, axis, nullptr) == 0;
        });
    }

    bool feederStarted_ = false;
};

// Distances differ from step to step, so that a lost or doubled step shows
// in the end positions as well as in the board's record.
double DistanceOf(std::size_t step) { return static_cast<double>(1 + step % 7 + 10 * (step / 7 % 3)); }

TEST_F(ListMotionRunTest, HundredsOfStepsRunInOrderAcrossManyListFullRefusals) {
    Lists().SetCapacity(8);
    int err = -1;
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, kAxes01, 0, &err), 1) << err;

    double expected[2] = {0.0, 0.0};
    int queued = 0;
    for (int i = 0; i < 400; ++i) {
        const double distance = DistanceOf(static_cast<std::size_t>(i));
        if (i % 5 == 4) {
            const double line[2] = {distance, -distance};
            ASSERT_EQ(ecmIxMot_LineStart(0, kMap, line, &err), 1) << i << " " << err;
            expected[0] += distance;
            expected[1] -= distance;
        } else {
            const int axis = i % 2;
            ASSERT_EQ(ecmSxMot_MoveStart(0, axis, distance, &err), 1) << i << " " << err;
            expected[axis] += distance;
        }
        ++queued;
    }
    EXPECT_EQ(ecmLmSt_GetRemStepCount(0, kLm, &err), queued) << "nothing has gone to the board yet";

    StartFeeder();
    // The list runs only once the feeder has met it full pass after pass,
    // however fast it drains later on.
    ASSERT_TRUE(fixtures::WaitUntil([this] { return Lists().ListFullRefusals() > 10; }));
    ASSERT_EQ(ecmLmCtl_Run(0, kLm, &err), 1) << err;
    ASSERT_TRUE(RunsToEnd());
    const std::vector<sim::motion::ExecutedStep> executed = Lists().TakeHistory();
    ASSERT_EQ(executed.size(), static_cast<std::size_t>(queued));
    // The board's record holds every command sent, refused ones as often as
    // they were refused: the executed steps are the accepted ones in order.
    int sxIndex = 0, lineIndex = 0;
    const auto moves = Payloads(161);
    const auto lines = Payloads(230);
    for (std::size_t i = 0; i < executed.size(); ++i) {
        SCOPED_TRACE(i);
        const sim::motion::ExecutedStep& step = executed[i];
        EXPECT_EQ(step.channel, kLm);
        if (i % 5 == 4) {
            ASSERT_EQ(step.step.code, 230);
            ++lineIndex;
        } else {
            ASSERT_EQ(step.step.code, 161);
            std::int32_t axis = -1;
            double distance = 0.0;
            std::memcpy(&axis, step.step.payload.data(), sizeof axis);
            std::memcpy(&distance, step.step.payload.data() + 4, sizeof distance);
            EXPECT_EQ(axis, static_cast<std::int32_t>(i % 2));
            EXPECT_DOUBLE_EQ(distance, DistanceOf(i));
            ++sxIndex;
        }
    }
    EXPECT_EQ(sxIndex, 320);
    EXPECT_EQ(lineIndex, 80);
    EXPECT_GT(Lists().ListFullRefusals(), 10u) << "the board's list was full many times";
    EXPECT_EQ(moves.size() + lines.size(), static_cast<std::size_t>(queued) + Lists().ListFullRefusals())
        << "each refused command was sent again, each accepted one once";
    EXPECT_TRUE(ImageShowsAtRest(0, expected[0], 1e-3)) << Position(0) << " " << expected[0];
    EXPECT_TRUE(ImageShowsAtRest(1, expected[1], 1e-3)) << Position(1) << " " << expected[1];
}

TEST_F(ListMotionRunTest, AnOutputStepSwitchesBetweenTheMovesAroundIt) {
    int err = -1;
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, kAxes01, 0, &err), 1) << err;
    ASSERT_EQ(ecmSxMot_MoveStart(0, 0, 500.0, &err), 1) << err;
    ASSERT_EQ(ecdoLmPutOne(0, kLm, 0, 1, 0, &err), 1) << err;
    ASSERT_EQ(ecmLmCmd_Delay(0, kLm, 50, &err), 1) << err;
    ASSERT_EQ(ecmSxMot_MoveStart(0, 1, 300.0, &err), 1) << err;
    EXPECT_EQ(Engine().DigitalOutputs(kOutputSlave).value_or(0xDEAD) & 1u, 0u);
    ASSERT_EQ(ecmLmCtl_Run(0, kLm, &err), 1) << err;
    StartFeeder();
    ASSERT_TRUE(RunsToEnd());

    const auto executed = Lists().TakeHistory();
    std::vector<std::uint16_t> codes;
    for (const auto& step : executed) codes.push_back(step.step.code);
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{161, 672, 670, 161}));
    ASSERT_EQ(executed.size(), 4u);
    EXPECT_LT(executed[0].cycle, executed[1].cycle) << "the output waited for the first move's end";
    EXPECT_GE(executed[3].cycle - executed[2].cycle, 50u) << "the delay held the second move";
    EXPECT_TRUE(fixtures::WaitUntil([&] { return (Engine().DigitalOutputs(kOutputSlave).value_or(0) & 1u) == 1u; }))
        << "the output reaches its terminal";
    EXPECT_TRUE(ImageShowsAtRest(0, 500.0)) << Position(0);
    EXPECT_TRUE(ImageShowsAtRest(1, 300.0)) << Position(1);
}

// A run asked for while its steps still wait in this process's host queue
// (the queue feeder starts 3 s after load) has not done them: it reads
// running, not finished, until the board has run them.
TEST_F(ListMotionRunTest, ARunWhoseStepsStillWaitForTheFeederReadsRunning) {
    int err = -1;
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, kAxes01, 0, &err), 1) << err;
    EXPECT_EQ(ecmLmSt_GetRunSts(0, kLm, &err), 0) << "not run yet";
    ASSERT_EQ(ecmSxMot_MoveStart(0, 0, 500.0, &err), 1) << err;
    EXPECT_EQ(ecmLmSt_GetRunSts(0, kLm, &err), 0) << "not run yet, a step waiting";
    ASSERT_EQ(ecmLmCtl_Run(0, kLm, &err), 1) << err;
    EXPECT_EQ(ecmLmSt_GetRunSts(0, kLm, &err), 1) << "its step still waits for the feeder";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmLmSt_GetRemStepCount(0, kLm, &err), 1);
    EXPECT_EQ(Position(0), 0.0) << "nothing moved";

    StartFeeder();
    ASSERT_TRUE(RunsToEnd());
    EXPECT_TRUE(ImageShowsAtRest(0, 500.0)) << Position(0);
}

TEST_F(ListMotionRunTest, ChannelSettingsStatusAndEnds) {
    int err = -1;
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, kAxes01, 0, &err), 1) << err;
    EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 1, &err), kLm);

    // Queue settings of the channel: depth at least 100, mode in two bits.
    struct DepthCase {
        std::int32_t set;
        std::int32_t stored;
    };
    for (const DepthCase c : {DepthCase{0, 100}, DepthCase{-5, 100}, DepthCase{99, 100}, DepthCase{101, 101}}) {
        EXPECT_EQ(ecmLmCfg_SetQueDepth(0, kLm, c.set, &err), 1);
        EXPECT_EQ(ecmLmCfg_GetQueDepth(0, kLm, &err), c.stored) << c.set;
    }
    for (const int mode : {4, 5, 3, 0}) {
        EXPECT_EQ(ecmLmCfg_SetQueFullMode(0, kLm, mode, &err), 1);
        EXPECT_EQ(ecmLmCfg_GetQueFullMode(0, kLm, &err), mode & 3) << mode;
    }
    // Mode 0: the append at the depth fails with -1030, one below it succeeds.
    ASSERT_EQ(ecmLmCfg_SetQueDepth(0, kLm, 100, &err), 1);
    for (int i = 0; i < 99; ++i) ASSERT_EQ(ecmLmCmd_Delay(0, kLm, 1, &err), 1) << i;
    EXPECT_EQ(ecmLmCmd_PTM_AddItems(0, kLm, 1, &err), 1) << "the hundredth";
    EXPECT_EQ(ecmLmCmd_Delay(0, kLm, 1, &err), 0);
    EXPECT_EQ(err, ecErr_HostQueueFull);
    EXPECT_EQ(ecmLmSt_GetRemStepCount(0, kLm, &err), 100);

    // Step ids and parameters.
    ASSERT_EQ(ecmLmCfg_SetStepId(0, kLm, 40, &err), 1) << err;
    EXPECT_EQ(ecmLmCfg_GetStepId(0, kLm, &err), 40);
    ASSERT_EQ(ecmLmCfg_SetStepParam(0, kLm, 5, -6, &err), 1) << err;
    std::int32_t first = 0, second = 0;
    ASSERT_EQ(ecmLmCfg_GetStepParam(0, kLm, &first, nullptr, &err), 1);
    ASSERT_EQ(ecmLmCfg_GetStepParam(0, kLm, nullptr, &second, &err), 1);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, -6);

    // Clearing empties the host queue; the board's list was empty already.
    ASSERT_EQ(ecmLmCtl_ClearQue(0, kLm, &err), 1) << err;
    EXPECT_EQ(ecmLmSt_GetRemStepCount(0, kLm, &err), 0);
    ASSERT_EQ(ecmSxMot_MoveStart(0, 0, 10.0, &err), 1);
    ASSERT_EQ(ecmLmCtl_SetSpeedRatio(0, kLm, 0.5f, &err), 1) << err;
    ASSERT_EQ(ecmLmCtl_Run(0, kLm, &err), 1) << err;
    StartFeeder();
    ASSERT_TRUE(RunsToEnd());
    std::int32_t info[3] = {-1, -1, -1};
    ASSERT_EQ(ecmLmSt_GetRunStepInfo(0, kLm, &info[0], &info[1], &info[2], &err), 1) << err;
    EXPECT_EQ(info[0], 40) << "the step's id";
    EXPECT_EQ(info[2], 1) << "steps completed";
    ASSERT_EQ(ecmLmSt_GetRunStepParam(0, kLm, &first, &second, &err), 1) << err;
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, -6);
    EXPECT_TRUE(ImageShowsAtRest(0, 10.0)) << Position(0);

    ASSERT_EQ(ecmLmCtl_Stop(0, kLm, 0, 0, &err), 1) << err;
    EXPECT_EQ(ecmLmSt_GetRunSts(0, kLm, &err), 2);

    // Ending releases the axes: their commands go to the board at once.
    const auto listCodes = [this] {
        std::vector<std::uint16_t> codes;
        for (const std::uint16_t code : CommandCodes())
            if (code == 161 || (code >= 620 && code <= 672)) codes.push_back(code);
        return codes;
    };
    Board().Script().ClearRecord();
    ASSERT_EQ(ecmLmCtl_End(0, kLm, &err), 1) << err;
    EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 1, &err), -1);
    EXPECT_EQ(listCodes(), (std::vector<std::uint16_t>{621}));
    ASSERT_EQ(ecmLmCtl_End(0, kLm, &err), 1) << "an inactive channel";
    EXPECT_EQ(err, 0);
    ASSERT_EQ(ecmSxMot_Move(0, 1, 5.0, &err), 1) << err;
    EXPECT_DOUBLE_EQ(Position(1), 5.0);
    EXPECT_EQ(ecmLmResetAll(0, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(listCodes(), (std::vector<std::uint16_t>{621, 161}));

    // Exports refuse bad channels and networks before anything else.
    struct Refusal {
        const char* what;
        int net;
        int lm;
        int err;
    };
    for (const Refusal c : {Refusal{"index 8", 0, 8, ecErr_BadLmPtmChan}, Refusal{"index -1", 0, -1, ecErr_BadLmPtmChan},
                            Refusal{"network 7", 7, 0, ecErr_BadNet}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ecmLmCtl_Begin(c.net, c.lm, 1, 0, &err), 0);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(ecmLmSt_GetRunSts(c.net, c.lm, &err), 0);
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(ListMotionRunTest, ABeginWithoutAxesOrWithAnUnconfiguredAxisIsRefusedAndTheChannelStaysAsItWas) {
    int err = -1;
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, kAxes01, 0, &err), 1) << err;
    std::uint8_t list[64] = {};
    const int configured = ecmGn_GetAxisList(0, list, 64, &err);
    ASSERT_GT(configured, 2);
    const int unconfigured = list[configured - 1] + 1;  // past the last configured axis
    ASSERT_LT(unconfigured, 32);

    struct Mask {
        const char* what;
        std::uint32_t low;
        std::uint32_t high;
        int err;
    };
    for (const Mask m : {Mask{"no axis", 0, 0, ecErr_OutOfRange},
                         Mask{"an axis past the configured ones", 0b1u | (1u << unconfigured), 0, ecErr_BadAxis},
                         Mask{"axis 63", 0b1u, 1u << 31, ecErr_BadAxis}}) {
        SCOPED_TRACE(m.what);
        Board().Script().ClearRecord();
        EXPECT_EQ(ecmLmCtl_Begin(0, kLm, m.low, m.high, &err), 0);
        EXPECT_EQ(err, m.err);
        EXPECT_TRUE(CommandCodes().empty()) << "the channel is neither ended nor begun";
        EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 0, &err), kLm);
        EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 1, &err), kLm);
    }
    ASSERT_EQ(ecmLmCtl_End(0, kLm, &err), 1) << err;
}

// While the feeder moves commands from the host queue to a list that does
// not run, every count of the remaining steps finds each command in one of
// the two places: none is missed on its way.
TEST_F(ListMotionRunTest, RemainingStepsCountEveryCommandWhileTheFeederMovesThem) {
    constexpr int kSteps = 600;
    Lists().SetCapacity(kSteps);
    int err = -1;
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, kAxes01, 0, &err), 1) << err;
    for (int i = 0; i < kSteps; ++i) ASSERT_EQ(ecmLmCmd_Delay(0, kLm, 1, &err), 1) << i;

    std::atomic<bool> fed{false};
    std::thread feeder([&fed] {
        vexo::_ecmLm_FlushCmdList(0, kLm);
        fed.store(true);
    });
    int readings = 0, wrong = 0, lastWrong = kSteps;
    do {
        const int remaining = ecmLmSt_GetRemStepCount(0, kLm, &err);
        ++readings;
        if (remaining != kSteps) {
            ++wrong;
            lastWrong = remaining;
        }
    } while (!fed.load());
    feeder.join();
    EXPECT_EQ(wrong, 0) << "of " << readings << " readings; the last wrong one " << lastWrong;
    EXPECT_EQ(vexo::_ecmLm_QueuedCount(0, kLm), 0u) << "the pass moved every command";
    EXPECT_EQ(ecmLmSt_GetRemStepCount(0, kLm, &err), kSteps);
    EXPECT_EQ(err, 0);
}

TEST_F(ListMotionRunTest, StepsAnEmergencyStopCutOffAreReportedAsNotDone) {
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 0, 1000.0, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, 0, 1000.0, &err), 1) << err;
    Pattern(0, 5.0, 50.0, 50.0);
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, 0b001, 0, &err), 1) << err;
    for (int step = 0; step < 10; ++step) ASSERT_EQ(ecmSxMot_MoveStart(0, 0, 1.0, &err), 1) << err;
    StartFeeder();
    ASSERT_TRUE(fixtures::WaitUntil([this] { return std::ranges::count(CommandCodes(), 161) == 10; }))
        << "the feeder passed every move to the board";
    // The board is stepped to halfway through the third move, where the emergency comes.
    Board().StopCycles();
    ASSERT_EQ(ecmLmCtl_Run(0, kLm, &err), 1) << err;
    const auto count = [this] {
        return Engine().Inspect([](sim::NetworkView view) { return view.axes.Motion(0)->CommandCount(); });
    };
    for (int cycle = 0; cycle < 100000 && count() < 2500; ++cycle) ASSERT_TRUE(Board().CycleSourceOf(0).Step());
    ASSERT_EQ(ecmSEMG_SetState(0, 1, &err), 1) << err;
    Board().StartCycles();

    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmLmSt_GetRunSts(0, kLm, nullptr) == -1; }))
        << "run state " << ecmLmSt_GetRunSts(0, kLm, nullptr);
    EXPECT_TRUE(fixtures::WaitUntil([this] { return ecmSxSt_GetMotState(0, 0, nullptr) == 0; }));
    EXPECT_LT(Position(0), 3.0) << "the third move was cut short";
    EXPECT_EQ(ecmLmSt_GetRemStepCount(0, kLm, &err), 8) << "it and the seven behind it were not done";
    std::int32_t id = -1, index = -1, completed = -1;
    ASSERT_EQ(ecmLmSt_GetRunStepInfo(0, kLm, &id, &index, &completed, &err), 1) << err;
    EXPECT_EQ(index, 2) << "the step that failed";
    EXPECT_EQ(completed, 2);
    ASSERT_EQ(ecmSEMG_SetState(0, 0, &err), 1) << err;
}

// A list of relative steps cut off by an emergency stop in the middle of
// one step and run again once the emergency is over: the cut step goes on
// to the end point it had, and the list ends where it was programmed.
struct CutStepCase {
    const char* name;
    int steps;
    std::function<bool(int step, int* err)> queue;  // queues step `step`
    double cutAt;                                  // axis 0's position where the emergency comes
    double end[2];                                 // where the list ends
};

const double kQuarterTurn = 90.0;
// Quarter arcs about (1, 0) from the origin, each centre given relative to its start.
const double kArcCentres[4][2] = {{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}};

const CutStepCase kCutStepCases[] = {
    {"RelativeMoves", 10, [](int, int* e) { return ecmSxMot_MoveStart(0, 0, 1.0, e) == 1; }, 2.5, {10.0, 0.0}},
    {"RelativeMovesInTime", 10, [](int, int* e) { return ecmSxMot_MoveStart_InTime(0, 0, 1.0, 0.25, e) == 1; }, 2.5,
     {10.0, 0.0}},
    {"RelativeLines", 10,
     [](int, int* e) {
         const double line[2] = {1.0, 0.5};
         return ecmIxMot_LineStart(0, kMap, line, e) == 1;
     },
     2.5, {10.0, 5.0}},
    {"RelativeArcs", 4,
     [](int step, int* e) {
         const auto& centre = kArcCentres[step];
         return ecmIxMot_ArcAng_R_Start(0, kMap, centre[0], centre[1], kQuarterTurn, e) == 1;
     },
     1.5, {0.0, 0.0}},
};

void PrintTo(const CutStepCase& test, std::ostream* out) { *out << test.name; }

class ListMotionCutStep : public ListMotionRunTest, public ::testing::WithParamInterface<CutStepCase> {};

TEST_P(ListMotionCutStep, ACutStepTakenUpAgainEndsWhereItWasProgrammed) {
    const CutStepCase& test = GetParam();
    int err = -1;
    for (int axis = 0; axis < 2; ++axis) {
        ASSERT_EQ(ecmSxCfg_SetUnitDist(0, axis, 1000.0, &err), 1) << err;
        ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, axis, 1000.0, &err), 1) << err;
        Pattern(axis, 5.0, 50.0, 50.0);
    }
    ASSERT_GT(ecmIxCfg_SetSpeedPatt(0, kMap, 1, 0, 0, 0, 5.0, 50.0, 50.0, &err), 0) << err;
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, kAxes01, 0, &err), 1) << err;
    for (int step = 0; step < test.steps; ++step) ASSERT_TRUE(test.queue(step, &err)) << step << " " << err;
    StartFeeder();
    ASSERT_TRUE(fixtures::WaitUntil([] { return vexo::_ecmLm_QueuedCount(0, kLm) == 0; }))
        << "the feeder passed every step to the board";
    // The board is stepped to the middle of a step, where the emergency comes.
    Board().StopCycles();
    ASSERT_EQ(ecmLmCtl_Run(0, kLm, &err), 1) << err;
    const auto count = [this] {
        return Engine().Inspect([](sim::NetworkView view) { return view.axes.Motion(0)->CommandPosition(); });
    };
    for (int cycle = 0; cycle < 100000 && count() < test.cutAt * 1000.0; ++cycle) {
        ASSERT_TRUE(Board().CycleSourceOf(0).Step());
    }
    ASSERT_EQ(ecmSEMG_SetState(0, 1, &err), 1) << err;
    Board().StartCycles();
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmLmSt_GetRunSts(0, kLm, nullptr) == -1; }))
        << "run state " << ecmLmSt_GetRunSts(0, kLm, nullptr);
    ASSERT_TRUE(fixtures::WaitUntil([] {
        return ecmSxSt_GetMotState(0, 0, nullptr) == 0 && ecmSxSt_GetMotState(0, 1, nullptr) == 0;
    }));

    ASSERT_EQ(ecmSEMG_SetState(0, 0, &err), 1) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSEMG_GetState(0, nullptr) == 0; }));
    ASSERT_EQ(ecmLmCtl_Run(0, kLm, &err), 1) << err;
    ASSERT_TRUE(RunsToEnd());
    EXPECT_TRUE(ImageShowsAtRest(0, test.end[0], 1e-3)) << Position(0);
    EXPECT_TRUE(ImageShowsAtRest(1, test.end[1], 1e-3)) << Position(1);
}

INSTANTIATE_TEST_SUITE_P(Steps, ListMotionCutStep, ::testing::ValuesIn(kCutStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListMotionRunTest, ABeginOfAnActiveChannelEndsItFirstAndEmptiesTheQueue) {
    int err = -1;
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, 0b001, 0, &err), 1) << err;
    win::DebugOutputListener debugger;
    ASSERT_TRUE(debugger.IsListening());
    ASSERT_EQ(ecmSxMot_MoveStart(0, 0, 10.0, &err), 1);
    EXPECT_EQ(debugger.ReceiveCount(3, 10s),
              (std::vector<std::string>{"_ecmLm_AddToCmdList(): Enter, CmdId = 161\n", "Adding Item! CmdId = 161\n",
                                        "_ecmLm_AddToCmdList(): Exit\n"}));
    Board().Script().ClearRecord();
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, 0b010, 0, &err), 1) << err;
    EXPECT_EQ(CommandCodes(), (std::vector<std::uint16_t>{621, 620}));
    EXPECT_EQ(ecmLmSt_GetRemStepCount(0, kLm, &err), 0);
    EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 0, &err), -1);
    EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 1, &err), kLm);
    EXPECT_EQ(Lists().Axes(kLm), 0b010u);
}

// A second process owning its own channel (2, axis 1) beside this one's
// (kLm, axis 0): started with exec, so that it shares none of this
// process's threads.
class LmPeer {
 public:
    // `pointTable`: the point-table channel and axis mask it begins as well.
    explicit LmPeer(const std::filesystem::path& dir, const std::vector<std::string>& pointTable = {}) : dir_(dir) {
        auto args = std::make_shared<std::vector<std::string>>(
            std::vector<std::string>{LM_PEER_PATH, dir.string(), "2", "2", std::to_string(kLm), "0"});
        args->insert(args->end(), pointTable.begin(), pointTable.end());
        process_ = std::make_unique<testing_support::ChildProcess>([args] {
            std::vector<char*> argv;
            for (std::string& arg : *args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            return 127;
        });
    }
    // The peer's results and errors: its begin, then its run, delay, depth
    // and move on this process's channel.
    std::vector<int> Report() const {
        const auto file = dir_ / (std::to_string(process_->Pid()) + ".report");
        if (!fixtures::WaitUntil([&] { return std::filesystem::exists(file); }, 60s)) return {};
        std::vector<int> values;
        std::ifstream in(file);
        for (int value = 0; in >> value;) values.push_back(value);
        return values;
    }
    void Close() const { std::ofstream(dir_ / (std::to_string(process_->Pid()) + ".close")); }
    // True once the peer's devices are closed (the host closed its handle)
    // while the peer lives on: only a peer that begins a point-table channel says so.
    bool ClosedAndLiving() const {
        return fixtures::WaitUntil(
            [&] { return std::filesystem::exists(dir_ / (std::to_string(process_->Pid()) + ".closed")); }, 60s);
    }
    testing_support::ChildProcess& Process() { return *process_; }

 private:
    std::filesystem::path dir_;
    std::unique_ptr<testing_support::ChildProcess> process_;
};

class ListMotionOwners : public ListMotionRunTest, public ::testing::WithParamInterface<bool> {};

// Each process commands only its own channel; the peer's channel is
// released by the peer closing its devices (false) or, when the peer is
// killed with it active, by the process that house-keeps (true).
TEST_P(ListMotionOwners, EachProcessCommandsOnlyItsOwnChannel) {
    const bool peerKilled = GetParam();
    int err = -1;
    ASSERT_EQ(ecmLmCtl_Begin(0, kLm, 0b01, 0, &err), 1) << err;
    LmPeer peer(host_->Root());
    const std::vector<int> report = peer.Report();
    const std::vector<int> expected{1, 0, 0, ecErr_NotChanOwner, 0, ecErr_NotChanOwner, 0, ecErr_NotChanOwner, 0, 0};
    ASSERT_EQ(report, expected) << "the peer's begin, then run, delay, depth and a routed move on this channel";
    EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 1, &err), 2);
    EXPECT_EQ(Lists().Axes(2), 0b10u);
    EXPECT_EQ(Lists().Axes(kLm), 0b01u);

    // This process on the peer's channel: owner commands refused, nothing
    // queued; reads and the speed ratio are everyone's.
    const std::pair<const char*, std::function<std::uint8_t(int*)>> refused[] = {
        {"run", [](int* e) { return ecmLmCtl_Run(0, 2, e); }},
        {"stop", [](int* e) { return ecmLmCtl_Stop(0, 2, 0, 0, e); }},
        {"step id", [](int* e) { return ecmLmCfg_SetStepId(0, 2, 9, e); }},
        {"full mode", [](int* e) { return ecmLmCfg_SetQueFullMode(0, 2, 1, e); }},
        {"delay", [](int* e) { return ecmLmCmd_Delay(0, 2, 1, e); }},
        {"clear", [](int* e) { return ecmLmCtl_ClearQue(0, 2, e); }},
    };
    for (const auto& [what, call] : refused) {
        int error = 0;
        EXPECT_EQ(call(&error), 0) << what;
        EXPECT_EQ(error, ecErr_NotChanOwner) << what;
    }
    EXPECT_EQ(ecmSxMot_MoveStart(0, 1, 3.0, &err), 0) << "the peer's axis";
    EXPECT_EQ(ecmLmCfg_GetQueDepth(0, 2, &err), 50000);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmLmCfg_GetQueFullMode(0, 2, &err), 0);
    EXPECT_EQ(ecmLmSt_GetRunSts(0, 2, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmLmCtl_SetSpeedRatio(0, 2, 1.0f, &err), 1) << err;
    EXPECT_EQ(ecmLmSt_GetRemStepCount(0, 2, &err), 0) << "the peer's queue is its own";
    EXPECT_EQ(err, 0);

    if (peerKilled) {
        // This process house-keeps: the live peer keeps its channel through
        // its passes; once the peer is killed, its channel is ended for it.
        StartFeeder();
        ASSERT_TRUE(fixtures::WaitUntil([] { return vexo::_ecGn_IsHouseKeeper(); }));
        const std::uint64_t passes = vexo::_ecGn_HouseKeepPassCount() + 2;
        ASSERT_TRUE(fixtures::WaitUntil([&] { return vexo::_ecGn_HouseKeepPassCount() >= passes; }));
        EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 1, &err), 2) << "a live owner keeps its channel";
        peer.Process().Kill();
        ASSERT_TRUE(peer.Process().Wait());
        EXPECT_TRUE(fixtures::WaitUntil([&] { return ecmSxSt_GetLmMapIdx(0, 1, nullptr) == -1; }))
            << "a killed owner's channel keeps its axis";
        EXPECT_TRUE(fixtures::WaitUntil([&] { return Lists().Axes(2) == 0; })) << "the board ended it";
        ASSERT_EQ(ecmLmCtl_Begin(0, 2, 0b10, 0, &err), 1) << err;
    } else {
        peer.Close();
        ASSERT_EQ(peer.Process().Wait(60s), 0);
        EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 1, &err), -1) << "closing its devices ended the peer's channel";
        EXPECT_EQ(Lists().Axes(2), 0u);
        ASSERT_EQ(ecmLmCtl_Begin(0, 2, 0b10, 0, &err), 1) << err;
    }
    // The channel is this process's now: its steps run.
    ASSERT_EQ(ecmSxMot_MoveStart(0, 1, 3.0, &err), 1) << err;
    ASSERT_EQ(ecmSxMot_MoveStart(0, 0, 4.0, &err), 1) << err;
    ASSERT_EQ(ecmLmCtl_Run(0, 2, &err), 1) << err;
    ASSERT_EQ(ecmLmCtl_Run(0, kLm, &err), 1) << err;
    StartFeeder();
    EXPECT_TRUE(fixtures::WaitUntil([this] { return Position(1) == 3.0 && Position(0) == 4.0; }, 60s))
        << Position(1) << " " << Position(0);
}

INSTANTIATE_TEST_SUITE_P(PeerEnds, ListMotionOwners, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Killed" : "ClosesItsDevices"; });

// A peer that closes its devices while the network does not cycle keeps its
// channels (they cannot be ended then); once it has ended too, they are
// ended for it by the process that house-keeps, as those of a peer killed
// with its devices open are.
TEST_F(ListMotionRunTest, ChannelsOfAnOwnerThatClosedItsDevicesAndThenEndedAreEnded) {
    constexpr int kPtm = 5;
    constexpr std::uint32_t kPtmAxes = 0b100;
    LmPeer peer(host_->Root(), {std::to_string(kPtm), std::to_string(kPtmAxes)});
    const std::vector<int> report = peer.Report();
    ASSERT_EQ(report.size(), 12u);
    ASSERT_EQ(report[0], 1) << "the peer's list-motion begin, error " << report[1];
    ASSERT_EQ(report[10], 1) << "the peer's point-table begin, error " << report[11];
    StartFeeder();
    ASSERT_TRUE(fixtures::WaitUntil([] { return vexo::_ecGn_IsHouseKeeper(); }));

    // The network stops cycling; the peer closes its devices meanwhile and lives on.
    Board().StopCycles();
    ASSERT_TRUE(host_->AwaitCyclingEnd(0, 0));
    peer.Close();
    ASSERT_TRUE(peer.ClosedAndLiving());
    const pid_t pid = peer.Process().Pid();
    EXPECT_TRUE(std::ranges::none_of(host_->OpenHandles(0), [pid](const auto& handle) { return handle.processId == pid; }));
    const WdmNetCtxt& ctxt = *vexo::WdmMgr().GetNetCtxt(0, nullptr);
    // A live owner keeps its channels.
    EXPECT_EQ(vexo::LoadShared(ctxt.LmCtl[2].OwnerPid), static_cast<std::uint32_t>(pid));
    EXPECT_EQ(vexo::LoadShared(ctxt.PtmCtl[kPtm].OwnerPid), static_cast<std::uint32_t>(pid));

    peer.Process().Kill();
    Board().StartCycles();
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetLmMapIdx(0, 1, nullptr) == -1; }))
        << "an ended owner's list-motion channel keeps its axis";
    EXPECT_TRUE(fixtures::WaitUntil([&] { return Lists().Axes(2) == 0; })) << "the board ended it";
    EXPECT_TRUE(fixtures::WaitUntil(
        [&] { return !vexo::TestBits(ctxt.PtmCtl[kPtm].Flags, vexo::QueCtlFlags::kActive); }))
        << "an ended owner's point-table channel stays active";
    int err = -1;
    EXPECT_EQ(ecmLmCtl_Begin(0, 2, 0b10, 0, &err), 1) << err;
    EXPECT_EQ(ecmPtmCtl_Begin(0, kPtm, kPtmAxes, 0, &err), 1) << err;
}

}  // namespace
}  // namespace motion_test
