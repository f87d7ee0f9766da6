// The safety families through the library, driver and board: emergency
// inputs and the software emergency stopping moving axes and showing in the
// motion header, collision pairs keeping two axes apart, a coupled slave
// following its master; the exports' own checks and what reaches the board.

#include <algorithm>
#include <cstring>

#include "MotionFixture.h"

namespace motion_test {
namespace {


// Bit 2 of the digital-input module's first byte (input image byte 30).
constexpr std::uint32_t kInputBit = 30u | (2u << 16);
// Position of the digital-input module among the slaves. Byte 0 of this slave is byte 30 of the
// whole input image, so the tests switch the input here and address it to the library through
// kInputBit.
constexpr std::size_t kInputModuleSlave = 2;

class Safety : public MotionTest {
 protected:
    // Writes the module's first byte whole: 0x04 is 1 << 2, the bit kInputBit names, and switching
    // off clears the other seven bits as well. The engine's answer is handed back so that a test
    // can assert it.
    bool SlaveInput(bool on) {
        const std::uint8_t byte = on ? 0x04 : 0x00;
        return Engine().SetSlaveInputs(kInputModuleSlave, 0, std::span(&byte, 1));
    }
};

// Demands state 0 exactly. An axis whose move ended in an error shows a negative state and does
// not count as idle, so waiting on this after such a stop would run into the timeout; NotBusy
// takes both endings.
bool Idle(int axis) { return ecmSxSt_GetMotState(0, axis, nullptr) == 0; }
bool NotBusy(int axis) { return ecmSxSt_GetMotState(0, axis, nullptr) <= 0; }

// The motion state of a move a collision pair stopped.
constexpr int kCollisionStop = -6;

// One body runs twice, first with the hardware input and then with the software emergency. A pass
// has to leave the emergency cleared and both axes idle, because the next one starts its moves
// straight away.
TEST_F(Safety, AnEmergencyDuringMovesStopsTheAxesAndClearingItLetsNewMovesRun) {
    Start();
    for (int axis : {0, 2}) {
        ServoOn(axis);
        Pattern(axis, 1000.0, 10000.0, 10000.0);
    }
    int err = -1;
    ASSERT_EQ(ecmHEMG_SetInputEnv(0, kInputBit, 0, 2, &err), 1) << err;
    ASSERT_EQ(ecmHEMG_SetStopMode(0, 1, &err), 1) << err;
    ASSERT_EQ(ecmHEMG_SetEnable(0, 1, &err), 1) << err;
    EXPECT_EQ(ecmHEMG_GetStopMode(0, &err), 1);
    EXPECT_EQ(ecmHEMG_GetEnable(0, &err), 1);
    EXPECT_EQ(ecmHEMG_GetNumInputs(0, &err), 1);
    std::uint32_t address = 0;
    // Starts at a value the call must not give back, so the later check for 0 proves that the
    // getter wrote it.
    std::uint8_t invert = 9;
    int filter = 0;
    ASSERT_EQ(ecmHEMG_GetInputEnv(0, &address, &invert, &filter, &err), 1) << err;
    EXPECT_EQ(address, kInputBit);
    EXPECT_EQ(invert, 0);
    EXPECT_EQ(filter, 2);

    struct Case {
        const char* name;
        bool hardware;
    };
    for (const Case c : {Case{"the hardware input", true}, Case{"the software emergency", false}}) {
        SCOPED_TRACE(c.name);
        // Velocity moves have no target, so they cannot end by themselves before the emergency
        // arrives. The two axes run in opposite directions, which puts both signs of speed to the
        // stop.
        ASSERT_GT(ecmSxMot_VMoveStart(0, 0, 0, &err), 0) << err;
        ASSERT_GT(ecmSxMot_VMoveStart(0, 2, 1, &err), 0) << err;
        // The emergency has to hit a move under way; raised right after the start it might meet an
        // axis that does not show its move yet.
        ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 0, nullptr) == 2; }));
        EXPECT_EQ(ecmHEMG_GetState(0, &err), 0);
        EXPECT_EQ(ecmSEMG_GetState(0, &err), 0);

        if (c.hardware) {
            ASSERT_TRUE(SlaveInput(true));
            ASSERT_TRUE(fixtures::WaitUntil([] { return ecmHEMG_GetState(0, nullptr) == 1; }));
            // The two sources keep separate states: the input does not raise the software
            // emergency, and in the other branch the software emergency does not raise the
            // hardware one.
            EXPECT_EQ(ecmSEMG_GetState(0, &err), 0);
        } else {
            // Stop mode 0 here against mode 1 for the hardware input, so the two passes cover both
            // values.
            ASSERT_EQ(ecmSEMG_SetStopMode(0, 0, &err), 1) << err;
            EXPECT_EQ(ecmSEMG_GetStopMode(0, &err), 0);
            ASSERT_EQ(ecmSEMG_SetState(0, 1, &err), 1) << err;
            // The call returns once the request is taken; the state appears in the motion header
            // later and has to be waited for.
            ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSEMG_GetState(0, nullptr) == 1; }));
            EXPECT_EQ(ecmHEMG_GetState(0, &err), 0);
        }
        EXPECT_EQ(err, 0);
        // An emergency stop ends in state 0, unlike a collision stop, which leaves -6. The
        // standing position can be read only after both axes have come to rest.
        ASSERT_TRUE(fixtures::WaitUntil([] { return Idle(0) && Idle(2); }));
        const double standing = Position(0);
        EXPECT_EQ(ecmSxMot_MoveStart(0, 0, 100.0, &err), 0) << "no move starts";
        EXPECT_LT(err, 0);

        if (c.hardware) {
            ASSERT_TRUE(SlaveInput(false));
            // A start sent while the header still shows the emergency would be refused, so the
            // cleared state is awaited first.
            ASSERT_TRUE(fixtures::WaitUntil([] { return ecmHEMG_GetState(0, nullptr) == 0; }));
        } else {
            ASSERT_EQ(ecmSEMG_SetState(0, 0, &err), 1) << err;
            ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSEMG_GetState(0, nullptr) == 0; }));
        }
        // The refused start's busy mark runs out first.
        ASSERT_TRUE(fixtures::WaitUntil([] { return Idle(0); }));
        ASSERT_GT(ecmSxMot_MoveStart(0, 0, 100.0, &err), 0) << err;
        ASSERT_TRUE(fixtures::WaitUntil([] { return Idle(0); }));
        // Also shows that the refused start added no travel: had it run, the axis would stand at
        // standing + 200.
        EXPECT_EQ(Position(0), standing + 100.0);
    }
}

