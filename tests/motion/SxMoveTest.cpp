// Moves of a single axis through the library on a drive that really moves:
// exact targets, every form of a move against a board that shows a start
// late, an alarm ending a blocking move, a move in a time the drive cannot
// make, overrides, the smart move, stops and the drive's velocity and torque
// control.

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "MotionFixture.h"

namespace motion_test {
namespace {

using Moves = MotionTest;

TEST_F(Moves, RelativeAndAbsoluteMovesReachTheirTargetsExactly) {
    Start();
    ServoOn(0);
    int err = -1;
    // One unit is 1000 counts, so 12.5 units are the 12500 counts checked below.
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 0, 1000.0, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, 0, 1000.0, &err), 1) << err;
    Pattern(0, 50.0, 500.0, 400.0);

    EXPECT_EQ(ecmSxMot_Move(0, 0, 12.5, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, &err), 12500);
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, &err), 12.5);
    // Selector 1 is the drive's own position, selector 0 above the commanded one. Both are
    // checked, since the command can be on the target while the drive still trails.
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 1, &err), 12.5) << "the drive stands on the target";
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, &err), 0);

    // -3.2505 units are -3250.5 counts, halfway between two counts, and the result is the one
    // farther from zero.
    EXPECT_EQ(ecmSxMot_MoveTo(0, 0, -3.2505, &err), 1);
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 1, &err), -3251) << "a target between counts rounds to the nearest";
    // 0.0015 units are 1.5 counts; the command ends two counts up, from -3251 to -3249.
    EXPECT_EQ(ecmSxMot_Move(0, 0, 0.0015, &err), 1);
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, &err), -3249);
    EXPECT_EQ(ecmSxSt_GetCount(0, 1, 0, &err), 0) << "the other axis of the drive did not move";
}

// The move ends on the very position at which the compare fires. If the board's threshold came out
// one count above the library's target, the axis would stop short of it and the compare would stay
// silent.
TEST_F(Moves, AUnitOfManyDigitsGivesTheBoardAndTheLibraryTheSameCounts) {
    Start();
    ServoOn(0);
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 0, 1024.1, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, 0, 1024.1, &err), 1) << err;
    Pattern(0, 100000.0, 1e6, 1e6);
    const std::uint32_t output = ecdoLogBitAddr_FromGlobalChannel(0, 0, &err);
    ASSERT_EQ(ecmSxCmpOne_SetChannel(0, 0, output, 0, 0, &err), 1) << err;
    ASSERT_EQ(ecmSxCmpOne_SetCondition(0, 0, 0, 6, 50000.0, &err), 1) << err;  // at or above
    ASSERT_EQ(ecmSxCmpOne_SetEnable(0, 0, 1, &err), 1) << err;

    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 50000.0, &err), 1) << err;
    // 50000 * 1024.1 = 51205000 counts, a whole number although the unit itself is not.
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, &err), 51205000);
    // Turning counts back into units divides by 1024.1, which has no exact binary form, hence the
    // tolerance; the count above is compared exactly.
    EXPECT_NEAR(ecmSxSt_GetPosition(0, 0, 0, &err), 50000.0, 1e-9);
    std::int32_t count = 0;
    double last = 0.0;
    EXPECT_EQ(ecmSxCmpOne_GetOutResult(0, 0, &count, &last, &err), 1);
    EXPECT_EQ(count, 1) << "the compare fired on the target";
    EXPECT_NEAR(last, 50000.0, 1e-9);
}

