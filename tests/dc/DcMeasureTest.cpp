// The on-demand distributed-clock measurement against the board's clocks:
// the delays it finds and writes on a line, a tree with junctions and a
// ring, the system times the written offsets give, the steps the board sees,
// the cache it leaves, its status, busy flag and abort, and the measurements
// that cannot succeed.

#include <array>
#include <filesystem>
#include <string>

#include "DcFixture.h"

namespace dc_test {
namespace {

constexpr int kStepBegin = 0, kStepSuccess = 1, kStepFailure = 2, kStepHold = 3;

// Five modules in a line; the cables grow longer, slave 1's clock is far
// ahead and slave 3 counts 32 bits only.
sim::BoardDescription Line() {
    std::vector<sim::SlaveDescription> slaves{Module(30), Module(45), Module(60), Module(75), Module(90)};
    slaves[1].clockOffsetNs = 3'000'000'000'000;
    slaves[3].dc = sim::DcKind::Bits32;
    return OneNetwork(slaves);
}

// A junction J (four ports) with a junction A (three ports) on its port 3,
// which has B on its port 1 and C on its port 2; D on J's port 1, E on its
// port 2. The frame reaches them in the order J, A, B, C, D, E.
sim::BoardDescription Tree() {
    std::vector<sim::SlaveDescription> slaves{Module(30), Module(40), Module(50), Module(60), Module(70), Module(80)};
    slaves[0].ports = 4;
    slaves[1].ports = 3;
    slaves[1].from = sim::PortRef{0, 3};
    slaves[2].from = sim::PortRef{1, 1};
    slaves[3].from = sim::PortRef{1, 2};
    slaves[4].from = sim::PortRef{0, 1};
    slaves[5].from = sim::PortRef{0, 2};
    return OneNetwork(slaves);
}

bool OnlyHolds(const std::vector<int>& steps) {
    for (std::size_t i = 1; i + 1 < steps.size(); ++i)
        if (steps[i] != kStepHold) return false;
    return true;
}

TEST_F(DcTest, ALineIsMeasuredToItsTruthAndEveryClockAgreesWithTheReference) {
    Start(Line());
    EXPECT_EQ(ecNet_DCMeas_GetStatus(0, nullptr), 0) << "never started";
    EXPECT_EQ(Measure(), 1);

    const auto truth = Truth();
    EXPECT_EQ(DelayRegister(0), static_cast<std::int32_t>(kSysDelay)) << "the first slave: the configured delay";
    for (int slave = 1; slave < SlaveCount(); ++slave) {
        EXPECT_EQ(DelayRegister(slave), truth[static_cast<std::size_t>(slave)]) << "slave " << slave;
    }
    EXPECT_EQ(ClockErrors(), (std::vector<std::int64_t>(5, 0)));
    EXPECT_NE(Register(1, 0x0920, 8), 0u) << "offsets written";

    const std::vector<int> steps = Steps();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front(), kStepBegin);
    EXPECT_EQ(steps.back(), kStepSuccess);
    EXPECT_TRUE(OnlyHolds(steps));
    for (const auto& command : Sent(27)) EXPECT_EQ(command.payload.at(4), 5) << "the slave count of every step";
    EXPECT_TRUE(Net().DcReady());
    EXPECT_FALSE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::DcSetupRunning)) << "the set-up mark is gone";

    // The cache holds every slave: its address, link delays and delay.
    ASSERT_TRUE(std::filesystem::exists(CacheFile()));
    const std::uint32_t cables[] = {30, 45, 60, 75, 90};
    for (int slave = 0; slave < SlaveCount(); ++slave) {
        SCOPED_TRACE(slave);
        TEcDCMeasSlvInfo info{};
        int err = -1;
        ASSERT_EQ(ecNet_DCMeas_GetSlaveInfo_A(0, slave, &info, &err), 1);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(info.StaAddr, StationOf(slave));
        EXPECT_EQ(info.PropDelay, slave == 0 ? 0 : truth[static_cast<std::size_t>(slave)]);
        if (slave > 0) {
            EXPECT_EQ(info.LinkDelay[0], static_cast<std::int32_t>(kForward + cables[slave]));
        }
        if (slave < 4) {
            EXPECT_EQ(info.LinkDelay[1], static_cast<std::int32_t>(kForward + cables[slave + 1]));
        }
        TEcDCMeasSlvInfo byAddress{};
        EXPECT_EQ(ecNet_DCMeas_GetSlaveInfo(0, StationOf(slave), &byAddress, &err), 1);
        EXPECT_EQ(byAddress.PropDelay, info.PropDelay);
    }
    TEcDCMeasSlvInfo none{};
    none.PropDelay = 77;
    int err = -1;
    EXPECT_EQ(ecNet_DCMeas_GetSlaveInfo_A(0, 5, &none, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(none.PropDelay, 0) << "zeroed";
    EXPECT_EQ(ecNet_DCMeas_GetSlaveInfo_A(0, -1, nullptr, &err), 0);
    EXPECT_EQ(ecNet_DCMeas_GetSlaveInfo(0, 0x7777, nullptr, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecNet_DCMeas_GetProgress(0, &err), 0.0);
}

TEST_F(DcTest, InATreeEachLineEndBeforeASlaveAddsTheMethodsHundredNanoseconds) {
    Start(Tree());
    EXPECT_EQ(Measure(), 1);
    const auto truth = Truth();
    // The measurement adds a fixed 100 ns for every line end the frame has
    // turned at inside a junction before it reaches a slave: B's end before
    // C, B's and C's before D, and D's too before E. The first branch of
    // every junction is measured exactly.
    const std::int64_t allowance[] = {0, 0, 0, 100, 200, 300};
    std::vector<std::int64_t> expectedErrors;
    for (int slave = 1; slave < SlaveCount(); ++slave) {
        const auto index = static_cast<std::size_t>(slave);
        EXPECT_EQ(DelayRegister(slave), *truth[index] + allowance[index]) << "slave " << slave;
    }
    for (const std::int64_t extra : allowance) expectedErrors.push_back(extra);
    EXPECT_EQ(ClockErrors(), expectedErrors) << "each clock is off by what its delay is off";
}

TEST_F(DcTest, ARingIsMeasuredWithItsRedundancyPortStoppedAndItsSegmentKept) {
    Start(OneNetwork({Module(30), Module(40), Module(50), Module(60)}, sim::PortRef{3, 1}));
    int err = -1;
    ASSERT_EQ(ecNet_SetEnableRedundSupport(0, 1, &err), 1) << err;
    Board().Script().ClearRecord();
    EXPECT_EQ(Measure(), 1);

    // The frame left through the ring at slave 3, so every slave had an open
    // port without frame: one line from slave 0 to slave 3, whose ports 1
    // (slave 3) and 2 (slave 0) are stopped for the measurement.
    const auto closed = Sent(28);
    ASSERT_EQ(closed.size(), 1u);
    const std::array<std::uint8_t, 16> ports{3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(closed[0].payload, std::vector<std::uint8_t>(ports.begin(), ports.end()));
    const auto truth = Truth();
    for (int slave = 1; slave < SlaveCount(); ++slave)
        EXPECT_EQ(DelayRegister(slave), truth[static_cast<std::size_t>(slave)]) << "slave " << slave;
    EXPECT_EQ(ClockErrors(), (std::vector<std::int64_t>(4, 0)));
    for (int slave = 0; slave < SlaveCount(); ++slave)
        EXPECT_EQ(Register(slave, 0x0101, 1), 0x55u) << "auto-close again on every port of slave " << slave;

    // The second phase keeps the ring segment in the link delays.
    TEcDCMeasSlvInfo first{}, last{};
    ASSERT_EQ(ecNet_DCMeas_GetSlaveInfo_A(0, 0, &first, &err), 1);
    ASSERT_EQ(ecNet_DCMeas_GetSlaveInfo_A(0, 3, &last, &err), 1);
    EXPECT_EQ(first.LinkDelay[2], *truth[3]);
    EXPECT_EQ(last.LinkDelay[1], 2 * *truth[3]);
    EXPECT_EQ(last.PropDelay, *truth[3]);
}

TEST_F(DcTest, BusyStatusAndAbortFollowTheMeasurement) {
    Start(Line());
    int err = -1;
    EXPECT_EQ(ecNet_DCMeas_IsBusy(0, &err), 0);
    // Another set-up holds the network: the measurement waits for it.
    vexo::SetBits(Ctxt().NetFlags, vexo::NetFlags::DcSetupRunning);
    ASSERT_EQ(ecNet_DCMeas_Start(0, &err), 1);
    EXPECT_EQ(ecNet_DCMeas_IsBusy(0, &err), 1);
    EXPECT_EQ(ecNet_DCMeas_GetStatus(0, &err), 0) << "not finished";
    EXPECT_EQ(ecNet_DCMeas_GetProgress(0, &err), 0.0);
    EXPECT_EQ(ecNet_DCMeas_Abort(0, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecNet_DCMeas_IsBusy(0, &err), 0) << "ended once the abort returns";
    EXPECT_EQ(ecNet_DCMeas_GetStatus(0, &err), -1);
    EXPECT_TRUE(Steps().empty()) << "the board never saw a set-up";
    EXPECT_TRUE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::DcSetupRunning)) << "the other set-up's mark stays";
    vexo::ClearBits(Ctxt().NetFlags, vexo::NetFlags::DcSetupRunning);

    // Aborted after the board opened its set-up phase: the phase is closed
    // as failed and the loop control is restored.
    ASSERT_EQ(ecNet_DCMeas_Start(0, &err), 1);
    ASSERT_TRUE(WaitUntil([&] { return !Steps().empty(); }));
    EXPECT_EQ(ecNet_DCMeas_Abort(0, &err), 1);
    EXPECT_EQ(ecNet_DCMeas_GetStatus(0, &err), -1);
    EXPECT_EQ(Steps().back(), kStepFailure);
    EXPECT_FALSE(Net().DcSetupOpen());
    EXPECT_FALSE(Net().DcReady());
    EXPECT_FALSE(vexo::TestBits(Ctxt().NetFlags, vexo::NetFlags::DcSetupRunning));
    EXPECT_FALSE(std::filesystem::exists(CacheFile())) << "nothing cached";

    // A new start begins afresh.
    EXPECT_EQ(Measure(), 1);
}

TEST_F(DcTest, MeasurementsThatCannotSucceedSayWhy) {
    struct Case {
        const char* name;
        sim::BoardDescription board;
        std::function<void()> arrange;
        int status;
        int lastStep;  // -1: the board saw no set-up
    };
    std::vector<sim::SlaveDescription> withoutClock{Module(), Module(), Module(), Module()};
    withoutClock[2].dc = sim::DcKind::None;
    withoutClock[2].dcSync = false;
    std::vector<sim::SlaveDescription> reversed{Module(), Module(), Module(), Module()};
    reversed[2].inPort = 1;
    const std::vector<Case> cases = {
        {"a slave without a distributed clock", OneNetwork(withoutClock), nullptr, -1, kStepFailure},
        {"a slave connected in reverse", OneNetwork(reversed), nullptr, -1, kStepFailure},
        {"a single slave", OneNetwork({Module()}), nullptr, -1, -1},
        {"the scan fails", Line(),
         [this] { Board().Script().ScriptReply(21, sim::CommandReply::AtOnce(sim::Answer::Failed(-21099))); },
         -2, -1},
        {"the board refuses the closing step", Line(),
         [this] { Net().RefuseDcStep(kStepSuccess); }, -1, kStepSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.board);
        if (c.arrange) c.arrange();
        EXPECT_EQ(Measure(), c.status);
        const std::vector<int> steps = Steps();
        EXPECT_EQ(steps.empty() ? -1 : steps.back(), c.lastStep);
        EXPECT_FALSE(Net().DcReady());
        EXPECT_FALSE(std::filesystem::exists(CacheFile())) << "nothing cached";
        if (std::string(c.name) == "a slave without a distributed clock") {
            for (int slave = 0; slave < SlaveCount(); ++slave) EXPECT_EQ(DelayRegister(slave), 0) << "nothing written";
        }
        Board().Script().ClearReplies();
        vexo::WdmMgr().CloseDevices();
        host_.reset();
    }
}

TEST_F(DcTest, ExportsCheckTheNetwork) {
    Start(Line());
    struct Case {
        const char* name;
        std::function<int(int net, int* err)> call;
    };
    const Case cases[] = {
        {"Start", [](int net, int* err) { return static_cast<int>(ecNet_DCMeas_Start(net, err)); }},
        {"Abort", [](int net, int* err) { return static_cast<int>(ecNet_DCMeas_Abort(net, err)); }},
        {"GetProgress", [](int net, int* err) { return static_cast<int>(ecNet_DCMeas_GetProgress(net, err)); }},
        {"IsBusy", [](int net, int* err) { return static_cast<int>(ecNet_DCMeas_IsBusy(net, err)); }},
        {"GetStatus", [](int net, int* err) { return ecNet_DCMeas_GetStatus(net, err); }},
        {"GetSlaveInfo_A",
         [](int net, int* err) { return static_cast<int>(ecNet_DCMeas_GetSlaveInfo_A(net, 0, nullptr, err)); }},
        {"GetSlaveInfo",
         [](int net, int* err) { return static_cast<int>(ecNet_DCMeas_GetSlaveInfo(net, 0x1001, nullptr, err)); }},
        {"CheckReverseConnections",
         [](int net, int* err) { return ecNet_CheckReverseConnections(net, nullptr, err); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int err = 0;
        EXPECT_EQ(c.call(3, &err), 0);
        EXPECT_EQ(err, ecErr_BadNet);
    }
    EXPECT_TRUE(Steps().empty());
}

}  // namespace
}  // namespace dc_test
