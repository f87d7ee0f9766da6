// The house-keeping thread's clock set-up: measuring a network whose board
// lost its clocks, writing the cached values at the next start, again when
// the slaves' links change, and measuring when the cache lacks a slave.

#include <cmath>
#include <cstdio>

#include "Clock.h"
#include "DcFixture.h"
#include "EcSlvEntry.h"
#include "HouseKeep.h"
#include "network/DcSetupIni.h"
#include "Ini.h"
#include "hw/BoardLayout.h"

namespace dc_test {
namespace {

sim::BoardDescription FourModules() { return OneNetwork({Module(30), Module(45), Module(60), Module(75)}); }

// A step 0 for `count` slaves followed by a closing step of success.
bool SetUpFor(const std::vector<sim::RecordedCommand>& steps, int count) {
    bool begun = false;
    for (const auto& command : steps) {
        const int step = command.payload.at(0);
        if (step == 0) begun = command.payload.at(4) == count;
        if (step == 1 && begun) return true;
    }
    return false;
}

TEST_F(DcTest, TheHouseKeeperSetsTheClocksUpAndUsesTheCacheAtTheNextStart) {
    Load(FourModules());
    // No cache: the network is measured, and nothing is cached.
    ASSERT_TRUE(SetUpDone());
    const auto truth = Truth();
    for (int slave = 1; slave < SlaveCount(); ++slave)
        EXPECT_EQ(DelayRegister(slave), truth[static_cast<std::size_t>(slave)]) << "slave " << slave;
    EXPECT_EQ(ClockErrors(), (std::vector<std::int64_t>(4, 0)));
    EXPECT_FALSE(std::filesystem::exists(CacheFile()));

    // An on-demand measurement caches the values; a distinct delay for slave
    // 2 shows where the next set-up takes them from.
    ASSERT_EQ(Measure(), 1);
    TEcDCMeasSlvInfo info{};
    ASSERT_EQ(ecNet_DCMeas_GetSlaveInfo_A(0, 2, &info, nullptr), 1);
    char value[96];
    std::snprintf(value, sizeof value, "%d, %d, %d, %d, %d, 12345", info.StaAddr, info.LinkDelay[0], info.LinkDelay[1],
                  info.LinkDelay[2], info.LinkDelay[3]);
    const vexo::CIni cache(vexo::_ecNet_DCSetup_IniPath().c_str());
    ASSERT_TRUE(cache.WriteString("NET0_DC_DELAY", "slave002", value));

    // The next start of a board that lost its clocks: the cached values.
    Unload();
    Load(FourModules());
    ASSERT_TRUE(SetUpDone());
    EXPECT_EQ(DelayRegister(2), 12345);
    EXPECT_EQ(DelayRegister(3), truth[3]);
    EXPECT_TRUE(Sent(28).empty());
    for (int slave = 0; slave < SlaveCount(); ++slave)
        EXPECT_EQ(Ctxt().SlvDlSts[slave], Register(slave, 0x0111, 1)) << "the loops as the set-up found them";

    // Slave 3's cable goes down: the loops of slave 2 change and the set-up
    // runs again from the cache for the slaves left.
    Board().Script().ClearRecord();
    ASSERT_TRUE(Net().SetSlaveLink(2, 1, false));
    EXPECT_TRUE(WaitUntil([&] { return SetUpFor(Sent(27), 3); }, std::chrono::seconds(60)));
    ASSERT_TRUE(Net().SetSlaveLink(2, 1, true));
    EXPECT_TRUE(WaitUntil([&] { return SetUpFor(Sent(27), 4); }, std::chrono::seconds(60)));

    // A cache without slave 3's record: the set-up measures instead.
    ASSERT_TRUE(cache.WriteString("NET0_DC_DELAY", "NumSlaves", "3"));
    Unload();
    Load(FourModules());
    ASSERT_TRUE(SetUpDone());
    const std::vector<int> steps = Steps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), 2), steps.end()) << "the cached set-up failed first";
    EXPECT_EQ(DelayRegister(2), truth[2]) << "measured";
    EXPECT_EQ(ClockErrors(), (std::vector<std::int64_t>(4, 0)));
}

// A set-up holds the clocks for DC_Setup_Delay; meanwhile a slave whose
// outputs are synchronised (its unit in mode 3) is held by the board until
// the house-keeping thread has copied its outputs: the handshake is served
// while the set-up runs, and what the application then writes reaches the
// slave.
TEST_F(DcTest, TheOutputHandshakeIsServedWhileASetUpHoldsTheClocks) {
    constexpr int kOutputs = 2;
    const sim::BoardDescription board =
        OneNetwork({Module(), Module(), sim::DefaultSlave(sim::SlaveKind::DigitalOutput16)});
    LoadHoldingTheClocks(board, 600000);  // far longer than any wait below
    if (HasFatalFailure()) return;

    int err = -1;
    ASSERT_EQ(ecSlv_OutPDO_SetInitValMode(0, StationOf(kOutputs), 0, 3, &err), 1) << err;
    ASSERT_NE(ecNet_SetAlState(0, sim::al::kOp, &err), 0) << err;
    const auto handshake = [&] {
        return Board().Hardware().Read8(sim::layout::kDualPortWindow, sim::layout::kOutputSyncHandshake + kOutputs);
    };
    EXPECT_TRUE(WaitUntil([&] { return (handshake() & 0x07) == 0x07; })) << "handshake " << int{handshake()};
    EXPECT_TRUE(SetUpRunning()) << "served while the set-up holds the clocks";

    ASSERT_TRUE(WaitUntil([] { return ecNet_GetAlState(0, nullptr) == sim::al::kOp; }));
    ASSERT_EQ(ecdoPutOne(0, 5, 1, &err), 1) << err;
    EXPECT_TRUE(WaitUntil([&] { return Net().SlaveOutputs(kOutputs) == std::vector<std::uint8_t>{0x20, 0x00}; }));
    EXPECT_TRUE(SetUpRunning());
}

