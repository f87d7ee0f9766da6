// The simulated machine as a user reaches it: vexoecatd serving its
// built-in board, this process an application on the library, and the
// vexoecat-sim tool changing the machine from outside: a drive alarm a
// running move reports, an error-counter rise the poll gathers, a dropped
// link and its restore, inputs, homing with the example motion-parameter
// file on the default machine, and commands the host refuses.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DeviceHost.h"
#include "MachineControlServer.h"
#include "OwnedFd.h"
#include "SimToolFixture.h"
#include "UnixConnect.h"

namespace machine_test {
namespace {

// An alarm the tool raises ends a running move with -1010, and the steps
// the servo-control header and the README give, in their order, bring the
// axis back to a completed move.
TEST_F(SimTool, AnAlarmItRaisesEndsARunningMoveAndTheWrittenStepsRecoverTheAxis) {
    StartVelocityMove(0);
    int err = -1;

    const Outcome raised = Tool({"alarm", "0", "raise", "0x7500"});
    ASSERT_EQ(raised.status, 0) << raised.err;
    EXPECT_EQ(raised.out, "axis 0 alarm raised, code 0x7500\n");
    ASSERT_TRUE(WaitUntil([] { return ecmSxSt_GetMotState(0, 0, nullptr) == -1010; }));
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 0);
    EXPECT_EQ(err, -1010);
    EXPECT_NE(Tool({"axis", "0"}).out.find("state=fault error-code=0x7500 alarm-held"), std::string::npos);
    // While the alarm stands a move and the servo-on are refused, and a
    // reset leaves the drive in its fault.
    EXPECT_EQ(ecmSxMot_MoveStart(0, 0, 1000.0, &err), 0);
    EXPECT_EQ(err, ecErr_BoardDriveAlarm);
    EXPECT_EQ(ecmSxCtl_SetSvon(0, 0, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BoardDriveAlarm);
    EXPECT_EQ(ecmSxCtl_ResetAlm(0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_BoardDriveRequestFailed);
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), -1010);

    // 1. The cause goes; 2. the reset ends the fault and leaves the servo off.
    ASSERT_EQ(Tool({"alarm", "0", "clear"}).status, 0);
    ASSERT_GT(ecmSxCtl_ResetAlm(0, 0, &err), 0) << err;
    EXPECT_TRUE(WaitUntil([] { return ecmSxSt_GetMotState(0, 0, nullptr) == 0; })) << "the reset ends the fault";
    EXPECT_EQ(ecmSxCtl_GetSvon(0, 0, &err), 0);
    EXPECT_EQ(ecmSxMot_MoveStart(0, 0, 1000.0, &err), 0);
    EXPECT_EQ(err, ecErr_BoardServoOff);
    // 3. Servo on; 4. the next move runs to its end.
    ServoOn(0);
    const double start = ecmSxSt_GetPosition(0, 0, 0, &err);
    EXPECT_EQ(ecmSxMot_Move(0, 0, 1000.0, &err), 1) << err;
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, &err), start + 1000.0);
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), 0);
}

TEST_F(SimTool, AnErrorCounterItRaisesIsGatheredByThePoll) {
    int err = -1;
    ASSERT_EQ(ecNet_SlvComErrSum_SetEnable(0, 1, &err), 1) << err;
    const Outcome raised = Tool({"errors", "2", "rx-error", "4", "1"});
    ASSERT_EQ(raised.status, 0) << raised.err;
    EXPECT_EQ(raised.out, "slave 2 rx-error port 1 +4\n");
    EXPECT_TRUE(WaitUntil([] { return ecSlv_GetComErrSum_A(0, 2, nullptr) == 4; }))
        << ecSlv_GetComErrSum_A(0, 2, nullptr);
}