TEST_F(Safety, EmergencyInputChecksRefuseBeforeSending) {
    Start();
    int err = 0;
    struct Case {
        std::uint32_t address;
        int error;
    };
    // The low 16 bits hold the byte and the high 16 bits the bit. Byte 2047 with bit 7 is the end
    // of a 2048-byte image, byte 2048 lies behind it, and bit 64 counted from byte 2040 lands on
    // 2040 + 64 / 8 = 2048, behind it too.
    const Case cases[] = {{2047u | (7u << 16), 0}, {2048u, ecErr_OutOfRange}, {2040u | (64u << 16), ecErr_OutOfRange}};
    for (const Case& c : cases) {
        EXPECT_EQ(ecmHEMG_SetInputEnv(0, c.address, 0, 0, &err), c.error == 0 ? 1 : 0) << std::hex << c.address;
        EXPECT_EQ(err, c.error);
    }

    // The third entry's byte 2048 is out of range and the other four are valid, so one bad entry
    // must refuse the whole list.
    TEcmHemgInput list[5] = {{kInputBit, 1, {}}, {31u, 0, {}}, {2048u, 0, {}}, {32u, 0, {}}, {33u, 0, {}}};
    // Drops what the accepted call above sent, so that the empty record below speaks for the three
    // refused calls alone.
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmHEMG_SetInputEnv_Multi(0, 5, list, 3, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecmHEMG_SetInputEnv_Multi(0, 0, list, 3, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecmHEMG_SetInputEnv_Multi(0, 2, nullptr, 3, &err), 0);
    EXPECT_EQ(err, ecErr_NullData);
    EXPECT_TRUE(Payloads(1041).empty()) << "nothing sent";

    // With the one bad address replaced the same list is accepted, which shows that nothing else
    // in it caused the refusal.
    list[2].LogBitAddr = 34u;
    ASSERT_EQ(ecmHEMG_SetInputEnv_Multi(0, 5, list, 3, &err), 1) << err;
    TEcmHemgInput read[2] = {};
    int value = 0;
    // There is room for two entries, yet the result is the board's total of 5. A caller must not
    // take the result as the number of entries filled in.
    EXPECT_EQ(ecmHEMG_GetInputEnv_Multi(0, 2, read, &value, &err), 5) << "the board's count";
    EXPECT_EQ(read[0].LogBitAddr, kInputBit);
    EXPECT_EQ(read[0].Value, 1);
    EXPECT_EQ(read[1].LogBitAddr, 31u);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(ecmHEMG_GetNumInputs(0, &err), 5);
}

TEST_F(Safety, ACollisionPairKeepsTwoAxesApart) {
    Start();
    for (int axis : {0, 2}) {
        ServoOn(axis);
        Pattern(axis, 2000.0, 20000.0, 20000.0);
    }
    int err = 0;
    // Pair 16 is refused while pair 15 is used below, so 15 is the highest pair number.
    EXPECT_EQ(ecmCollA_SetEnable(0, 16, 1, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmCollA_SetEnv(0, 15, 0, 40, 0, 1, -0.5, &err), 0) << "axis 40 is not configured";
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_TRUE(Payloads(1060).empty());
    // This limit serves just to inspect the payload: a negative fraction shows that neither the
    // sign nor the part after the point is lost on the way to the board.
    ASSERT_EQ(ecmCollA_SetEnv(0, 15, 0, 2, 0, 1, -0.5, &err), 1) << err;
    const auto sent = Payloads(1060);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 17u);
    double limit = 0.0;
    // The limit fills the last eight of the 17 bytes, 9 + 8 = 17. Offset 9 is not aligned for a
    // double, hence the copy instead of a cast.
    std::memcpy(&limit, sent[0].data() + 9, sizeof limit);
    EXPECT_EQ(limit, -0.5);

    // Pair 15: axis 0 minus axis 2 not above -300, slowing both down.
    ASSERT_EQ(ecmCollA_SetEnv(0, 15, 0, 2, 0, 1, -300.0, &err), 1) << err;
    ASSERT_EQ(ecmCollA_SetStopMode(0, 15, 1, 1, &err), 1) << err;
    ASSERT_EQ(ecmCollA_SetEnable(0, 15, 1, &err), 1) << err;
    int master = -1, slave = -1, subOrAdd = -1, lessOrGreater = -1;
    ASSERT_EQ(ecmCollA_GetEnv(0, 15, &master, &slave, &subOrAdd, &lessOrGreater, &limit, &err), 1) << err;
    EXPECT_EQ(master, 0);
    EXPECT_EQ(slave, 2);
    EXPECT_EQ(subOrAdd, 0);
    EXPECT_EQ(lessOrGreater, 1);
    EXPECT_EQ(limit, -300.0);
    EXPECT_EQ(ecmCollA_GetEnable(0, 15, &err), 1);
    std::uint8_t decelMaster = 0, decelSlave = 0;
    ASSERT_EQ(ecmCollA_GetStopMode(0, 15, &decelMaster, &decelSlave, &err), 1);
    EXPECT_EQ(decelMaster, 1);
    EXPECT_EQ(decelSlave, 1);

    // Puts the difference at 0 - 3000 = -3000, well below the limit of -300. With both axes at 0
    // the difference would be 0 and already on the forbidden side before a move began.
    ASSERT_GT(ecmSxSt_SetPosition(0, 2, 3000.0, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([this] { return Position(2) == 3000.0; }));
    // The axes run towards each other. Unhindered they would end at 5000 - (-2000) = 7000, far
    // past the limit, so the pair must step in.
    ASSERT_GT(ecmSxMot_MoveToStart(0, 0, 5000.0, &err), 0) << err;
    ASSERT_GT(ecmSxMot_MoveToStart(0, 2, -2000.0, &err), 0) << err;
    double closest = -3000.0;
    ASSERT_TRUE(fixtures::WaitUntil([&] {
        // Axis 0 is read first. As both axes close the gap, the later reading of axis 2 can make
        // the difference look smaller than it is by then but not larger, so the timing of the
        // reads cannot cause a false failure.
        closest = std::max(closest, Position(0) - Position(2));
        // NotBusy rather than Idle, since both moves end in the collision state -6 and would not
        // reach 0.
        return NotBusy(0) && NotBusy(2);
    }));
    EXPECT_LE(Position(0) - Position(2), -300.0);
    EXPECT_LE(closest, -300.0);
    EXPECT_LT(Position(0), 5000.0) << "stopped short of its target";
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, &err), kCollisionStop) << "the stopped moves end in an error state";
    EXPECT_EQ(ecmSxSt_GetMotState(0, 2, &err), kCollisionStop);

    // A further move toward the limit stops too, and its wait says so.
    const double standing = Position(0);
    EXPECT_EQ(ecmSxMot_MoveTo(0, 0, 5000.0, &err), 0);
    EXPECT_EQ(err, kCollisionStop);
    EXPECT_LE(Position(0) - Position(2), -300.0);
    // A bound instead of equality: the axis may still use some of the remaining gap before the
    // pair stops it.
    EXPECT_LT(Position(0), standing + 300.0);
    // The pair is still enabled, but this move makes the difference smaller. It runs to its end
    // and replaces the error state with 0.
    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, standing - 100.0, &err), 1) << "away from the limit: " << err;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, &err), 0);
}

