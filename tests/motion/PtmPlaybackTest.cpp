// Point-table motion through the library, the real driver and a simulated
// board: several thousand points queued in this process, fed to the board
// by the point-table feeder while the test steps the board's cycles, with
// every axis on every point in the cycle of its time.

#include <array>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "MotionFixture.h"
#include "PendingDutyHooks.h"
#include "coord/PtmBatch.h"
#include "coord/PtmChannel.h"

namespace motion_test {
namespace {

constexpr int kChan = 3;
constexpr int kAxes = 3;
constexpr double kUnit = 1000.0;  // counts per user unit

class PtmPlaybackTest : public MotionTest {
 protected:
    void SetUp() override {
        Start();
        for (int axis = 0; axis < kAxes; ++axis) {
            ServoOn(axis);
            int err = -1;
            ASSERT_EQ(ecmSxCfg_SetUnitDist(0, axis, kUnit, &err), 1) << err;
            ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, axis, kUnit, &err), 1) << err;
        }
    }
    const sim::motion::PointTable& Table(const sim::NetworkView& view) { return *view.axes.Tables().Table(kChan); }
    std::uint32_t BoardWaiting() {
        return Engine().Inspect([&](sim::NetworkView view) { return Table(view).PointsWaiting(); });
    }
    sim::motion::TableState BoardState() {
        return Engine().Inspect([&](sim::NetworkView view) { return Table(view).State(); });
    }
    std::int32_t Count(int axis) {
        return Engine().Inspect([axis](sim::NetworkView view) { return view.axes.Motion(axis)->CommandCount(); });
    }
};

TEST_F(PtmPlaybackTest, SeveralThousandPointsPlayWithEveryAxisOnEachPointAtItsTime) {
    int err = -1;
    ASSERT_EQ(ecmPtmCtl_Begin(0, kChan, 0x7, 0, &err), 1) << err;

    // Points 1, 2 or 3 cycles apart on smooth curves, in whole counts.
    constexpr int kPoints = 4000;
    std::vector<int> cycleOf(kPoints);
    std::vector<std::array<double, kAxes>> positions(kPoints);
    int cycle = 0;
    for (int n = 0; n < kPoints; ++n) {
        const int cycles = 1 + n % 3;
        cycle += cycles;
        cycleOf[static_cast<std::size_t>(n)] = cycle;
        for (int k = 0; k < kAxes; ++k) {
            const double angle = 2.0 * std::numbers::pi * n / (400.0 + 150.0 * k);
            positions[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)] =
                std::round(kUnit * (k + 1) * std::sin(angle)) / kUnit;
        }
        // Half a 10 µs unit more, so the time cuts to exactly `cycles` ms.
        const double seconds = (cycles * 100 + 0.5) / 100000.0;
        ASSERT_EQ(ecmPtmCmd_AddItem_PT(0, kChan, seconds, positions[static_cast<std::size_t>(n)].data(), kAxes, 0,
                                       &err),
                  1)
            << n << " " << err;
    }
    EXPECT_EQ(vexo::_ecmPtm_GetHostItemCount(0, kChan), kPoints);

    Board().StopCycles();
    std::size_t next = 0;
    for (int step = 1; step <= cycleOf.back(); ++step) {
        // Keep the board's table fed well ahead of the playback, a few
        // batches at a time, so that the cycles never pause for long.
        while (BoardWaiting() < 900 && vexo::_ecmPtm_GetHostItemCount(0, kChan) > 0) vexo::_ecmPtm_FlushAll();
        ASSERT_TRUE(Board().CycleSourceOf(0).Step());
        if (step == cycleOf[next]) {
            for (int k = 0; k < kAxes; ++k) {
                ASSERT_EQ(Count(k), std::lround(positions[next][static_cast<std::size_t>(k)] * kUnit))
                    << "point " << next << " axis " << k << " cycle " << step;
            }
            ++next;
        }
        if (next < positions.size()) {
            ASSERT_EQ(BoardState(), sim::motion::TableState::Running) << "the table ran dry at cycle " << step;
        }
    }
    EXPECT_EQ(next, positions.size());
    Board().StartCycles();

    std::int32_t done = -1, waiting = -1;
    EXPECT_EQ(ecmPtmSt_GetRunSts(0, kChan, &done, &waiting, &err), 4);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(done, kPoints);
    EXPECT_EQ(waiting, 0);
    // The library's own view: the last point, every axis idle.
    for (int k = 0; k < kAxes; ++k) {
        const double last = positions.back()[static_cast<std::size_t>(k)];
        EXPECT_TRUE(fixtures::WaitUntil([&] {
            return Position(k) == last && ecmSxSt_GetMotState(0, k, nullptr) == 0;
        })) << k;
    }
    EXPECT_EQ(ecmPtmCtl_End(0, kChan, &err), 1);
    EXPECT_EQ(err, 0);
}

