// The drive features of single axes through the library: touch probes (the
// function through the board or the drive's object, the status bits and
// the positions latched where the motor passed a probe's input, by probe
// and edge), the automatic torque limit, ring counter and vibration
// suppression settings, the control-mode limits and the drive's digital
// outputs, each read back through the board and, on a drive the board does
// not reach, through the drive's objects; and the multi-step torque.

#include <algorithm>
#include <cstring>
#include <vector>

#include "MotionFixture.h"
#include "motion/AxisSdo.h"
#include "network/SlaveAlState.h"

namespace motion_test {
namespace {

// Tests on this fixture call Start() themselves and get the default board. The round trip is a
// member so that the board path and the SDO path run through the same checks and differ only in
// the final one.
class DriveFeatures : public MotionTest {
 protected:
    // The limits and the outputs of `axis` (on `slave`), read back and seen in the drive's objects.
    void LimitsAndOutputsRoundTrip(int axis, std::size_t slave, bool byBoard);
};

// Axis 2's drive (slave 1) is one the board does not reach: its features go by SDO.
class SdoDriveFeatures : public DriveFeatures {
 protected:
    // Starts the board here, so tests on this fixture must not call Start() again. The description
    // has to be changed before it is passed in. Only slave 1 is cut off, so axis 0 still goes
    // through the board and can serve as the counterpart in the same test.
    void SetUp() override {
        sim::BoardDescription board = sim::DefaultBoardDescription();
        board.networks[0].slaves[1].boardDriveTargets = false;
        Start({board});
    }
};

// The inputs are placed in counts and the positions read in units, so with 10 counts a unit each
// expected value is the placed count divided by 10. One move to 300 units, 3000 counts, passes
// every edge.
TEST_F(DriveFeatures, AProbeEdgeAtAKnownPositionReadsBackThatPositionByProbeAndEdge) {
    Start();
    ServoOn(0);
    Pattern(0, 20000.0, 1000000.0, 1000000.0);
    int err = -1;
    ASSERT_GT(ecmSxCfg_SetMioProp(0, 0, 60, 3, &err), 0) << err;  // records with all four positions
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 0, 10.0, &err), 1);
    ASSERT_TRUE(Engine().WithDrive(0, [](sim::ServoAxis& drive) {
        // Moving upwards, the motor meets the rising edge at 1500 counts and the falling edge at
        // 1800, which come back as 150.0 from the Pos call and 180.0 from the PosN call.
        drive.Machine().PlaceProbeInput(0, sim::MachineInputs::Range{1500, 1800});
        drive.Machine().PlaceIndexPulses(2500, 0);
    }));
    // Probe 0: its input, both edges; probe 1: the index pulse.
    ASSERT_GT(ecmSxCfg_SetTouchProbeFunc(0, 0, 0, 0x31, &err), 0) << err;
    // Each probe owns one byte of the drive's word, probe 0 the low one and probe 1 the high one:
    // 0x31 and 0x15 combine to 0x1531.
    ASSERT_GT(ecmSxCfg_SetTouchProbeFunc(0, 0, 1, 0x15, &err), 0) << err;
    EXPECT_EQ(ecmSxCfg_GetTouchProbeFunc(0, 0, 1, &err), 0x15);
    EXPECT_EQ(DriveObject<std::uint16_t>(0, 0x60B8), 0x1531);
    // The move must not start before the drive reports the probe enabled, or the motor could pass
    // 1500 counts with nothing there to latch it.
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetTouchProbeSts(0, 0, 0, nullptr) == 1; })) << "enabled";

    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 300.0, &err), 1) << err;
    // The index pulse at 2500 counts lies beyond both edges of probe 0, so once probe 1 shows its
    // latch, probe 0 must have both of its own and can be checked without another wait.
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetTouchProbeSts(0, 0, 1, nullptr) == 3; }));
    EXPECT_EQ(ecmSxSt_GetTouchProbeSts(0, 0, 0, &err), 7) << "enabled, both edges latched";
    EXPECT_EQ(ecmSxSt_GetTouchProbeSts(0, 0, -1, &err), 3) << "a negative probe reads probe 1";
    EXPECT_EQ(ecmSxSt_GetTouchProbePos(0, 0, 0, &err), 150.0);
    EXPECT_EQ(ecmSxSt_GetTouchProbePosN(0, 0, 0, &err), 180.0);
    EXPECT_EQ(ecmSxSt_GetTouchProbePos(0, 0, 1, &err), 250.0);
    EXPECT_EQ(err, 0);
    // The position call refuses probe 2 with an error, and returns 0.0. As 0.0 could also be a
    // real position, only the error tells the two apart.
    EXPECT_EQ(ecmSxSt_GetTouchProbePos(0, 0, 2, &err), 0.0);
    EXPECT_EQ(err, ecErr_OutOfRange);

    // Record type 2 carries probe 0's positive edge only; type 0 none.
    ASSERT_GT(ecmSxCfg_SetMioProp(0, 0, 60, 2, &err), 0);
    // The new record type shows only once records of that type arrive, hence the wait. The lambda
    // checks the error along with the value, because 0.0 alone would not prove that the position
    // is missing.
    ASSERT_TRUE(fixtures::WaitUntil([] {
        int error = 0;
        return ecmSxSt_GetTouchProbePosN(0, 0, 0, &error) == 0.0 && error == ecErr_NoProbePos;
    }));
    EXPECT_EQ(ecmSxSt_GetTouchProbePos(0, 0, 0, &err), 150.0);
    EXPECT_EQ(ecmSxSt_GetTouchProbePos(0, 0, 1, &err), 0.0);
    EXPECT_EQ(err, ecErr_NoProbePos);
    ASSERT_GT(ecmSxCfg_SetMioProp(0, 0, 60, 0, &err), 0);
    ASSERT_TRUE(fixtures::WaitUntil([] {
        int error = 0;
        ecmSxSt_GetTouchProbePos(0, 0, 0, &error);
        return error == ecErr_NoProbePos;
    }));
    EXPECT_EQ(ecmSxSt_GetTouchProbeSts(0, 0, 0, &err), 7) << "the status bits stay readable";
    EXPECT_EQ(ecmSxCfg_SetTouchProbeFunc(0, 0, 2, 1, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

// Both probes share one 16-bit object, so setting one of them by SDO takes a read, a change of one
// byte and a write back.
TEST_F(SdoDriveFeatures, TheProbeFunctionFallsBackToTheDrivesWordKeepingTheOtherProbesByte) {
    int err = -1;
    // Probe 0 starts with 0x22 and probe 1 with 0x11. Different bytes show which one was replaced:
    // setting probe 1 to 0x31 must give 0x3122.
    const std::uint16_t word = 0x1122;
    ASSERT_GT(vexo::_ecmSx_WriteAxisSdo(0, 2, 0x60B8, 0, 0, 2, &word, &err), 0);
    Board().Script().ClearRecord();
    EXPECT_GT(ecmSxCfg_SetTouchProbeFunc(0, 2, 1, 0x31, &err), 0) << err;
    EXPECT_EQ(err, 0);
    // The board's own command, 106, is tried first. After it comes the SDO read, 48, that fetches
    // the other probe's byte, then the SDO write, 47.
    EXPECT_EQ(CommandCodes(), (std::vector<std::uint16_t>{106, 48, 47}));
    EXPECT_EQ(DriveObject<std::uint16_t>(1, 0x60B8), 0x3122);
    EXPECT_EQ(ecmSxCfg_GetTouchProbeFunc(0, 2, 0, &err), 0x22);
    EXPECT_EQ(ecmSxCfg_GetTouchProbeFunc(0, 2, 1, &err), 0x31);

    // A drive that cannot be read: the function reads 0 with the read's error, nothing is written.
    Board().Network(0).SetSlavePresent(1, false);
    // Waits until the library itself sees the slave gone, so that the calls below fail for that
    // reason and not at some point in between.
    ASSERT_TRUE(fixtures::WaitUntil([] { return vexo::_ecSlv_GetAlState(0, 1, nullptr) == 0; }));
    EXPECT_EQ(ecmSxCfg_GetTouchProbeFunc(0, 2, 1, &err), 0);
    EXPECT_EQ(err, ecErr_CoeUnavailable);
    // The setter fails at its read: without the current word it could not keep probe 1's byte, so
    // it hands on the read's error.
    EXPECT_EQ(ecmSxCfg_SetTouchProbeFunc(0, 2, 0, 0x01, &err), 0);
    EXPECT_EQ(err, ecErr_CoeUnavailable);
}

TEST_F(DriveFeatures, BoardKeptSettingsReadBackAsSet) {
    Start();
    int err = -1;
    // Automatic torque limit.
    ASSERT_EQ(ecmSxCfg_AutoTorq_SetValMode(0, 1, 1, 1000, &err), 1) << err;
    int value = 0;
    EXPECT_EQ(ecmSxCfg_AutoTorq_GetValMode(0, 1, &value, &err), 1);
    EXPECT_EQ(value, 1000);
    // The value is kept in 16 bits, so -1 becomes 0xFFFF. One getter widens that to 65535, the
    // other to -1. The mode stays at 1, as SetValue does not touch it.
    ASSERT_EQ(ecmSxCfg_AutoTorq_SetValue(0, 1, -1, &err), 1);
    EXPECT_EQ(ecmSxCfg_AutoTorq_GetValMode(0, 1, &value, &err), 1);
    EXPECT_EQ(value, 65535) << "zero-extended";
    EXPECT_EQ(ecmSxCfg_AutoTorq_GetValue(0, 1, &err), -1) << "sign-extended";
    // The ceiling of 1000 belongs to mode 1, so 5000 passes here. The mode is kept as one byte,
    // and -1 therefore reads back as 255.
    ASSERT_EQ(ecmSxCfg_AutoTorq_SetValMode(0, 1, -1, 5000, &err), 1) << "mode -1 passes the signed test";
    EXPECT_EQ(ecmSxCfg_AutoTorq_GetValMode(0, 1, &value, &err), 255);
    ASSERT_EQ(ecmSxCfg_AutoTorq_SetLimit(0, 1, 0xA5A5, 1.5, -2.5, 42, &err), 1);
    uint32_t word = 0;
    int parameter = 0;
    double first = 0, second = 0;
    // Each output pointer may be null. The two calls ask for complementary halves, so every output
    // is tested both as wanted and as left out.
    ASSERT_EQ(ecmSxCfg_AutoTorq_GetLimit(0, 1, &word, nullptr, nullptr, &parameter, &err), 1);
    EXPECT_EQ(word, 0xA5A5u);
    EXPECT_EQ(parameter, 42);
    ASSERT_EQ(ecmSxCfg_AutoTorq_GetLimit(0, 1, nullptr, &first, &second, nullptr, &err), 1);
    EXPECT_EQ(first, 1.5);
    EXPECT_EQ(second, -2.5);
    ASSERT_EQ(ecmSxCfg_AutoTorq_SetEnable(0, 1, 1, 7, &err), 1);
    uint8_t second8 = 0;
    EXPECT_EQ(ecmSxCfg_AutoTorq_GetEnable(0, 1, &second8, &err), 1);
    EXPECT_EQ(second8, 7);
    ASSERT_EQ(ecmSxCfg_AutoTorq_SetMultiVal(0, 1, 4, -300, 123456, &err), 1);
    ASSERT_EQ(ecmSxCfg_AutoTorq_GetMultiVal(0, 1, 4, &value, &parameter, &err), 1);
    EXPECT_EQ(value, -300);
    EXPECT_EQ(parameter, 123456);

    // Ring counter and vibration suppression.
    ASSERT_EQ(ecmSxCfg_Ring_SetEnable(0, 1, 1, &err), 1);
    EXPECT_EQ(ecmSxCfg_Ring_GetEnable(0, 1, &err), 1);
    ASSERT_EQ(ecmSxCfg_Ring_SetPosRange(0, 1, 360.0, &err), 1);
    // Starts at 9, a value never set, so that reading 0 proves the call wrote it: the plain
    // SetPosRange stores option 0.
    uint8_t option = 9;
    EXPECT_EQ(ecmSxCfg_Ring_GetPosRangeEx(0, 1, &option, &err), 360.0);
    EXPECT_EQ(option, 0);
    ASSERT_EQ(ecmSxCfg_Ring_SetPosRangeEx(0, 1, 720.0, 1, &err), 1);
    EXPECT_EQ(ecmSxCfg_Ring_GetPosRangeEx(0, 1, &option, &err), 720.0);
    EXPECT_EQ(option, 1);
    EXPECT_EQ(ecmSxCfg_Ring_GetPosRange(0, 1, &err), 720.0);
    ASSERT_EQ(ecmSxCfg_Ring_SetDirMode(0, 1, 3, &err), 1);
    EXPECT_EQ(ecmSxCfg_Ring_GetDirMode(0, 1, &err), 3);
    ASSERT_GT(ecmSxCfg_SetZVISEnable(0, 1, 1, &err), 0);
    EXPECT_EQ(ecmSxCfg_GetZVISEnable(0, 1, &err), 1);
    // 40000 does not fit a signed 16-bit field, so reading it back unchanged shows that the third
    // parameter travels wider than that.
    ASSERT_GT(ecmSxCfg_SetZVISParam(0, 1, 12.5, -0.75, 40000, &err), 0);
    const std::vector<std::uint8_t> params = Payloads(1071).back();
    double at6 = 0, at14 = 0;
    // Copied with memcpy because offsets 6 and 14 are not multiples of 8, and reading a double in
    // place there would be undefined.
    std::memcpy(&at6, params.data() + 6, 8);
    std::memcpy(&at14, params.data() + 14, 8);
    EXPECT_EQ(at6, 12.5) << "the doubles lie unaligned at 6 and 14";
    EXPECT_EQ(at14, -0.75);
    int third = 0;
    ASSERT_EQ(ecmSxCfg_GetZVISParam(0, 1, &first, &second, &third, &err), 1);
    EXPECT_EQ(first, 12.5);
    EXPECT_EQ(second, -0.75);
    EXPECT_EQ(third, 40000);

    // Cleared so that the empty command list at the end speaks for the refused calls alone: they
    // must be turned down before anything reaches the board.
    Board().Script().ClearRecord();
    struct Refused {
        const char* name;
        int result;
    };
    // The calls run in list order while the array is being filled, before the loop looks at any
    // result. They share err, so the check after the loop sees the error of the last one,
    // direction mode -1.
    const Refused refused[] = {
        {"value mode 1 above 1000", ecmSxCfg_AutoTorq_SetValMode(0, 1, 1, 1001, &err)},
        {"value mode 2", ecmSxCfg_AutoTorq_SetValMode(0, 1, 2, 0, &err)},
        {"range 0", ecmSxCfg_Ring_SetPosRange(0, 1, 0.0, &err)},
        {"negative range", ecmSxCfg_Ring_SetPosRangeEx(0, 1, -1.0, 0, &err)},
        {"direction mode 4", ecmSxCfg_Ring_SetDirMode(0, 1, 4, &err)},
        {"direction mode -1", ecmSxCfg_Ring_SetDirMode(0, 1, -1, &err)},
    };
    for (const Refused& r : refused) EXPECT_EQ(r.result, 0) << r.name;
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(CommandCodes().empty());
}

// The object indexes below carry no sub-axis offset, so `axis` must be the first axis of its
// drive, as axes 0 and 2 are. Axis 1 would need each index raised by 0x800.
void DriveFeatures::LimitsAndOutputsRoundTrip(int axis, std::size_t slave, bool byBoard) {
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, axis, 10.0, &err), 1);
    ASSERT_EQ(ecmSxCfg_SetMaxTorqOfCV(0, axis, 1500, &err), 1) << err;
    EXPECT_EQ(ecmSxCfg_GetMaxTorqOfCV(0, axis, &err), 1500);
    // Torque and this speed limit reach the drive as given. Only the profile speed is scaled by
    // the speed unit: 1000.0 at 10 counts a unit is stored as 10000.
    ASSERT_EQ(ecmSxCfg_SetMaxSpdOfCT(0, axis, 40000, &err), 1) << err;
    EXPECT_EQ(ecmSxCfg_GetMaxSpdOfCT(0, axis, &err), 40000);
    ASSERT_EQ(ecmSxCfg_SetMaxProfSpdOfCT(0, axis, 1000.0, &err), 1) << err;
    EXPECT_EQ(ecmSxCfg_GetMaxProfSpdOfCT(0, axis, &err), 1000.0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(DriveObject<std::uint16_t>(slave, 0x6072), 1500);
    EXPECT_EQ(DriveObject<std::uint32_t>(slave, 0x6080), 40000u);
    EXPECT_EQ(DriveObject<std::uint32_t>(slave, 0x607F), 10000u) << "in counts";
    // 1000.07 x 10 is 10000.7, which rounds to 10001; cutting it off would leave 10000.
    ASSERT_EQ(ecmSxCfg_SetMaxProfSpdOfCT(0, axis, 1000.07, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::uint32_t>(slave, 0x607F), 10001u) << "the nearest count, as every conversion";

    // Bit 16 is the first bit beyond a 16-bit word. Setting bit 3 must keep it, giving 0x10000 +
    // 0x8 = 0x10008, and clearing it later must leave 0x8.
    const std::uint32_t onlyBit16 = 0x10000;
    ASSERT_EQ(ecmSxDO_PutMulti(0, axis, onlyBit16, &err), 1) << err;
    ASSERT_EQ(ecmSxDO_PutOne(0, axis, 3, 1, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::uint32_t>(slave, 0x60FE, 1), 0x10008u) << "bit 16 kept";
    EXPECT_EQ(ecmSxDO_GetMulti(0, axis, &err), 0x10008u);
    EXPECT_EQ(ecmSxDO_GetOne(0, axis, 16, &err), 1);
    EXPECT_EQ(ecmSxDO_GetOne(0, axis, 15, &err), 0);
    ASSERT_EQ(ecmSxDO_PutOne(0, axis, 16, 0, &err), 1);
    EXPECT_EQ(ecmSxDO_GetMulti(0, axis, &err), 0x8u);
    const std::vector<std::uint16_t> codes = CommandCodes();
    // Code 47 is the SDO write. The record is not cleared in this method, so an SDO write made by
    // the caller beforehand would count as well.
    const bool anySdo = std::find(codes.begin(), codes.end(), std::uint16_t{47}) != codes.end();
    EXPECT_EQ(anySdo, !byBoard) << (byBoard ? "the board reached the drive" : "the drive's objects by SDO");
}

TEST_F(DriveFeatures, ARingAxisReadsItsPositionWithinTheRing) {
    Start();
    ServoOn(0);
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 0, 100.0, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, 0, 100.0, &err), 1) << err;
    Pattern(0, 5000.0, 100000.0, 100000.0);
    ASSERT_EQ(ecmSxCfg_Ring_SetPosRange(0, 0, 360.0, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_Ring_SetEnable(0, 0, 1, &err), 1) << err;

    // 400 units run past the ring's end at 360, so the position reads 400 - 360 = 40, while the
    // motor itself has gone 40000 counts.
    ASSERT_EQ(ecmSxMot_Move(0, 0, 400.0, &err), 1) << err;
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, &err), 40.0);
    // The drive trails its target a little and settles on it.
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetPosition(0, 0, 1, nullptr) == 40.0; }))
        << "the feedback position as well";
    // Shortest way from 40 to 350 is backwards, through 0.
    ASSERT_EQ(ecmSxCfg_Ring_SetDirMode(0, 0, 3, &err), 1) << err;
    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 350.0, &err), 1) << err;
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, &err), 350.0);
    // This count is not wrapped by the ring, so it tells the direction: 50 units back from 40000
    // gives 35000, whereas 310 units forward would have given 71000.
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 0, 3, nullptr) == 35000; }))
        << "the drive went 400 - 50 units";
}