// A drive homing begun while a set-up holds the clocks ends at home after
// the set-up: the drive that entered OP meanwhile was set up then (its mode
// of operation written), not once the set-up ended, which would switch it
// out of the homing the board had begun. An entry into OP marked while an
// axis homes leaves that axis's drive in its homing mode too.
TEST_F(DcTest, ADriveHomingBegunWhileASetUpHoldsTheClocksEndsAtHome) {
    constexpr int kHoldMs = 600000;  // ends only when the test moves the library's clock on
    LoadHoldingTheClocks(sim::DefaultBoardDescription(), kHoldMs);  // axis 0 on the drive at position 0
    if (HasFatalFailure()) return;

    int err = -1;
    ASSERT_NE(ecNet_SetAlState(0, sim::al::kOp, &err), 0) << err;
    ASSERT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 0, nullptr) == sim::al::kOp; }));
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 0, 1.0, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, 0, 1.0, &err), 1) << err;
    ASSERT_GT(ecmSxCtl_SetSvon(0, 0, 1, &err), 0) << err;
    ASSERT_TRUE(WaitUntil([] { return ecmSxCtl_GetSvon(0, 0, nullptr) == 1; }));
    // The drive's method 19 searches the home switch upwards, at 2000 counts/s.
    ASSERT_GT(ecmHomeCfg_SetMode(0, 0, 19, &err), 0) << err;
    ASSERT_GT(ecmHomeCfg_SetSpeedPatt(0, 0, 0, 2000.0, 1e5, 1e5, 200.0, &err), 0) << err;
    ASSERT_TRUE(Net().WithDrive(0, [](sim::ServoAxis& drive) {
        drive.Machine().PlaceHomeSwitch(sim::MachineInputs::Range{1'000'000'000, 1'000'001'000});
        drive.Machine().PlaceLimitSwitches(std::nullopt, std::nullopt);
    }));
    const auto searching = [] {
        return ecmHomeSt_IsBusy(0, 0, nullptr) == 1 && ecmSxSt_GetOpModeDisp(0, 0, nullptr) == 6;
    };
    ASSERT_GT(ecmHomeMot_MoveStart(0, 0, 0, &err), 0) << err;
    ASSERT_TRUE(WaitUntil(searching)) << "the drive searches in its homing mode";

    namespace SlvInfo = vexo::SlvInfo;
    vexo::SetBits(Ctxt().SlvTbl[0].Info, SlvInfo::kEnteredOp);
    EXPECT_TRUE(WaitUntil([&] { return !vexo::TestBits(Ctxt().SlvTbl[0].Info, SlvInfo::kEnteredOp); }))
        << "the drive's entry into OP is seen to while the set-up holds the clocks";
    EXPECT_TRUE(searching()) << "a homing axis keeps its drive's mode";
    ASSERT_TRUE(SetUpRunning());

    {
        // The set-up's hold ends as its time passes; whole house-keeping passes follow.
        const win::ScopedTickCount later(win::timeGetTime() + kHoldMs);
        ASSERT_TRUE(SetUpDone());
        const std::uint64_t passes = vexo::_ecGn_HouseKeepPassCount() + 2;
        ASSERT_TRUE(WaitUntil([&] { return vexo::_ecGn_HouseKeepPassCount() >= passes; }));
    }
    EXPECT_TRUE(searching()) << "the homing goes on after the set-up";

    // Home is placed just ahead of the motor: the search finds it.
    double edge = 0.0;
    ASSERT_TRUE(Net().WithDrive(0, [&](sim::ServoAxis& drive) {
        edge = std::round(drive.MachinePosition()) + 500.0;
        const auto from = static_cast<std::int32_t>(edge);
        drive.Machine().PlaceHomeSwitch(sim::MachineInputs::Range{from, from + 1000});
    }));
    ASSERT_TRUE(WaitUntil([] { return ecmHomeSt_IsBusy(0, 0, nullptr) == 0; })) << "the homing ends";
    EXPECT_EQ(ecmHomeSt_WaitCompt(0, 0, &err), 1) << err;
    double at = 0.0;
    ASSERT_TRUE(Net().WithDrive(0, [&](sim::ServoAxis& drive) { at = drive.MachinePosition(); }));
    EXPECT_NEAR(at, edge, 0.5) << "the motor stands on home";
}

}  // namespace
}  // namespace dc_test