TEST_F(Safety, ACouplingWhoseMasterFollowsItsSlaveIsRefusedAndTheFirstFollowsOn) {
    Start();
    for (int axis : {0, 1, 2}) {
        ServoOn(axis);
        Pattern(axis, 1000.0, 10000.0, 10000.0);
    }
    int err = 0;
    // Slave, then master, then ratio: axis 1 follows 0 and axis 2 follows 1, a chain in which axis
    // 0 is the head.
    ASSERT_EQ(ecmMsCfg_SetSlvEnv(0, 1, 0, 1.0, &err), 1) << err;
    ASSERT_EQ(ecmMsCtl_StartSlv(0, 1, &err), 1) << err;
    ASSERT_EQ(ecmMsCfg_SetSlvEnv(0, 2, 1, 1.0, &err), 1) << err;
    ASSERT_EQ(ecmMsCtl_StartSlv(0, 2, &err), 1) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmMsSt_IsSlvStarted(0, 2, nullptr) == 1; }));

    // Axis 0 made to follow 1 (directly), or 2 (through 1).
    for (const int master : {1, 2}) {
        SCOPED_TRACE(master);
        // Setting the master is accepted even when it would close a ring; the ring is refused when
        // the coupling is started.
        ASSERT_EQ(ecmMsCfg_SetSlvEnv(0, 0, master, 1.0, &err), 1) << err;
        EXPECT_EQ(ecmMsCtl_StartSlv(0, 0, &err), 0);
        EXPECT_EQ(err, ecErr_BoardCouplingRing);
    }
    EXPECT_EQ(ecmMsSt_IsSlvStarted(0, 0, &err), 0);
    EXPECT_EQ(ecmMsSt_IsSlvStarted(0, 1, &err), 1) << "the couplings made before go on";
    EXPECT_EQ(ecmMsSt_IsSlvStarted(0, 2, &err), 1);
    ASSERT_EQ(ecmSxMot_Move(0, 0, 250.0, &err), 1) << err;
    // Axis 2 is the end of the chain and gets the travel through axis 1, 250 * 1.0 * 1.0, so once
    // it has arrived axis 1 must stand there too.
    ASSERT_TRUE(fixtures::WaitUntil([this] { return Position(2) == 250.0; }));
    EXPECT_EQ(Position(1), 250.0);
}