TEST_F(SimTool, ADroppedLinkCutsOffTheSlavesBehindItAndItsRestoreBringsThemBack) {
    ASSERT_EQ(Tool({"link", "3", "down"}).status, 0);
    EXPECT_TRUE(WaitUntil([] {
        return ecSlv_GetAlState_A(0, 3, nullptr) == 0 && ecSlv_GetAlState_A(0, 4, nullptr) == 0 &&
               ecSlv_GetAlState_A(0, 5, nullptr) == 0;
    })) << "slaves 3 to 5 are gone";
    for (int slave = 0; slave < 3; ++slave) EXPECT_EQ(ecSlv_GetAlState_A(0, slave, nullptr), 8) << slave;

    ASSERT_EQ(Tool({"link", "3", "up"}).status, 0);
    ASSERT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 5, nullptr) != 0; })) << "back, from INIT";
    BringToOp();
}

TEST_F(SimTool, ItShowsTheOutputsAnApplicationWritesAndMakesASlaveRefuseItsNextStateChange) {
    // Slave 3 is the digital output module, its output 5 global channel 5.
    int err = -1;
    ASSERT_EQ(ecdoPutOne(0, 5, 1, &err), 1) << err;
    EXPECT_TRUE(WaitUntil([&] { return Tool({"outputs", "3"}).out.find("digital-outputs=0x00000020") != std::string::npos; }))
        << Tool({"outputs", "3"}).out;

    const Outcome refuse = Tool({"refuse", "5", "0x1D"});
    ASSERT_EQ(refuse.status, 0) << refuse.err;
    EXPECT_LE(ecNet_SetAlState(0, 4, &err), 0);
    EXPECT_NE(err, 0) << "the request fails with the refusal";
    EXPECT_TRUE(WaitUntil([] { return ecSlv_GetAlState_A(0, 4, nullptr) == 4; })) << "the others went to SAFE-OP";
    EXPECT_EQ(ecSlv_GetAlState_A(0, 5, nullptr), 8 | 0x10) << "slave 5 stayed in OP, its error bit set";
    ASSERT_GT(ecNet_SetAlState(0, 4, &err), 0) << "the next change goes through: " << err;
    EXPECT_TRUE(WaitUntil([] { return AllSlavesIn(4); }));
    BringToOp();
}