TEST_F(Moves, NoFormTakesALateStartForTheEndOfTheMove) {
    Start();
    ServoOn(0);
    Pattern(0, 20000, 400000, 400000);
    // The board shows each move only some cycles after it took it; the
    // driver's move-pending mark stands in for it meanwhile.
    struct Form {
        const char* name;
        std::function<bool(double target)> run;  // ends when the form says the move is over
    };
    // The relative forms work out their distance from the commanded position, so all six share one
    // absolute target and one check. The two forms that only start a move are paired with the wait
    // that belongs to them.
    const Form forms[] = {
        {"Move", [](double target) { return ecmSxMot_Move(0, 0, target - ecmSxSt_GetPosition(0, 0, 0, nullptr), nullptr) == 1; }},
        {"Move_NB", [](double target) { return ecmSxMot_Move_NB(0, 0, target - ecmSxSt_GetPosition(0, 0, 0, nullptr), nullptr) == 1; }},
        {"MoveTo", [](double target) { return ecmSxMot_MoveTo(0, 0, target, nullptr) == 1; }},
        {"MoveTo_NB", [](double target) { return ecmSxMot_MoveTo_NB(0, 0, target, nullptr) == 1; }},
        {"MoveToStart + WaitCompt",
         [](double target) {
             if (ecmSxMot_MoveToStart(0, 0, target, nullptr) == 0) return false;
             EXPECT_EQ(ecmSxSt_IsBusy(0, 0, nullptr), 1) << "busy from the moment the start returns";
             return ecmSxSt_WaitCompt(0, 0, nullptr) == 1;
         }},
        {"MoveStart_FF + WaitCompt_NB",
         [](double target) {
             if (ecmSxMot_MoveStart_FF(0, 0, target - ecmSxSt_GetPosition(0, 0, 0, nullptr), nullptr) == 0) return false;
             return ecmSxSt_WaitCompt_NB(0, 0, nullptr) == 1;
         }},
    };
    double target = 0;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        // The targets lie 3000 apart, from 3000 to 18000, so an axis still standing on the last
        // target cannot pass for one that has arrived.
        target += 3000;
        // Set again before each form, so that every one of them meets a board that is late in
        // showing the move.
        ASSERT_TRUE(Engine().DelayMoveStart(0, 6));
        ASSERT_TRUE(form.run(target));
        // This is where a false end would show: a wait that took the not yet visible move for a
        // finished one would return with the axis still near the previous target.
        EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, nullptr), target) << "the form returned before the move ended";
        EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), 0);
    }

    // The moves in a given time end on target too.
    EXPECT_EQ(ecmSxMot_Move_InTime(0, 0, 2000, 0.05, nullptr), 1);
    // The six forms left the axis at 18000, so this ends at 20000.
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, nullptr), target + 2000);
    EXPECT_EQ(ecmSxMot_MoveTo_InTime_NB(0, 0, 0, 0.05, nullptr), 1);
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, nullptr), 0);
    EXPECT_EQ(ecmSxMot_Move_InTime_NB(0, 0, -500, 0.02, nullptr), 1);
    EXPECT_EQ(ecmSxMot_MoveTo_InTime(0, 0, 100, 0.02, nullptr), 1);
    // The calls above return when the commanded position has arrived; the drive's own position
    // follows it and gets time to settle.
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetPosition(0, 0, 1, nullptr) == 100; }))
        << "the drive settles on the target";
}

TEST_F(Moves, AMoveInATimeTheDriveCannotMakeIsRefusedAndOneItCanEndsOnTarget) {
    Start();
    ServoOn(0);
    int err = 0;
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 0, 1000.0, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, 0, 1000.0, &err), 1) << err;
    // 10 mm in a nanosecond: far beyond the drive's highest acceleration.
    EXPECT_EQ(ecmSxMot_Move_InTime(0, 0, 10.0, 1e-9, &err), 0);
    // The code comes from the board, which refuses the move before the axis leaves its place.
    EXPECT_EQ(err, -21210);
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, &err), 0) << "the axis did not move";
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, &err), 0);
    // 10 mm in 20 ms is within the default limits (about 6.3 ms at the least).
    EXPECT_EQ(ecmSxMot_Move_InTime(0, 0, 10.0, 0.02, &err), 1) << err;
    // 10 units of 1000 counts, measured from 0, so the refused move has left nothing behind.
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, &err), 10000);
}