TEST_F(Safety, ACoupledSlaveFollowsItsMasterWithTheRatio) {
    Start();
    for (int axis : {0, 1}) {
        ServoOn(axis);
        Pattern(axis, 1000.0, 10000.0, 10000.0);
    }
    int err = 0;
    struct Ratio {
        double ratio;
        int error;
    };
    // The lower bound applies to the magnitude: 1e-7 passes with either sign, and half of it is
    // refused.
    for (const Ratio r : {Ratio{1e-7, 0}, Ratio{-1e-7, 0}, Ratio{5e-8, ecErr_OutOfRange}}) {
        EXPECT_EQ(ecmMsCfg_SetSlvEnv(0, 1, 0, r.ratio, &err), r.error == 0 ? 1 : 0) << r.ratio;
        EXPECT_EQ(err, r.error);
    }
    EXPECT_EQ(ecmMsCfg_SetSlvEnv(0, 1, 40, 1.0, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    ASSERT_EQ(ecmMsCfg_SetSlvEnv(0, 1, 0, 0.1, &err), 1) << err;
    int master = -1;
    double ratio = 0.0;
    ASSERT_EQ(ecmMsCfg_GetSlvEnv(0, 1, &master, &ratio, &err), 1) << err;
    EXPECT_EQ(master, 0);
    // 0.1 has no exact binary form, so its single-precision value differs from the double 0.1 and
    // a comparison with the latter would fail.
    EXPECT_EQ(ratio, static_cast<double>(0.1f)) << "the board keeps single precision";
    ASSERT_EQ(ecmMsCfg_SetTorqFollowMode(0, 1, 2, -40, &err), 1) << err;
    std::uint8_t mode = 0;
    int value = 0;
    ASSERT_EQ(ecmMsCfg_GetTorqFollowMode(0, 1, &mode, &value, &err), 1) << err;
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(value, -40);

    // 2.0 is exact in single precision, so the slave's position can be compared exactly: 2.0 * 500
    // = 1000.
    ASSERT_EQ(ecmMsCfg_SetSlvEnv(0, 1, 0, 2.0, &err), 1) << err;
    ASSERT_EQ(ecmMsCtl_StartSlv(0, 1, &err), 1) << err;
    // The master waits until the slave follows, as travel made before that could be missing from
    // the slave's position.
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmMsSt_IsSlvStarted(0, 1, nullptr) == 1; }));
    ASSERT_GT(ecmSxMot_MoveStart(0, 0, 500.0, &err), 0) << err;
    EXPECT_EQ(ecmMsSt_IsSlvStarted(0, 0, &err), 0) << "a moving master does not follow";
    ASSERT_TRUE(fixtures::WaitUntil([] { return Idle(0); }));
    EXPECT_EQ(Position(1), 2.0 * Position(0));
    EXPECT_EQ(Position(1), 1000.0);
    ASSERT_EQ(ecmMsCtl_SynchSlv(0, 1, 50.0, 7, &err), 1) << err;
    // The offset comes on top of the coupled position: 2.0 * 500 + 50 = 1050.
    ASSERT_TRUE(fixtures::WaitUntil([this] { return Position(1) == 1050.0; }));

    ASSERT_EQ(ecmMsCtl_StopSlv(0, 1, &err), 1) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmMsSt_IsSlvStarted(0, 1, nullptr) == 0; }));
    EXPECT_EQ(ecmMsCtl_SynchSlv(0, 1, 0.0, 0, &err), 0) << "the board refuses: the slave no longer follows";
    EXPECT_LT(err, 0);
    EXPECT_EQ(ecmMsCtl_StartSlv(0, 40, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
}

TEST_F(Safety, ASensorSlowsAMapDownAndItsFirstAxisShowsIt) {
    Start();
    int err = 0;
    for (int axis : {0, 1}) ServoOn(axis);
    // Axis 1 is named first, so the first coordinate of a target belongs to it and the map's
    // motion is read from axis 1 below.
    const int axes[2] = {1, 0};
    ASSERT_GT(ecmIxCfg_MapAxes(0, 3, 2, axes, &err), 0) << err;
    ASSERT_GT(ecmIxCfg_SetSpeedPatt(0, 3, 1, 0, 0, 0, 2000.0, 20000.0, 20000.0, &err), 0) << err;
    ASSERT_EQ(ecmIxSD_SetInputEnv(0, 3, kInputBit, 0, 0, &err), 1) << err;
    ASSERT_EQ(ecmIxSD_SetSpeed(0, 3, 200.0, &err), 1) << err;
    ASSERT_EQ(ecmIxSD_SetLatchMode(0, 3, 1, &err), 1) << err;
    ASSERT_EQ(ecmIxSD_SetEnable(0, 3, 1, &err), 1) << err;
    EXPECT_EQ(ecmIxSD_GetSpeed(0, 3, &err), 200.0);
    EXPECT_EQ(ecmIxSD_GetLatchMode(0, 3, &err), 1);
    EXPECT_EQ(ecmIxSD_GetEnable(0, 3, &err), 1);
    std::uint32_t address = 0;
    std::uint8_t invert = 7;
    int filter = -1;
    ASSERT_EQ(ecmIxSD_GetInputEnv(0, 3, &address, &invert, &filter, &err), 1) << err;
    EXPECT_EQ(address, kInputBit);
    EXPECT_EQ(invert, 0);
    EXPECT_EQ(filter, 0);

    // Axis 1 makes the whole path and axis 0 stands still, so the speed of axis 1 is the path
    // speed. At 2000 a second the path takes about 50 seconds and cannot end while the sensor is
    // switched.
    const double far[2] = {100000.0, 0.0};
    ASSERT_GT(ecmIxMot_LineStart(0, 3, far, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 1, nullptr) == 2; }));
    EXPECT_EQ(ecmIxSD_GetActStatus(0, 3, &err), 0);
    ASSERT_TRUE(SlaveInput(true));
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmIxSD_GetActStatus(0, 3, nullptr) == 1; }));
    // Two separate readings: this one follows the sensor itself, the one awaited above tells
    // whether the slow-down is in effect.
    EXPECT_EQ(ecmIxSD_GetInputStatus(0, 3, &err), 1);
    EXPECT_EQ(err, 0);
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurSpeed(0, 1, 0, nullptr) == 200.0; }))
        << "the path runs at the slow-down speed";
    ASSERT_TRUE(SlaveInput(false));
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmIxSD_GetActStatus(0, 3, nullptr) == 0; })) << "latch mode 1";
    EXPECT_EQ(ecmIxSD_GetInputStatus(0, 3, &err), 0);
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurSpeed(0, 1, 0, nullptr) == 2000.0; }));
    ASSERT_GT(ecmIxMot_Stop(0, 3, 1, 1, &err), 0) << err;
}