TEST_F(SimTool, InputsItSetsReachTheApplicationAndBadCommandsAreRefused) {
    // Slave 2 is the digital input module, its input 0 global channel 0.
    const Outcome set = Tool({"di", "2", "0", "on"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(WaitUntil([] { return ecdiGetOne(0, 0, nullptr) == 1; }));
    ASSERT_EQ(Tool({"di", "2", "0", "toggle"}).status, 0);
    EXPECT_TRUE(WaitUntil([] { return ecdiGetOne(0, 0, nullptr) == 0; }));

    const Outcome bad = Tool({"di", "9", "0", "on"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "error: network 0 has no slave 9 (it has 6)\n");
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(Tool({"alarm", "0", "raise", "0x10000"}).status, 1);
    EXPECT_NE(Tool({"help"}).out.find("link SLAVE down|up [PORT]"), std::string::npos);
    EXPECT_EQ(Tool({}).status, 1) << "no command: malformed";
    const Outcome nobody = Tool({"--root", (root_.Path() / "none").string(), "axis", "0"}, false);
    EXPECT_EQ(nobody.status, 2);
    EXPECT_NE(nobody.err.find("no host answers"), std::string::npos) << nobody.err;

    // The control socket has the device sockets' access: this user and group only.
    struct stat info {};
    ASSERT_EQ(::stat((root_.Path() / "dev" / "vexoecat-sim").c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(info.st_gid, ::getegid());
}

// The axes the tool names are the ones a load configured: before any load
// it says that a load configures them, after one which there are.
TEST(SimToolAxes, BeforeALoadTheToolSaysALoadConfiguresThemAfterOneWhichThereAre) {
    testing_support::ScopedInstanceRoot root;
    fixtures::SpawnedHost host(root.Path());
    const Outcome before = RunTool(root.Path(), {"axis", "0"}, true);
    EXPECT_EQ(before.status, 1);
    EXPECT_EQ(before.err,
              "error: network 0 has no configured drive axis 0: no axis is configured yet; a device load configures "
              "the axes from the network's saved configuration (vexoecat-mkcfg writes one)\n");

    sim::WriteVxcFile(root.ConfigHome() / "DUVESSA" / sim::VxcFileName(0, 0),
                      sim::VxcImage(sim::DescribeVxc(sim::DefaultBoardDescription().networks[0])).Bytes());
    int err = -1;
    ASSERT_TRUE(ecGn_LoadDevice(&err) == 1 || err == ecErr_BoardNotReady) << err;
    ASSERT_TRUE(WaitUntil([] { return ecNet_IsBootCompt(0, nullptr) != 0; }));
    const Outcome after = RunTool(root.Path(), {"axis", "9"}, true);
    EXPECT_EQ(after.status, 1);
    EXPECT_EQ(after.err, "error: network 0 has no configured drive axis 9 (its drive axes are 0, 1, 2)\n");
    EXPECT_EQ(RunTool(root.Path(), {"axis", "2"}, true).status, 0);
    ecGn_UnloadDevices(&err);
}

// One rule for every malformed command, whoever finds it: the tool prints
// what is wrong and exits with 1, as for a command the host refuses.
TEST_F(SimTool, EveryMalformedCommandExitsWithOne) {
    const std::string tooLong = "error: a command is at most 1024 characters\n";
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {"an argument too long", {"di", std::string(1100, '1'), "on"}, tooLong},
        {"arguments too long together", {"di", std::string(600, '1'), std::string(600, '2')}, tooLong},
        {"a line break", {"di", "2\n0", "on"}, "error: an argument holds a line break\n"},
        {"a carriage return", {"di", "2", "0\r", "on"}, "error: an argument holds a line break\n"},
        {"an unknown command", {"teleport", "0"}, ""},
        {"a slave the board does not have", {"di", "9", "0", "on"}, "error: network 0 has no slave 9 (it has 6)\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Tool(c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.what << ": " << outcome.err;
        if (!c.err.empty()) {
            EXPECT_EQ(outcome.err, c.err) << c.what;
        }
        EXPECT_FALSE(outcome.err.empty()) << c.what;
        EXPECT_EQ(outcome.out, "") << c.what;
    }
    const Outcome noFolder = Tool({"--root"}, false);
    EXPECT_EQ(noFolder.status, 1) << noFolder.err;
}

// A host serving as many control connections as it takes answers the next
// one at once: the tool reports the refusal as the host's, and is served
// again once a connection has ended.
TEST(SimToolSessions, ABusyHostRefusesAtOnce) {
    testing_support::ScopedInstanceRoot root;
    host::DeviceHost host(root.Path());
    host::MachineControlLimits limits;
    limits.maxSessions = 2;
    limits.requestTime = std::chrono::seconds(120);  // the silent ones stay for the whole test
    host.ServeMachineControl([](std::string_view) { return host::MachineControlServer::Reply{true, "done\n"}; }, limits);
    const auto path = root.Path() / "dev" / "vexoecat-sim";
    std::vector<host::OwnedFd> silent;
    for (std::size_t i = 0; i < limits.maxSessions; ++i) {
        silent.push_back(testing_support::ConnectUnix(path));
        ASSERT_TRUE(silent.back().Valid());
    }
    const Outcome refused = RunTool(root.Path(), {"axis", "0"}, true);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(refused.err, "the host is serving as many control connections as it takes; try again\n");
    silent.pop_back();
    EXPECT_TRUE(WaitUntil([&] { return RunTool(root.Path(), {"axis", "0"}, true).out == "done\n"; },
                          std::chrono::seconds(60)));
}

TEST_F(SimTool, TheExampleMotionParametersHomeEachAxisOnTheDefaultMachine) {
    int err = -1;
    const std::string file = std::string(VEXO_EXAMPLES_DIR) + "/motion-parameters.xml";
    ASSERT_EQ(ecmGn_InitFromFile(0, file.c_str(), &err), 1) << err;
    for (const int axis : {0, 1, 2}) ServoOn(axis);
    const int axes[] = {0, 1, 2};
    const int args[] = {0, 0, 0};
    ASSERT_EQ(ecmHomeMot_MoveAll(0, 3, axes, args, &err), 1) << err;
    struct Expected {
        int axis;
        long home;  // the machine's counts: method 19 the switch's lower edge, 21 its upper
                    // edge, 3 the index pulse below the lower edge
    };
    for (const Expected& e : {Expected{0, 500}, Expected{1, 1500}, Expected{2, 375}}) {
        SCOPED_TRACE(e.axis);
        EXPECT_TRUE(WaitUntil([&] { return ecmSxSt_GetPosition(0, e.axis, 1, nullptr) == 1.5; }))
            << "home reads the offset: " << ecmSxSt_GetPosition(0, e.axis, 1, nullptr);
        EXPECT_EQ(ecmSxSt_GetPosition(0, e.axis, 0, &err), 1.5);
        EXPECT_EQ(MachinePosition(e.axis), e.home);
    }
}

// A board described in a file: signals of input modules and the machine
// around an axis, read by vexoecatd at its start.
class DescribedMachine : public SimTool {
 protected:
    void SetUp() override {
        const std::string text =
            "[board]\n[network 0]\n"
            "slave = servo-drive axes=2\n"
            "axis = 0 probe0=4000:rising,4200:falling\n"
            "slave = servo-drive\n"
            "slave = digital-input-16\n"
            "signal = 1 toggle period=40\n"
            "signal = 3 toggle period=40\n"
            "signal = 2 high\n"
            "slave = digital-output-16\n"
            "slave = analog-input-4\n"
            "signal = 0 constant value=2.5\n"
            "slave = analog-output-2\n";
        StartDescribedHost(text);
    }
};

TEST_F(DescribedMachine, ItsSignalsAndProbeEdgesReachTheApplication) {
    // Digital input module, slave 2: global channels 0-15.
    EXPECT_TRUE(WaitUntil([] { return ecdiGetOne(0, 1, nullptr) == 1; })) << "the toggling input goes high";
    EXPECT_TRUE(WaitUntil([] { return ecdiGetOne(0, 1, nullptr) == 0; })) << "and low again";
    EXPECT_EQ(ecdiGetOne(0, 2, nullptr), 1) << "the constant one";
    EXPECT_EQ(ecdiGetOne(0, 0, nullptr), 0) << "an input without a signal";
    int err = -1;
    EXPECT_NEAR(ecaiGetChanVal_F(0, 0, &err), 2.5, 0.01) << err;
    const Outcome set = Tool({"di", "2", "1", "on"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(WaitUntil([] { return ecdiGetOne(0, 1, nullptr) == 1; }));
    // Input 3 toggles as input 1 did: while it goes through a whole period
    // the value set for input 1 holds.
    bool held = true;
    const auto input3Reads = [&](int level) {
        return WaitUntil([&] {
            held = held && ecdiGetOne(0, 1, nullptr) == 1;
            return ecdiGetOne(0, 3, nullptr) == level;
        });
    };
    EXPECT_TRUE(input3Reads(0) && input3Reads(1) && input3Reads(0));
    EXPECT_TRUE(held) << "the value set takes the place of the signal";

    // Axis 0 in counts; probe 0 latches both edges of its input.
    ServoOn(0);
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 0, 1.0, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, 0, 1.0, &err), 1) << err;
    ASSERT_GT(ecmSxCfg_SetSpeedPatt(0, 0, 0, 0.0, 0.0, 200000.0, 2e7, 2e7, &err), 0) << err;
    ASSERT_GT(ecmSxCfg_SetMioProp(0, 0, 60, 3, &err), 0) << err;  // records with all four positions
    ASSERT_GT(ecmSxCfg_SetTouchProbeFunc(0, 0, 0, 0x31, &err), 0) << err;
    ASSERT_TRUE(WaitUntil([] { return ecmSxSt_GetTouchProbeSts(0, 0, 0, nullptr) == 1; })) << "enabled";
    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 5000.0, &err), 1) << err;
    ASSERT_TRUE(WaitUntil([] { return ecmSxSt_GetTouchProbeSts(0, 0, 0, nullptr) == 7; }));
    EXPECT_EQ(ecmSxSt_GetTouchProbePos(0, 0, 0, &err), 4000.0);
    EXPECT_EQ(ecmSxSt_GetTouchProbePosN(0, 0, 0, &err), 4200.0);
}

TEST_F(FreshHost, AfterTheLoadTheNetworkIsInInitAndADriveTakesTheServoOnOnlyInOp) {
    int err = -1;
    EXPECT_EQ(ecNet_GetAlState(0, &err), 1) << err;
    EXPECT_EQ(ecmSxCtl_SetSvon(0, 0, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BoardDriveNotReady);
    EXPECT_NE(Tool({"axis", "0"}).out.find("state=switch-on-disabled"), std::string::npos) << Tool({"axis", "0"}).out;

    BringToOp();
    ServoOn(0);
    EXPECT_NE(Tool({"axis", "0"}).out.find("state=operation-enabled"), std::string::npos) << Tool({"axis", "0"}).out;

    // A network left in OP stays there for the next load.
    ASSERT_EQ(ecGn_UnloadDevices(&err), 1) << err;
    ASSERT_EQ(ecGn_LoadDevice(&err), 1) << err;
    ASSERT_TRUE(WaitUntil([] { return ecNet_IsBootCompt(0, nullptr) != 0; }));
    EXPECT_EQ(ecNet_GetAlState(0, &err), 8) << err;
}

// Unsigned analog modules of 12 bits over 0-10 V: the board's modules and
// the tool take a raw value to mean what the library's channel scaling
// makes of it, 2^12 steps from 0 V, the highest raw value one step below
// 10 V.
class UnsignedAnalogMachine : public SimTool {
 protected:
    void SetUp() override {
        const std::string text =
            "[board]\n[network 0]\n"
            "slave = servo-drive axes=2\n"
            "slave = servo-drive\n"
            "slave = digital-input-16\n"
            "slave = digital-output-16\n"
            "slave = analog-input-4 bits=12 data=unsigned range=0,10\n"
            "slave = analog-output-2 bits=12 data=unsigned range=0,10\n";
        StartDescribedHost(text);
    }
    // What the tool shows for analog output `channel` of slave 5.
    std::string ShownOutput(int channel) {
        const std::string out = Tool({"outputs", "5"}).out;
        const std::string head = "analog-output " + std::to_string(channel) + ": ";
        const auto at = out.find(head);
        return at == std::string::npos ? out : out.substr(at + head.size(), out.find('\n', at) - at - head.size());
    }
    static std::string Shown(std::uint32_t raw, double value) {
        char text[64];
        std::snprintf(text, sizeof text, "raw=%u value=%.6g", static_cast<unsigned>(raw), value);
        return text;
    }
};

TEST_F(UnsignedAnalogMachine, TheModulesTheToolAndTheLibraryScaleRawValuesAlike) {
    constexpr double kStep = 10.0 / 4096;
    int err = -1;
    // Values set at the inputs: the nearest raw value, read back by the library.
    ASSERT_EQ(Tool({"ai", "4", "0", "7.25"}).status, 0);
    ASSERT_EQ(Tool({"ai", "4", "1", "10"}).status, 0);
    EXPECT_TRUE(WaitUntil([] { return std::abs(ecaiGetChanVal_F(0, 0, nullptr) - 7.25) <= kStep / 2; }))
        << ecaiGetChanVal_F(0, 0, nullptr);
    EXPECT_TRUE(WaitUntil([] { return ecaiGetChanVal_I(0, 1, nullptr) == 4095; })) << "10 V: the highest raw value";
    EXPECT_DOUBLE_EQ(ecaiGetChanVal_F(0, 1, &err), 10.0 * 4095 / 4096);

    // Values the library writes: what the terminals show is what it reads back.
    struct Case {
        double written;
        std::uint32_t raw;
    };
    for (const Case c : {Case{7.25, 2969}, Case{10.0, 4095}, Case{0.0, 0}}) {
        SCOPED_TRACE(c.written);
        ASSERT_EQ(ecaoSetChanVal_F(0, 0, c.written, &err), 1) << err;
        EXPECT_EQ(ecaoGetOutValue_I(0, 0, &err), c.raw);
        const double readBack = ecaoGetOutValue_F(0, 0, &err);
        EXPECT_DOUBLE_EQ(readBack, c.raw * kStep);
        EXPECT_TRUE(WaitUntil([&] { return ShownOutput(0) == Shown(c.raw, readBack); }))
            << ShownOutput(0) << " for " << Shown(c.raw, readBack);
    }
}

}  // namespace
}  // namespace machine_test
