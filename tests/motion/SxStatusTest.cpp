// Status reads of single axes through the library: counts and counters,
// positions, speeds and torque, flags, connection, the record's address,
// and the speed pattern and profile settings as the board answers them.

#include <cstring>

#include "EcmAxisStatus.h"
#include "MotionFixture.h"
#include "SharedWord.h"
#include "WdmMgr.h"

namespace motion_test {
namespace {

using Status = MotionTest;

TEST_F(Status, CountsPositionsSpeedsAndTorqueComeFromTheRecord) {
    Start();
    ServoOn(2);
    int err = -1;
    ASSERT_GT(ecmSxCfg_SetMioProp(0, 2, 60, 1, &err), 0) << err;  // record type 1: with torque
    // With ten counts to the unit, position -0.17 becomes -1.7 counts and count 500 reads back as
    // position 50.0. The scale is set before the pattern and positions below, which are given in
    // units.
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 2, 10.0, &err), 1);
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, 2, 10.0, &err), 1);
    Pattern(2, 100.0, 1000.0, 1000.0);

    EXPECT_GT(ecmSxSt_SetPosition(0, 2, -0.17, &err), 0) << err;
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 2, 1, nullptr) == -2; }))
        << "-1.7 counts go to the nearest count";
    // One set call moves both counters read here: counter 0 gives 500 and source 1 gives position
    // 50.0. The new value shows up in the record with a delay, hence the poll before the plain
    // read.
    EXPECT_GT(ecmSxSt_SetCount(0, 2, 500, &err), 0);
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 2, 0, nullptr) == 500; }));
    EXPECT_EQ(ecmSxSt_GetPosition(0, 2, 1, &err), 50.0);
    EXPECT_EQ(ecmSxSt_GetCount(0, 2, 3, &err), 0) << "counter 3: the drive's own position, never moved";
    // Counter 3 has just answered a valid 0, so the 0 returned here proves nothing by itself; the
    // error tells the two apart.
    EXPECT_EQ(ecmSxSt_GetCount(0, 2, 7, &err), 0);
    EXPECT_EQ(err, -21011) << "a counter the board does not have";

    // The lag is set before the move starts, so it builds up from standstill to 40 counts, which
    // is 4 units at this scale.
    Engine().SetFollowingError(2, 40);
    // A velocity move has no target, so the axis holds 100.0 for as long as the polls below need,
    // until the stop.
    ASSERT_GT(ecmSxMot_VMoveStart(0, 2, 0, &err), 0) << err;
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurTorque(0, 2, nullptr) > 0.0; }))
        << "speeding up takes torque";
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurSpeed(0, 2, 0, nullptr) == 100.0; }));
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 2, 2, nullptr) == 40; }))
        << "counter 2, command minus feedback, grows to the drive's lag: " << ecmSxSt_GetCount(0, 2, 2, nullptr);
    // The cycle the lag grows by a whole count the motor's encoder moved a
    // count less; the lag is then close to its end and the motor keeps the
    // command's speed.
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurSpeed(0, 2, 5, nullptr) == 100.0; }))
        << "any source but 0 is the feedback speed";
    // Speeding up adds to the torque, so this reading has to come after both the command and the
    // feedback have settled at 100.0.
    EXPECT_NEAR(ecmSxSt_GetCurTorque(0, 2, &err), 2.0, 0.05) << "friction alone at constant speed";
    EXPECT_EQ(err, 0);
    EXPECT_GT(ecmSxMot_Stop(0, 2, 1, 1, &err), 0);

    EXPECT_EQ(ecmSxSt_GetCurTorque(0, 0, &err), 0.0);
    EXPECT_EQ(err, ecErr_NoProbePos) << "a type-0 record has no torque";
}

