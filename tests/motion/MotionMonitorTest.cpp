// Torque and deviation monitors through the library: a monitored axis's
// statistics while it moves on a drive with a set following error, the
// thresholds, the answers for axes that are not monitored, and one monitor
// shared by two application processes.

#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ChildProcess.h"
#include "MotionFixture.h"

namespace motion_test {
namespace {

using Monitor = MotionTest;
using Records = std::array<TEcmMPMonSectData, 6>;

constexpr int kAxis = 2;
// These three index the six records of an axis, 0 to 5. Asking for section 6 is refused as out of
// range further down.
constexpr int kAll = 5;
constexpr int kMoving = 3;
constexpr int kIdle = 4;

// The order of steps carries this test: thresholds are set before the monitor is enabled, standing
// still is sampled before any following error is set, and statistics are written back only once
// the monitor is disabled again.
TEST_F(Monitor, AMovingAxisReportsTorqueAndDeviationPastTheirThresholds) {
    Start();
    ServoOn(kAxis);
    int err = -1;
    ASSERT_GT(ecmSxCfg_SetMioProp(0, kAxis, 60, 1, &err), 0) << err;  // record type 1: with torque
    Pattern(kAxis, 100.0, 1000.0, 1000.0);
    ASSERT_EQ(ecmMPMon_AddAxis(0, kAxis, &err), 1) << err;
    EXPECT_EQ(ecmMPMon_AddAxis(0, kAxis, &err), 0);
    EXPECT_EQ(err, ecErr_NoMemory) << "one monitor per axis";
    ASSERT_EQ(ecmMPMon_SetDevThreshVal(0, kAxis, kAll, 30, &err), 1) << err;
    ASSERT_EQ(ecmMPMon_SetTorqThreshVal(0, kAxis, kAll, 10, &err), 1) << err;
    EXPECT_EQ(ecmMPMon_GetDevThreshVal(0, kAxis, kAll, &err), 30u);
    EXPECT_EQ(ecmMPMon_GetTorqThreshVal(0, kAxis, kAll, &err), 10u);
    EXPECT_EQ(ecmMPMon_GetAxisStatus(0, kAxis, &err), 0);
    ASSERT_EQ(ecmMPMon_SetAxisEnable(0, kAxis, 1, &err), 1) << err;
    EXPECT_EQ(ecmMPMon_GetAxisStatus(0, kAxis, &err), 1);

    Records records{};
    // Each call refills the shared records and returns a copy. After a successful wait, records
    // therefore holds the very reading that met the condition, and the checks that follow look at
    // that one reading.
    const auto read = [&] {
        int readErr = -1;
        EXPECT_EQ(ecmMPMon_ReadAxisData(0, kAxis, records.data(), &readErr), 1) << readErr;
        return records;
    };
    ASSERT_TRUE(fixtures::WaitUntil([&] { return read()[kIdle].Samples > 0; })) << "standing still is sampled";
    EXPECT_EQ(read()[kAll].DevOverCount, 0u);

    // A lag of 40 is over the 30 set for kAll, so its DevOverCount grows. Section 3 was given no
    // threshold, and the same lag leaves its count at 0.
    Engine().SetFollowingError(kAxis, 40);
    ASSERT_GT(ecmSxMot_VMoveStart(0, kAxis, 0, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurSpeed(0, kAxis, 0, nullptr) == 100.0; }));
    // The drive's lag grows to the set 40 counts (a count either way as the
    // command's whole counts step past the motor).
    ASSERT_TRUE(fixtures::WaitUntil([&] { return read()[kAll].DevMax >= 40; }));
    EXPECT_LE(records[kAll].DevMax, 41u);
    EXPECT_GT(records[kAll].DevOverCount, 0u);
    EXPECT_GT(records[kAll].TorqMax, 10) << "speeding up takes torque";
    EXPECT_GT(records[kAll].TorqOverCount, 0u);
    EXPECT_GT(records[kMoving].Samples, 0u);
    EXPECT_EQ(records[kIdle].DevMax, 0u) << "the axis lagged only while it moved";
    EXPECT_EQ(records[kMoving].DevOverCount, 0u) << "section 3 keeps its own default threshold";
    EXPECT_GT(ecmSxMot_Stop(0, kAxis, 1, 1, &err), 0);