TEST_F(Safety, SlowDownOffsetsAndStatusChecks) {
    Start();
    int err = 0;
    struct Case {
        int refAxis;
        int error;
        std::uint8_t sent;
        int readBack;
    };
    // The reference axis goes out in one byte: -1 becomes 255 and is read back as -1, 300 becomes
    // 300 - 256 = 44 and stays 44. Axis 5 is refused as not configured, and nothing is sent.
    const Case cases[] = {{-1, 0, 255, -1}, {0, 0, 0, 0}, {5, ecErr_BadAxis, 0, 0}, {300, 0, 44, 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refAxis);
        Board().Script().ClearRecord();
        EXPECT_EQ(ecmIxSD_SetOffset(0, 31, 2, -5.0, c.refAxis, &err), c.error == 0 ? 1 : 0);
        EXPECT_EQ(err, c.error);
        const auto sent = Payloads(251);
        if (c.error != 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].size(), 14u);
        // The 14-byte payload holds the offset as a double in bytes 4 to 11, followed by the
        // reference axis in byte 12.
        EXPECT_EQ(sent[0][12], c.sent);
        double offset = 0.0;
        std::memcpy(&offset, sent[0].data() + 4, sizeof offset);
        EXPECT_EQ(offset, 5.0) << "the offset's magnitude";
        // Neither starting value is expected in a case, so a getter that left them alone would be
        // noticed.
        int mode = -1, refAxis = 99;
        ASSERT_EQ(ecmIxSD_GetOffset(0, 31, &mode, &offset, &refAxis, &err), 1) << err;
        EXPECT_EQ(mode, 2);
        EXPECT_EQ(refAxis, c.readBack);
    }
    EXPECT_EQ(ecmIxSD_SetOffset(0, 31, 4, 1.0, -1, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecmIxSD_SetSpeed(0, 31, 0.0, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    // Zero is refused just above, but a speed as small as 1e-9 is taken.
    EXPECT_EQ(ecmIxSD_SetSpeed(0, 31, 1e-9, &err), 1) << err;
    EXPECT_EQ(ecmIxSD_SetInputEnv(0, 31, 2047u | (8u << 16), 0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    // The result 0 alone is ambiguous. For map 31 err stays 0 and the sensor reads as off; for map
    // 32, one past the highest number, err names the bad map.
    EXPECT_EQ(ecmIxSD_GetInputStatus(0, 31, &err), 0) << "a map never mapped";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmIxSD_GetActStatus(0, 32, &err), 0);
    EXPECT_EQ(err, ecErr_BadIxMap);
}

}  // namespace
}  // namespace motion_test
