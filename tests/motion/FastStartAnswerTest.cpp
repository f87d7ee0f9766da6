// Fast starts whose answer comes late or never: the board judges the start
// only with its answer, so until it comes the axis reads busy, however long
// that takes, and a stop posted meanwhile does not end the wait before it.
// A refusal then reads as the axis's state; an answer that never comes lets
// the axis go once the command's time has run out, so nothing waits for
// ever, and the axis reads that no answer came: never a completed move.

#include <chrono>

#include "MotionFixture.h"

namespace motion_test {
namespace {

constexpr std::uint16_t kMoveRel = 161;
constexpr std::uint16_t kVMove = 160;
constexpr std::uint32_t kLate = 60;  // cycles, three times the move-pending mark's 20 ms

std::uint16_t CyclesSince(std::uint16_t from) {
    return static_cast<std::uint16_t>(ecNet_GetLastPDOIdx(0, nullptr) - from);
}

class FastStarts : public MotionTest {
 protected:
    void SetUp() override {
        Start();
        ServoOn(0);
    }
    void TearDown() override {
        Board().Script().ClearReplies();
        MotionTest::TearDown();
    }
};

TEST_F(FastStarts, ARefusalThatComesLateEndsTheWaitWithIt) {
    Board().Script().ScriptReply(
        kMoveRel, sim::CommandReply::Later(sim::Answer::Failed(-21201), sim::DeferredDue::AfterCycles(kLate)));
    const auto from = ecNet_GetLastPDOIdx(0, nullptr);
    int err = -1;
    ASSERT_GT(ecmSxMot_MoveStart_FF(0, 0, 1000.0, &err), 0) << err;
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 0) << "the start read as made before its answer came";
    EXPECT_EQ(err, -21201);
    EXPECT_GE(CyclesSince(from), kLate - 5);
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), -21201);
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, nullptr), 0);
}

TEST_F(FastStarts, AStopBeforeTheAnswerWaitsForItAndEndsAsTheAnswerSays) {
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        Board().Script().ScriptReply(
            kVMove, sim::CommandReply::Later(refused ? sim::Answer::Failed(-21207) : sim::Answer::Completed(),
                                             sim::DeferredDue::AfterCycles(kLate)));
        const auto from = ecNet_GetLastPDOIdx(0, nullptr);
        int err = -1;
        ASSERT_GT(ecmSxMot_VMoveStart_FF(0, 0, 0, &err), 0) << err;
        const int stopped = ecmSxMot_Stop(0, 0, 0, 1, &err);
        EXPECT_GE(CyclesSince(from), kLate - 5) << "the stop's wait ended before the start's answer";
        if (refused) {
            EXPECT_EQ(stopped, 0);
            EXPECT_EQ(err, -21207);
        } else {
            EXPECT_GT(stopped, 0);
            EXPECT_EQ(err, 0);
            EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), 0);
        }
        EXPECT_EQ(ecmSxSt_IsBusy(0, 0, nullptr), 0);
    }
}

TEST_F(FastStarts, AnAnswerThatNeverComesHoldsTheAxisOnlyUntilTheCommandsTimeRanOut) {
    Board().Script().ScriptReply(kMoveRel, sim::CommandReply::Silent());
    const auto from = ecNet_GetLastPDOIdx(0, nullptr);
    int err = -1;
    ASSERT_GT(ecmSxMot_MoveStart_FF(0, 0, 1000.0, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([&] { return CyclesSince(from) >= kLate; }));
    EXPECT_EQ(ecmSxSt_IsBusy(0, 0, nullptr), 1) << "the start is not judged yet";
    // The driver's clock stands still in these tests: its time runs out here.
    fixtures::EmbeddedHost::PassDriverTime(std::chrono::seconds(3));
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_IsBusy(0, 0, nullptr) == 0; }));
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 0) << "a start nobody answered read as a move made";
    EXPECT_EQ(err, ecErr_DrvNoAnswer);
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), ecErr_DrvNoAnswer);
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, nullptr), 0);
}

}  // namespace
}  // namespace motion_test