TEST_F(Moves, AStartOnABusyAxisIsRefusedAndOnAnOffServoByTheBoard) {
    Start();
    int err = 0;
    EXPECT_EQ(ecmSxMot_MoveStart(0, 2, 100, &err), 0);
    // The board's own code. The refusals further down carry the library's codes, because there the
    // library stops the call before it is sent.
    EXPECT_EQ(err, -21201) << "the board refuses a move while the servo is off";
    // The refused move leaves the axis idle.
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_IsBusy(0, 2, nullptr) == 0; }));
    ServoOn(2);
    Pattern(2, 1000, 10000, 10000);
    // At 1000 a second this move takes about 100 seconds, so the axis stays busy while the four
    // starts below are tried.
    ASSERT_GT(ecmSxMot_MoveStart(0, 2, 100000, &err), 0) << err;
    // Cleared after the long move has been sent, so that an empty record means that none of the
    // refused starts went out.
    Board().Script().ClearRecord();
    for (const auto& start : std::vector<std::function<int()>>{
             [&] { return ecmSxMot_MoveStart(0, 2, 1, &err); },
             [&] { return ecmSxMot_MoveToStart_FF(0, 2, 1, &err); },
             [&] { return ecmSxMot_MoveStart_InTime(0, 2, 1, 1.0, &err); },
             [&] { return ecmSxMot_VMoveStart(0, 2, 0, &err); },
         }) {
        // Each start has to set the code itself; without the reset the code of the one before
        // would satisfy the check.
        err = 0;
        EXPECT_EQ(start(), 0);
        EXPECT_EQ(err, ecErr_AxisBusy);
    }
    EXPECT_TRUE(CommandCodes().empty()) << "nothing reached the board";
    EXPECT_EQ(ecmSxMot_MoveStart(0, 5, 1, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
}

TEST_F(Moves, AnAlarmDuringABlockingMoveEndsTheWaitWithTheAlarm) {
    Start();
    ServoOn(1);
    Pattern(1, 5000, 50000, 50000);
    int result = -1, err = 0;
    // The move blocks until it ends, so it runs in its own thread while the test raises the alarm.
    // result and err belong to that thread until the join; the wait in between passes null for err
    // to stay out of its way.
    std::thread mover([&] { result = ecmSxMot_Move(0, 1, 1000000, &err); });
    // The alarm must meet a move in progress. The 1000000 counts would take about 200 seconds at
    // 5000 a second, so the move cannot finish first.
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 1, 0, nullptr) > 1000; }));
    ASSERT_TRUE(Engine().RaiseDriveAlarm(1, 0x7500));
    mover.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, ecErr_AxisAlarm);
    EXPECT_EQ(ecmSxSt_GetMotState(0, 1, nullptr), ecErr_AxisAlarm);
    EXPECT_EQ(ecmSxSt_GetFlags(0, 1, nullptr) & 0x8, 0x8);
    EXPECT_EQ(ecmSxSt_GetCount(0, 1, 0, nullptr), ecmSxSt_GetCount(0, 1, 1, nullptr)) << "standing where it stopped";

    EXPECT_GT(ecmSxCtl_ResetAlm(0, 1, &err), 0) << err;
    // The reset clears the alarm state but leaves the servo off, so it has to be switched on again
    // before the axis can move.
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 1, nullptr) == 0; }));
    EXPECT_EQ(ecmSxCtl_GetSvon(0, 1, nullptr), 0) << "the alarm switched the servo off";
    ServoOn(1);
    EXPECT_EQ(ecmSxMot_Move(0, 1, 100, &err), 1) << err;
}