TEST_F(DriveFeatures, LimitsAndOutputsReadBackThroughTheBoard) {
    Start();
    LimitsAndOutputsRoundTrip(0, 0, true);
}

TEST_F(SdoDriveFeatures, TheAutomaticTorqueLimitIsHeldOnTheDriveOrRefusedWhereTheBoardCannotReachIt) {
    int err = -1;
    // Axis 0: the board puts the limit on the drive's torque limits and gives its own back.
    ASSERT_EQ(ecmSxCfg_AutoTorq_SetValue(0, 0, 250, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::uint16_t>(0, 0x60E0), 3000) << "not yet enabled";
    ASSERT_EQ(ecmSxCfg_AutoTorq_SetEnable(0, 0, 1, 0, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::uint16_t>(0, 0x60E0), 250);
    EXPECT_EQ(DriveObject<std::uint16_t>(0, 0x60E1), 250);
    ASSERT_EQ(ecmSxCfg_AutoTorq_SetValMode(0, 0, 1, 400, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::uint16_t>(0, 0x60E0), 400) << "a new value while enabled";
    ASSERT_EQ(ecmSxCfg_AutoTorq_SetEnable(0, 0, 0, 0, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::uint16_t>(0, 0x60E0), 3000);
    EXPECT_EQ(DriveObject<std::uint16_t>(0, 0x60E1), 3000);

    // Axis 2's drive is one the board does not reach: enabling fails and changes nothing.
    EXPECT_EQ(ecmSxCfg_AutoTorq_SetEnable(0, 2, 1, 0, &err), 0);
    EXPECT_EQ(err, ecErr_BoardNotServed);
    // Here 0 is both the disabled state and the failure result; err at 0 shows that the read
    // worked and the limit really is off.
    EXPECT_EQ(ecmSxCfg_AutoTorq_GetEnable(0, 2, nullptr, &err), 0);
    EXPECT_EQ(err, 0);
}

TEST_F(SdoDriveFeatures, LimitsAndOutputsReadBackThroughTheDrivesObjects) {
    LimitsAndOutputsRoundTrip(2, 1, false);
}

TEST_F(DriveFeatures, OutputBitsAndTheMaskReachTheDrive) {
    Start();
    int err = -1;
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmSxDO_PutOne(0, 0, 32, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecmSxDO_GetOne(0, 0, -1, &err), 0) << "a negative bit names no output";
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_TRUE(CommandCodes().empty());

    // Axis 1 is the second axis of the first drive, so its mask lies at 0x60FE + 0x800 = 0x68FE,
    // subindex 2.
    ASSERT_EQ(ecmSxDO_SetBitMask(0, 1, 1, 0x000F0000, &err), 1) << err;
    EXPECT_EQ(DriveObject<std::uint32_t>(0, 0x68FE, 2), 0x000F0000u) << "written at once";
    uint8_t reapply = 0;
    uint32_t mask = 0;
    ASSERT_EQ(ecmSxDO_GetBitMask(0, 1, &reapply, &mask, &err), 1);
    EXPECT_EQ(reapply, 1);
    EXPECT_EQ(mask, 0x000F0000u);
    // A different mask from the first, so a value left over from the earlier write could not pass
    // the check.
    ASSERT_EQ(ecmSxDO_SetBitMask(0, 1, 0, 0x00F00000, &err), 1);
    EXPECT_EQ(DriveObject<std::uint32_t>(0, 0x68FE, 2), 0x00F00000u) << "also without re-applying";
    ASSERT_EQ(ecmSxDO_GetBitMask(0, 1, &reapply, &mask, &err), 1);
    EXPECT_EQ(reapply, 0);
    EXPECT_EQ(mask, 0x00F00000u);
}

TEST_F(DriveFeatures, TheMultiStepTorqueSequenceFollowsItsReferenceAxis) {
    Start();
    ServoOn(1);
    ServoOn(2);
    Pattern(1, 20000.0, 1000000.0, 1000000.0);
    int err = -1;
    ASSERT_GT(ecmSxCfg_SetMioProp(0, 2, 60, 1, &err), 0);  // records with the torque
    // Both steps watch axis 1: torque 250 applies once it passes 1000, torque -50 once it passes
    // 3000. The comparison 65536 is 0x10000, whose low 16 bits are 0, so the second step compares
    // just like the first.
    const TEcmMulTorqItem steps[] = {{250, 1, 0, 1000.0}, {-50, 1, 65536, 3000.0}};
    ASSERT_EQ(ecmSxMulTorq1_Start(0, 2, 100, steps, 2, &err), 1) << err;
    // The payload has a fixed size whatever the number of steps: 4 bytes, then room for 20 steps
    // of 14 bytes, 4 + 280 = 284. That is why 21 steps are refused below.
    EXPECT_EQ(Payloads(788).back().size(), 284u);
    // Skips the 4 leading bytes, the first step's 14 and 4 more within the second step, which is
    // where its comparison starts.
    EXPECT_EQ(Payloads(788).back()[4 + 14 + 4], 0) << "only the low 16 bits of the comparison travel";
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurTorque(0, 2, nullptr) == 10.0; })) << "100 = 10 %";
    // Each move of 2000 crosses one threshold only: the first ends between 1000 and 3000, the
    // second ends at 4000. Each torque can thus be seen before the next replaces it.
    ASSERT_EQ(ecmSxMot_Move(0, 1, 2000.0, &err), 1);
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurTorque(0, 2, nullptr) == 25.0; }));
    ASSERT_EQ(ecmSxMot_Move(0, 1, 2000.0, &err), 1);
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurTorque(0, 2, nullptr) == -5.0; }));
    ASSERT_EQ(ecmSxMulTorq1_Stop(0, 2, 0, 0, &err), 1) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 2, nullptr) == 0; }));

    std::vector<TEcmMulTorqItem> many(21, TEcmMulTorqItem{0, 1, 0, 0.0});
    EXPECT_EQ(ecmSxMulTorq1_Start(0, 2, 0, many.data(), 21, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    // The axis without a drive, 3, stands between two good entries, so checking just the first or
    // the last step would not find it.
    const TEcmMulTorqItem unconfigured[] = {{0, 1, 0, 0.0}, {0, 3, 0, 0.0}, {0, 1, 0, 0.0}};
    EXPECT_EQ(ecmSxMulTorq1_Start(0, 2, 0, unconfigured, 3, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    // A null list is accepted when the count is 0. The call still starts a sequence, which is why
    // a stop follows.
    EXPECT_EQ(ecmSxMulTorq1_Start(0, 2, 0, nullptr, 0, &err), 1) << "an empty list";
    ASSERT_EQ(ecmSxMulTorq1_Stop(0, 2, 0, 0, &err), 1);
}

}  // namespace
}  // namespace motion_test