TEST_F(Status, FlagsStateConnectionAndTheRecordsAddress) {
    Start();
    // The start value -5 is neither the 8 nor the -1 expected below, so both must have been
    // written by the calls.
    int err = -1, state = -5;
    // The slaves' states reach the host tables a little after the network's.
    EXPECT_TRUE(fixtures::WaitUntil([&] { return ecmSxSt_IsConnected(0, 1, &state, &err) == 1 && state == 8; }));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmSxSt_IsConnected(0, 9, &state, &err), 0);
    EXPECT_EQ(state, -1);
    EXPECT_EQ(err, 0) << "the call itself went well";

    TEcmAxisStatus* record = ecmSxSt_GetInPDOPtr(0, 1, 0, &err);
    ASSERT_NE(record, nullptr);
    const auto* header = reinterpret_cast<const std::uint8_t*>(ecmGn_GetInPDOHeader(0, &err));
    // The header takes 4 bytes and axis 0's type-0 record 24, so axis 1 starts at byte 28.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(record), header + 4 + 24) << "axis 1 behind axis 0";
    // Reading 0 first shows that bit 0x4 comes from switching the servo on.
    EXPECT_EQ(ecmSxSt_GetFlags(0, 1, &err), 0);
    ServoOn(1);
    EXPECT_EQ(ecmSxSt_GetFlags(0, 1, &err) & 0x4, 0x4);
    EXPECT_EQ(record->Flg & 0x4, 0x4) << "the application reads the same record";
    EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 1, &err), -1);
    EXPECT_EQ(ecmSxSt_GetPtmMapIdx(0, 1, &err), -1);
    EXPECT_EQ(ecmSxSt_GetInPDOPtr(0, 3, 0, &err), nullptr);
    EXPECT_EQ(err, ecErr_BadAxis);

    // The previous call left ecErr_BadAxis in err, which would hide whether this one writes it; a
    // value no call returns makes that visible.
    err = 12345;
    EXPECT_EQ(ecmSxSt_GetMotState(0, 7, &err), 0);
    EXPECT_EQ(err, 12345) << "a failed check leaves the caller's error alone";
    ASSERT_TRUE(Engine().RaiseDriveAlarm(1, 1));
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 1, nullptr) == ecErr_AxisAlarm; }));
    // An alarmed axis answers 0, the same as one at rest. A caller has to look at the error to
    // know that the move did not simply finish.
    EXPECT_EQ(ecmSxSt_IsBusy(0, 1, &err), 0);
    EXPECT_EQ(err, ecErr_AxisAlarm);
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 1, &err), 0);
    EXPECT_EQ(err, ecErr_AxisAlarm);
}