TEST_F(Moves, ANetworkThatStopsCyclingEndsTheWaitsInsteadOfHangingThem) {
    Start();
    ServoOn(0);
    Pattern(0, 5000, 50000, 50000);
    int result = -1, err = 0;
    // Taken while the network cycles and kept, so that the last status the board wrote can still
    // be read after the cycles have stopped.
    const TEcmAxisStatus* record = ecmSxSt_GetInPDOPtr(0, 0, 0, &err);
    ASSERT_NE(record, nullptr);
    std::thread mover([&] { result = ecmSxMot_Move(0, 0, 1000000, &err); });
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 0, 0, nullptr) > 1000; }));
    Board().StopCycles();
    // The waits can notice the stop only after the host has seen the cycling end, so this is
    // checked before the join.
    EXPECT_TRUE(host_->AwaitCyclingEnd(0, 0));
    mover.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    // The frozen record shows a move for good, so a wait that looked at the motion state alone
    // would not return. The waits have to watch the cycling as well.
    EXPECT_GT(record->Mst, 0) << "the record still shows the move";
    // Waits begun after the stop give up in the same way, in the form with _NB and in the one
    // without.
    EXPECT_EQ(ecmSxSt_WaitCompt_NB(0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
}

TEST_F(Moves, OverridesChangeTheRunningMove) {
    Start();
    ServoOn(0);
    Pattern(0, 50000, 1000000, 1000000);
    int err = -1;
    std::uint8_t ignored = 7;

    // Target: farther is taken, behind is ignored.
    ASSERT_GT(ecmSxMot_MoveToStart(0, 0, 20000, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 0, 0, nullptr) > 1000; }));
    EXPECT_GT(ecmSxMot_OverrideMoveTo(0, 0, 40000, &ignored, &err), 0) << err;
    EXPECT_EQ(ignored, 0);
    // An ignored override is not a failure: the call still returns a positive number, and the flag
    // alone tells that the target of 40000 stands.
    EXPECT_GT(ecmSxMot_OverrideMoveTo(0, 0, 5, &ignored, &err), 0);
    EXPECT_EQ(ignored, 1) << "the axis would have to turn back";
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 1);
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, nullptr), 40000);
    EXPECT_GT(ecmSxMot_OverrideMove(0, 0, 100, &ignored, &err), 0);
    EXPECT_EQ(ignored, 1) << "no move runs";
    EXPECT_GT(ecmSxMot_OverrideMove(0, 0, 100, nullptr, &err), 0) << "a null flag is fine";

    // Distance: from where the move started.
    ASSERT_GT(ecmSxMot_MoveStart(0, 0, 30000, &err), 0);
    // The move began at 40000, so this is 1000 counts into it and well before the new end.
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 0, 0, nullptr) > 41000; }));
    EXPECT_GT(ecmSxMot_OverrideMove(0, 0, 15000, &ignored, &err), 0);
    EXPECT_EQ(ignored, 0);
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 1);
    // 40000 + 15000: the new distance replaces the old 30000 and counts from the start of the
    // move, not from where the axis was when the override came.
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, nullptr), 55000);

    // Speed: the move takes the new pattern and still ends on its target.
    ASSERT_GT(ecmSxMot_MoveStart(0, 0, 60000, &err), 0);
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurSpeed(0, 0, 0, nullptr) == 50000; }));
    // Setting the pattern does not touch the running move; the override after it makes the move
    // take the new speed. It is tried once slower and once faster than the running speed.
    Pattern(0, 10000, 1000000, 1000000);
    EXPECT_GT(ecmSxMot_OverrideSpeed(0, 0, &err), 0) << err;
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurSpeed(0, 0, 0, nullptr) == 10000; }));
    Pattern(0, 100000, 2000000, 2000000);
    EXPECT_GT(ecmSxMot_OverrideSpeed(0, 0, &err), 0);
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurSpeed(0, 0, 0, nullptr) == 100000; }));
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 1);
    // 55000 + 60000: two changes of speed have not shifted the target.
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, nullptr), 115000);
}

TEST_F(Moves, TheSmartMoveStartsOrRetargetsAndAppliesThePattern) {
    Start();
    ServoOn(2);
    Pattern(2, 50000, 1000000, 1000000);
    int err = -1;
    std::uint8_t ignored = 9;
    Board().Script().ClearRecord();
    EXPECT_GT(ecm_ODM_SxMot_SmartMoveToStart(0, 2, 30000, &ignored, &err), 0) << err;
    EXPECT_EQ(CommandCodes(), (std::vector<std::uint16_t>{162, 163})) << "idle: a move, then the pattern";
    EXPECT_EQ(ignored, 9) << "written only when the call fails";
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 2, 0, nullptr) > 1000; }));

    // The record is cleared while the first move still runs, so the codes below belong to the
    // second call alone, which retargets with 165 where the idle axis got 162.
    Board().Script().ClearRecord();
    EXPECT_GT(ecm_ODM_SxMot_SmartMoveToStart(0, 2, 50000, &ignored, &err), 0) << err;
    EXPECT_EQ(CommandCodes(), (std::vector<std::uint16_t>{165, 163})) << "moving: a new target, then the pattern";
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 2, &err), 1);
    EXPECT_EQ(ecmSxSt_GetCount(0, 2, 0, nullptr), 50000);

    // With the servo off the call itself fails with the board's code -21201, the same as a plain
    // start. Only then is the flag written.
    ASSERT_EQ(ecmSxCtl_SetSvon(0, 2, 0, &err) > 0, true);
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxCtl_GetSvon(0, 2, nullptr) == 0; }));
    EXPECT_EQ(ecm_ODM_SxMot_SmartMoveToStart(0, 2, 0, &ignored, &err), 0);
    EXPECT_EQ(err, -21201);
    EXPECT_EQ(ignored, 1) << "a failed call";
}