    // The reset also takes back the threshold of 30 set above, not just the counted statistics.
    ASSERT_EQ(ecmMPMon_ResetSectData(0, kAxis, kAll, &err), 1) << err;
    EXPECT_EQ(ecmMPMon_GetDevThreshVal(0, kAxis, kAll, &err), 100000u) << "a reset section has the defaults";
    EXPECT_EQ(ecmMPMon_ResetSectData(0, kAxis, 6, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);

    // Written statistics read back; a write needs a monitored axis.
    Records written{};
    written[1].TorqMax = 77;
    written[1].Samples = 5;
    // Disabled first, so that no new sample can change the written numbers before they are read
    // back.
    ASSERT_EQ(ecmMPMon_SetAxisEnable(0, kAxis, 0, &err), 1);
    ASSERT_EQ(ecmMPMon_WriteAxisData(0, kAxis, written.data(), &err), 1) << err;
    EXPECT_EQ(read()[1].TorqMax, 77);
    EXPECT_EQ(records[1].Samples, 5u);
    ASSERT_EQ(ecmMPMon_DelAxis(0, kAxis, &err), 1);
    // Once the monitor is deleted the status is -1 with err 0: having no monitor is an answer
    // here, not an error.
    EXPECT_EQ(ecmMPMon_GetAxisStatus(0, kAxis, &err), -1);
    EXPECT_EQ(err, 0);
}

TEST_F(Monitor, AnAxisWithoutMonitorOrOutOfRangeChangesNothing) {
    Start();
    int err = 0;
    Records records{};
    // A marker that would be lost if a refused read cleared or filled the caller's buffer.
    records[0].TorqMax = 0x1234;
    EXPECT_EQ(ecmMPMon_ReadAxisData(0, 1, records.data(), &err), 0);
    EXPECT_EQ(err, ecErr_DrvNoMonChan);
    EXPECT_EQ(records[0].TorqMax, 0x1234) << "the caller's records stay as they were";
    EXPECT_EQ(ecmMPMon_WriteAxisData(0, 1, records.data(), &err), 0);
    EXPECT_EQ(err, ecErr_DrvNoMonChan);
    EXPECT_EQ(ecmMPMon_SetTorqThreshVal(0, 1, 0, 5, &err), 0);
    EXPECT_EQ(err, ecErr_DrvNoMonChan);
    // The returned 0 could also be a threshold, so only err tells that the axis has no monitor.
    EXPECT_EQ(ecmMPMon_GetDevThreshVal(0, 1, 0, &err), 0u);
    EXPECT_EQ(err, ecErr_DrvNoMonChan);
    // Axis 1 still has no monitor, yet the error is the one for the null buffer: that check comes
    // first.
    EXPECT_EQ(ecmMPMon_ReadAxisData(0, 1, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecmMPMon_AddAxis(0, 64, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecmMPMon_AddAxis(7, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadNet);
}

TEST_F(Monitor, TwoProcessesShareTheMonitorOfAnAxis) {
    Start();
    ServoOn(kAxis);
    int err = -1;
    ASSERT_GT(ecmSxCfg_SetMioProp(0, kAxis, 60, 1, &err), 0) << err;
    Pattern(kAxis, 100.0, 1000.0, 1000.0);
    // There is no AddAxis call before this; enabling an axis is enough to get it monitored.
    ASSERT_EQ(ecmMPMon_SetAxisEnable(0, kAxis, 1, &err), 1) << err;

    // The other process sets the thresholds and watches for samples over them.
    const std::filesystem::path dir = host_->Root() / "peer";
    std::filesystem::create_directories(dir);
    const std::string dirText = dir.string();
    const std::string axisText = std::to_string(kAxis);
    testing_support::ChildProcess peer([&] {
        ::execl(MONITOR_PEER_PATH, MONITOR_PEER_PATH, dirText.c_str(), axisText.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. The nonzero code then fails the check on the exit code
        // below.
        return 127;
    });
    // The axis must not move before the peer is ready, because the thresholds read next are the
    // ones it set.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return std::filesystem::exists(dir / "ready"); }, 60s));
    EXPECT_EQ(ecmMPMon_GetTorqThreshVal(0, kAxis, kAll, &err), 10u) << "set by the other process";
    EXPECT_EQ(ecmMPMon_GetDevThreshVal(0, kAxis, kAll, &err), 30u);

    Engine().SetFollowingError(kAxis, 40);
    ASSERT_GT(ecmSxMot_VMoveStart(0, kAxis, 0, &err), 0) << err;
    const std::optional<int> exit = peer.Wait(std::chrono::seconds(90));
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 0) << "the other process saw torque and deviation over their thresholds";
    // These start at zero, so a missing or empty file fails the two checks below instead of
    // comparing leftovers.
    int torqMax = 0, devMax = 0;
    unsigned long long torqOver = 0, devOver = 0;
    std::ifstream(dir / "seen") >> torqMax >> devMax >> torqOver >> devOver;
    EXPECT_GT(devOver, 0u);
    EXPECT_GT(torqOver, 0u);

    Records records{};
    ASSERT_EQ(ecmMPMon_ReadAxisData(0, kAxis, records.data(), &err), 1) << err;
    // This read comes after the peer's last one and the axis is still moving, so the counts can
    // only be equal or higher.
    EXPECT_GE(records[kAll].DevOverCount, devOver) << "the same statistics, counted on";
    EXPECT_GE(records[kAll].TorqOverCount, torqOver);
    // The peer may finish while the lag is still growing towards 40, so the lower bound is the
    // threshold of 30; 41 allows one count over the set lag.
    EXPECT_GE(records[kAll].DevMax, 30u);
    EXPECT_LE(records[kAll].DevMax, 41u);
    EXPECT_EQ(ecmMPMon_GetAxisStatus(0, kAxis, &err), 1) << "the monitor stays while this process has the board open";
    EXPECT_GT(ecmSxMot_Stop(0, kAxis, 1, 1, &err), 0);
}

}  // namespace
}  // namespace motion_test