// A record of another size moves the records of every later axis: each axis
// still reads its own record, and a blocking move returns only once the
// board's axis stands at its target.
TEST_F(Status, EveryAxisReadsItsOwnRecordAfterAnotherAxisChangesItsRecordType) {
    Start();
    struct Change {
        int axis, type;
    };
    // Axis 0 goes through types 3, 1 and 0 and axis 1 through 2 and 0, so records in front both
    // grow and shrink. Axis 2 keeps its type throughout, yet its record has to be found again
    // after the others change.
    const Change changes[] = {{0, 3}, {1, 2}, {0, 1}, {0, 0}, {1, 0}};
    // One target serves all three axes because each of them makes the same 100.0 move per change:
    // 100 after the first change, 500 after the fifth.
    double target = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        ServoOn(axis);
        // High speed and steep ramps keep the fifteen blocking moves of this test (five changes,
        // three axes) short.
        Pattern(axis, 20000.0, 200000.0, 200000.0);
    }
    for (const Change& change : changes) {
        SCOPED_TRACE(testing::Message() << "axis " << change.axis << " to type " << change.type);
        int err = -1;
        ASSERT_GT(ecmSxCfg_SetMioProp(0, change.axis, 60, change.type, &err), 0) << err;
        target += 100.0;
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(testing::Message() << "axis " << axis);
            // The pointer is fetched anew on each poll, since a type change moves the records and
            // an address kept from before could lie in another axis's record. The type in the
            // record must match the one configured for this axis.
            EXPECT_TRUE(fixtures::WaitUntil([axis] {
                const TEcmAxisStatus* record = ecmSxSt_GetInPDOPtr(0, axis, 0, nullptr);
                return record != nullptr && record->RecType == ecmSxCfg_GetMioProp(0, axis, 60, nullptr);
            })) << "the record at the axis's place is its own";
            // The servo was switched on once, before the loop, so it must have survived the type
            // change, as must the position reached in the pass before.
            EXPECT_EQ(ecmSxCtl_GetSvon(0, axis, &err), 1);
            EXPECT_EQ(ecmSxSt_GetMotState(0, axis, &err), 0);
            EXPECT_EQ(ecmSxSt_GetPosition(0, axis, 0, &err), target - 100.0);
            ASSERT_GT(ecmSxMot_Move(0, axis, 100.0, &err), 0) << err;
            EXPECT_EQ(err, 0);
            // State and count are taken from the simulated axis itself, in one visit right after
            // the move returns, so a misplaced or late record cannot make an early return look
            // right.
            const auto [state, count] = Engine().Inspect([axis](sim::NetworkView view) {
                return std::pair(view.axes.Motion(axis)->State(), view.axes.Motion(axis)->CommandCount());
            });
            EXPECT_EQ(state, 0) << "the blocking move returned while the axis moved";
            EXPECT_EQ(count, target);
            // There is no poll here: once the blocking move has returned, the host's record must
            // already show the target.
            EXPECT_EQ(ecmSxSt_GetPosition(0, axis, 0, &err), target);
            EXPECT_EQ(ecmSxSt_IsBusy(0, axis, &err), 0);
        }
    }
}