TEST_F(Moves, EachStopModeEndsTheMove) {
    Start();
    ServoOn(0);
    // The deceleration of 20000 is a quarter of the acceleration. From 8000 a second it gives a
    // slow-down path of 8000 * 8000 / (2 * 20000) = 1600 counts.
    Pattern(0, 8000, 80000, 20000);
    int err = -1;
    // Slowing down: the wait ends once the axis stands, 1600 counts on.
    ASSERT_GT(ecmSxMot_VMoveStart(0, 0, 0, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurSpeed(0, 0, 0, nullptr) == 8000; }));
    EXPECT_GT(ecmSxMot_Stop(0, 0, 0, 1, &err), 0) << err;
    EXPECT_EQ(err, 0);
    // Read without a further wait: the last argument of the stop asks it to return only when the
    // axis stands, and the next line checks the drive's own speed too.
    EXPECT_EQ(ecmSxSt_GetMotState(0, 0, nullptr), 0);
    EXPECT_EQ(ecmSxSt_GetCurSpeed(0, 0, 1, nullptr), 0);

    // At once, without waiting: the next cycles show it idle where it was.
    ASSERT_GT(ecmSxMot_VMoveStart(0, 0, 1, &err), 0);
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCurSpeed(0, 0, 0, nullptr) == -8000; }));
    EXPECT_GT(ecmSxMot_Stop_FF(0, 0, 1, &err), 0) << err;
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_IsBusy(0, 0, nullptr) == 0; }));
    const std::int32_t at = ecmSxSt_GetCount(0, 0, 0, nullptr);
    // Commanded and actual count agree, so the drive came to rest on the commanded position and
    // did not run on past it.
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 1, nullptr), at);

    EXPECT_EQ(ecmSxMot_Stop(0, 0, 9, 0, &err), 0);
    EXPECT_EQ(err, -21011) << "an unknown stop mode is the board's to refuse";
}

TEST_F(Moves, TheDriveRunsItsVelocityAndTorqueTargetsInTheirModes) {
    Start();
    ServoOn(2);
    int err = -1;
    // The targets are stored and read back in full before the mode is changed; they take effect in
    // the mode they belong to.
    EXPECT_EQ(ecmSxMot_SetTargVel(0, 2, 3000.7, &err), 1) << err;
    EXPECT_EQ(ecmSxMot_GetTargVel(0, 2, &err), 3000.7);
    EXPECT_EQ(ecmSxMot_SetTargTorq(0, 2, -150, &err), 1);
    EXPECT_EQ(ecmSxMot_GetTargTorq(0, 2, &err), -150);

    ASSERT_EQ(ecmSxCfg_SetOperMode(0, 2, 9, &err), 1) << err;
    EXPECT_EQ(ecmSxCfg_GetOperMode(0, 2, &err), 9);
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetCount(0, 2, 1, nullptr) > 300; }));
    // The stored 3000.7 runs as 3000: the fraction is cut off, where rounding would have given
    // 3001.
    EXPECT_EQ(ecmSxSt_GetCurSpeed(0, 2, 1, nullptr), 3000) << "the drive runs the target velocity";
    EXPECT_EQ(ecmSxSt_IsBusy(0, 2, &err), 1);
    // Under velocity control the busy query reports the operating mode, 9, through err, so a value
    // other than 0 there does not mean a failed call.
    EXPECT_EQ(err, 9);
    EXPECT_EQ(ecmSxMot_MoveStart(0, 2, 10, &err), 0) << "no position move under velocity control";
    EXPECT_EQ(ecmSxMot_Stop(0, 2, 0, 1, &err) > 0, true) << err;
    // The stop also takes the axis out of velocity control, back to mode 8, and does not merely
    // bring its speed to zero.
    EXPECT_EQ(ecmSxCfg_GetOperMode(0, 2, &err), 8);
    EXPECT_EQ(ecmSxSt_GetCurSpeed(0, 2, 1, nullptr), 0);
}

}  // namespace
}  // namespace motion_test