TEST_F(PtmPlaybackTest, AHeldChannelKeepsItsAxesUntilReleasedAndThenPlaysOn) {
    int err = -1;
    ASSERT_EQ(ecmPtmCtl_Begin(0, kChan, 0x5, 0, &err), 1) << err;
    ASSERT_EQ(ecmPtmCtl_SetHold(0, kChan, 1, &err), 1) << err;
    const double target[2] = {0.5, -0.25};
    for (int n = 0; n < 30; ++n) ASSERT_EQ(ecmPtmCmd_AddItem_PT(0, kChan, 0.01, target, 2, 1, &err), 1) << err;
    ASSERT_TRUE(fixtures::WaitUntil([&] {
        vexo::_ecmPtm_FlushAll();
        return vexo::_ecmPtm_GetHostItemCount(0, kChan) == 0;
    }));
    std::int32_t done = -1, waiting = -1;
    EXPECT_EQ(ecmPtmSt_GetRunSts(0, kChan, &done, &waiting, &err), 2) << "held";
    EXPECT_EQ(waiting, 30);
    EXPECT_EQ(Position(0), 0.0);

    ASSERT_EQ(ecmPtmCtl_SetHold(0, kChan, 0, &err), 1) << err;
    ASSERT_TRUE(fixtures::WaitUntil([&] { return ecmPtmSt_GetRunSts(0, kChan, &done, nullptr, nullptr) == 4; }));
    EXPECT_EQ(done, 30);
    // Relative points: thirty steps of the same distances.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return ecmSxSt_GetMotState(0, 0, nullptr) == 0; }));
    EXPECT_DOUBLE_EQ(Position(0), 15.0);
    EXPECT_DOUBLE_EQ(Position(2), -7.5);
    EXPECT_DOUBLE_EQ(Position(1), 0.0);
}

// A child forked while its parent's feeder waits for the board to take a
// batch inherits the batch's busy mark, but not the feeder that would clear
// it: a begin in the child takes the batch without waiting for that.
TEST_F(PtmPlaybackTest, AForkedChildWaitsForNoFeederOfItsParent) {
    int err = -1;
    ASSERT_EQ(ecmPtmCtl_Begin(0, kChan, 0x1, 0, &err), 1) << err;
    Board().Script().ScriptReply(vexo::PtmCmd::kBatch, sim::CommandReply::NeverAnswered());
    Board().Script().ClearRecord();
    const double target = 0.5;
    ASSERT_EQ(ecmPtmCmd_AddItem_PT(0, kChan, 0.01, &target, 1, 0, &err), 1) << err;
    std::thread feeder([] { vexo::_ecmPtm_FlushAll(); });
    ASSERT_TRUE(fixtures::WaitUntil([&] { return !Payloads(vexo::PtmCmd::kBatch).empty(); }));

    testing_support::ChildProcess child([] {
        int error = -1;
        ecmPtmCtl_Begin(0, kChan, 0x1, 0, &error);
        return 0;
    });
    EXPECT_EQ(child.Wait(60s), 0) << "the child waited for its parent's feeder";
    // The batch the feeder waits for ends past the driver's limit for a
    // deferred answer.
    Board().Script().ClearReplies();
    fixtures::EmbeddedHost::PassDriverTime(10s);
    feeder.join();
}

TEST_F(PtmPlaybackTest, AnEmergencyRefusesBeginsAndPointsUntilItEnds) {
    int err = -1;
    ASSERT_EQ(ecmPtmCtl_Begin(0, kChan, 0x5, 0, &err), 1) << err;
    ASSERT_EQ(ecmSEMG_SetState(0, 1, &err), 1) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSEMG_GetState(0, nullptr) == 1; }));

    const double target[2] = {0.5, -0.25};
    EXPECT_EQ(ecmPtmCmd_AddItem_PT(0, kChan, 0.01, target, 2, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BoardEmergency);
    EXPECT_EQ(vexo::_ecmPtm_GetHostItemCount(0, kChan), 0) << "nothing queued";
    EXPECT_EQ(ecmPtmCtl_Begin(0, kChan + 1, 0x2, 0, &err), 0);
    EXPECT_EQ(err, ecErr_BoardEmergency);

    // Once the emergency is over the table takes points and plays them.
    ASSERT_EQ(ecmSEMG_SetState(0, 0, &err), 1) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSEMG_GetState(0, nullptr) == 0; }));
    ASSERT_EQ(ecmPtmCtl_Begin(0, kChan + 1, 0x2, 0, &err), 1) << err;
    ASSERT_EQ(ecmPtmCmd_AddItem_PT(0, kChan, 0.01, target, 2, 1, &err), 1) << err;
    std::int32_t done = -1;
    ASSERT_TRUE(fixtures::WaitUntil([&] {
        vexo::_ecmPtm_FlushAll();
        return ecmPtmSt_GetRunSts(0, kChan, &done, nullptr, nullptr) == 4;
    }));
    EXPECT_EQ(done, 1);
    ASSERT_TRUE(fixtures::WaitUntil([&] { return ecmSxSt_GetMotState(0, 0, nullptr) == 0; }));
    EXPECT_DOUBLE_EQ(Position(0), 0.5);
    EXPECT_DOUBLE_EQ(Position(2), -0.25);
}

}  // namespace
}  // namespace motion_test