TEST_F(Status, SpeedPatternsByRatesAndByTimesRoundTrip) {
    Start();
    int err = -1;
    ASSERT_GT(ecmSxCfg_SetSpeedPatt(0, 1, 1, 10.0, 5.0, 200.0, 1000.0, 400.0, &err), 0) << err;
    // Mode 9 and the zeros below differ from what was set, so a getter that leaves an output
    // unwritten is caught.
    std::uint32_t mode = 9;
    double vIni = 0, vEnd = 0, vWork = 0, acc = 0, dec = 0;
    EXPECT_EQ(ecmSxCfg_GetSpeedPatt(0, 1, &mode, &vIni, &vEnd, &vWork, &acc, &dec, &err), 1);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(vIni, 10.0);
    EXPECT_EQ(vEnd, 5.0);
    EXPECT_EQ(vWork, 200.0);
    EXPECT_EQ(acc, 1000.0);
    EXPECT_EQ(dec, 400.0);
    // Each output may be left out; later reads use this to fetch only the values they check.
    EXPECT_EQ(ecmSxCfg_GetSpeedPatt(0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &err), 1);

    // Times into rates and back: 0.19 s from 10 to 200, 0.39 s from 200 to 5.
    ASSERT_GT(ecmSxCfg_SetSpeedPatt_Time(0, 1, 0, 10.0, 5.0, 200.0, 0.19, -0.39, &err), 0);
    double accTime = 0, decTime = 0;
    EXPECT_EQ(ecmSxCfg_GetSpeedPatt_Time(0, 1, &mode, &vIni, &vEnd, &vWork, &accTime, &decTime, &err), 1);
    // The deceleration time went in as -0.39 and comes back positive, as only its size counts.
    // Both times pass through a rate and back, so they are compared with a rounding tolerance.
    EXPECT_DOUBLE_EQ(accTime, 0.19);
    EXPECT_DOUBLE_EQ(decTime, 0.39);
    EXPECT_EQ(ecmSxCfg_GetSpeedPatt(0, 1, nullptr, nullptr, nullptr, nullptr, &acc, &dec, &err), 1);
    // The rate is the speed change over the time: (200 - 10) / 0.19 = 1000 and (200 - 5) / 0.39 =
    // 500.
    EXPECT_DOUBLE_EQ(acc, 1000.0);
    EXPECT_DOUBLE_EQ(dec, 500.0);
    // Start above the working speed: the plain form sends the magnitude, the fast form the sign.
    ASSERT_GT(ecmSxCfg_SetSpeedPatt_Time(0, 1, 0, 100.0, 0.0, 50.0, 1.0, 0.00005, &err), 0);
    EXPECT_EQ(ecmSxCfg_GetSpeedPatt(0, 1, nullptr, nullptr, nullptr, nullptr, &acc, &dec, &err), 1);
    // The change from 100 to 50 in 1.0 s gives 50 without its sign; the deceleration would be 50 /
    // 0.00005, but such a short time is sent as rate 0.
    EXPECT_EQ(acc, 50.0);
    EXPECT_EQ(dec, 0.0) << "a time below 0.0001 s changes the speed at once";
    ASSERT_GT(ecmSxCfg_SetSpeedPatt_Time_FF(0, 1, 0, 100.0, 0.0, 50.0, 1.0, 1.0, &err), 0);
    // The fast form's effect is polled for. The plain form left 50.0 on the board, so the old
    // value cannot satisfy the wait for (50 - 100) / 1.0 = -50.
    ASSERT_TRUE(fixtures::WaitUntil([&] {
        ecmSxCfg_GetSpeedPatt(0, 1, nullptr, nullptr, nullptr, nullptr, &acc, nullptr, &err);
        return acc == -50.0;
    }));
    // An end speed above the working speed reads a negative deceleration time.
    ASSERT_GT(ecmSxCfg_SetSpeedPatt(0, 1, 0, 0.0, 20.0, 10.0, 10.0, 5.0, &err), 0);
    EXPECT_EQ(ecmSxCfg_GetSpeedPatt_Time(0, 1, nullptr, nullptr, nullptr, nullptr, nullptr, &decTime, &err), 1);
    // The time is worked out from the stored rate: (10 - 20) / 5 = -2.
    EXPECT_EQ(decTime, -2.0);

    // Strict times stay times.
    ASSERT_GT(ecmSxCfg_SetSpeedPatt_TimeStrict(0, 1, 2, 0.0, 0.0, 30.0, 0.25, 0.5, &err), 0);
    EXPECT_EQ(ecmSxCfg_GetSpeedPatt_TimeStrict(0, 1, &mode, nullptr, nullptr, nullptr, &accTime, &decTime, &err), 1);
    EXPECT_EQ(mode, 2u);
    EXPECT_EQ(accTime, 0.25);
    EXPECT_EQ(decTime, 0.5);

    // The record is emptied so that the check for no commands covers just the two rejected calls.
    // The time form has to come after that check, because it does reach the board.
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmSxCfg_SetSpeedPatt(0, 1, 3, 0, 0, 1, 1, 1, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecmSxCfg_SetSpeedPatt_TimeStrict(0, 1, 3, 0, 0, 1, 1, 1, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(CommandCodes().empty());
    EXPECT_EQ(ecmSxCfg_SetSpeedPatt_Time(0, 1, 3, 0, 0, 1, 1, 1, &err), 0);
    EXPECT_EQ(err, -21011) << "the time form sends any mode; the board knows no mode 3";
}

TEST_F(Status, RatiosAndMinimumTimesTravelRoundedToAMillionth) {
    Start();
    int err = -1;
    // The lower limit itself is refused; 0.00011 just above it passes.
    EXPECT_EQ(ecmSxCfg_SetSpeedRatio(0, 0, 0.0001, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    Board().Script().ClearRecord();
    ASSERT_GT(ecmSxCfg_SetSpeedRatio(0, 0, 0.00011, &err), 0) << err;
    float sent = 0;
    ASSERT_EQ(Payloads(120).size(), 1u);
    // The ratio travels as a 32-bit float behind the first four bytes of the payload.
    std::memcpy(&sent, Payloads(120)[0].data() + 4, 4);
    EXPECT_EQ(sent, 0.00011f);
    // Widening the float alone would give a slightly different 64-bit value, so exact equality
    // shows that the getter rounds to a millionth again.
    EXPECT_EQ(ecmSxCfg_GetSpeedRatio(0, 0, &err), 0.00011) << "the 64-bit value nearest 0.00011";

    // Rounded to a millionth this would be exactly 1.0, which is allowed below, so the range check
    // must look at the value before rounding.
    EXPECT_EQ(ecmSxCfg_SetJerkRatio(0, 0, 1.0000001, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecmSxCfg_SetJerkRatio(0, 0, -0.1, &err), 0);
    ASSERT_GT(ecmSxCfg_SetJerkRatio(0, 0, 0.3333333, &err), 0);
    EXPECT_EQ(ecmSxCfg_GetJerkRatio(0, 0, &err), 0.333333);
    ASSERT_GT(ecmSxCfg_SetJerkRatio(0, 0, 1.0, &err), 0);

    ASSERT_EQ(ecmSxCfg_SetMinAccDecTime(0, 0, 0.0123456789, -0.5, 12.5, &err), 1) << err;
    const auto payload = Payloads(121).back();
    float minAcc = 0, minDec = 0;
    std::memcpy(&minAcc, payload.data() + 4, 4);
    std::memcpy(&minDec, payload.data() + 8, 4);
    EXPECT_EQ(minAcc, 0.012346f);
    // This fits adding half a millionth step and cutting toward zero: -500000 + 0.5 = -499999.5
    // becomes -499999.
    EXPECT_EQ(minDec, -0.499999f) << "rounding below 0 is not symmetric";
    double acc = 0, low = 0;
    EXPECT_EQ(ecmSxCfg_GetMinAccDecTime(0, 0, &acc, nullptr, &low, &err), 1);
    EXPECT_EQ(acc, 0.012346);
    EXPECT_EQ(low, 12.5);

    // The settings the board keeps and answers back.
    EXPECT_EQ(ecmSxCfg_SetJerkMode(0, 0, 3, &err), 1);
    EXPECT_EQ(ecmSxCfg_GetJerkMode(0, 0, &err), 3);
    EXPECT_EQ(ecmSxCfg_SetJerk(0, 0, 1.5, 2.5, 3.5, 4.5, &err), 1);
    double jerks[4] = {};
    EXPECT_EQ(ecmSxCfg_GetJerk(0, 0, &jerks[0], &jerks[1], nullptr, &jerks[3], &err), 1);
    EXPECT_EQ(jerks[0], 1.5);
    EXPECT_EQ(jerks[3], 4.5);
    // Only the low byte of 0x102 survives, so the mode reads back as 2.
    EXPECT_EQ(ecmSxCfg_SetSecondaryDec(0, 0, 0x102, 7.0, 8.0, &err), 1);
    std::uint8_t mode = 0;
    double second = 0;
    EXPECT_EQ(ecmSxCfg_GetSecondaryDec(0, 0, &mode, nullptr, &second, &err), 1);
    EXPECT_EQ(mode, 2) << "the mode travels as one byte";
    EXPECT_EQ(second, 8.0);
    EXPECT_EQ(ecmSxCfg_SetVelCorrRatio(0, 0, 0.875, &err), 1);
    EXPECT_EQ(ecmSxCfg_GetVelCorrRatio(0, 0, &err), 0.875);
    EXPECT_EQ(ecmSxCfg_SetRdpOffset(0, 0, -1.25, &err), 1);
    EXPECT_EQ(ecmSxCfg_GetRdpOffset(0, 0, &err), -1.25);
}

}  // namespace
}  // namespace motion_test
