// The supervision settings of single axes through the library: each read
// back as set, the checks the calls make before anything is sent, and the
// board doing what they mean: a move into a software limit ends on it, an
// external stop input stops a moving axis, a move ends only in position,
// and a synchronised move starts with its synchronising axis.

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <vector>

#include "MotionFixture.h"

namespace motion_test {
namespace {

using Supervision = MotionTest;

TEST_F(Supervision, SettingsReadBackAsSet) {
    Start();
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetMastInp(0, 1, 1, -1.5, &err), 1) << err;
    // The outputs are reused throughout the test, and here the starting value differs from what is
    // expected, so a getter that writes nothing cannot pass.
    uint8_t enable = 9;
    double range = 0;
    ASSERT_EQ(ecmSxCfg_GetMastInp(0, 1, &enable, &range, &err), 1);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(range, -1.5) << "the range goes as given";
    ASSERT_EQ(ecmSxCfg_SetMastInp_Cnt(0, 1, 0, -100, &err), 1);
    int32_t counts = 0;
    ASSERT_EQ(ecmSxCfg_GetMastInp_Cnt(0, 1, &enable, &counts, &err), 1);
    EXPECT_EQ(enable, 0);
    EXPECT_EQ(counts, 100) << "the count's magnitude";

    // Success is a positive number for the calls checked with GT and exactly 1 for those checked
    // with EQ. Both kinds return 0 on a refusal.
    ASSERT_GT(ecmSxCfg_SetSyncOtherEnv(0, 1, 2, 3, 5, 12.5, &err), 0) << err;
    uint32_t syncAxis = 0, syncType = 0, method = 0;
    double position = 0;
    ASSERT_EQ(ecmSxCfg_GetSyncOtherEnv(0, 1, &syncAxis, &syncType, &method, &position, &err), 1);
    EXPECT_EQ(syncAxis, 2u);
    EXPECT_EQ(syncType, 3u);
    EXPECT_EQ(method, 5u);
    EXPECT_EQ(position, 12.5);
    ASSERT_GT(ecmSxCfg_SetSyncOtherEnable(0, 1, 1, 1, &err), 0);
    uint8_t oneShot = 0;
    ASSERT_EQ(ecmSxCfg_GetSyncOtherEnable(0, 1, &enable, &oneShot, &err), 1);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(oneShot, 1);
    ASSERT_GT(ecmSxCfg_SetSyncOtherEnable(0, 1, 0, 0, &err), 0);

    ASSERT_EQ(ecmSxCfg_ExtStop_SetEnable(0, 1, 1, &err), 1);
    EXPECT_EQ(ecmSxCfg_ExtStop_GetEnable(0, 1, &err), 1);
    ASSERT_EQ(ecmSxCfg_ExtStop_SetOfsDistMode(0, 1, 1, &err), 1);
    EXPECT_EQ(ecmSxCfg_ExtStop_GetOfsDistMode(0, 1, &err), 1);
    ASSERT_EQ(ecmSxCfg_ExtStop_SetEnable(0, 1, 0, &err), 1);

    TEcImgBitPos bit{};
    uint32_t setting = 0;
    int32_t intValue = 0;
    double value = 0;
    uint8_t selector = 9;
    // Bit 10 of byte 30 is the same place as bit 2 of byte 31, 30 + 10 / 8. The pair is read back
    // as given and is not brought into that shorter form.
    ASSERT_EQ(ecmSxCfg_ExtStop_SetEnv(0, 1, TEcImgBitPos{30, 10}, 0x1234, -77, &err), 1) << err;
    // The getters return the form that was set last: 0 for SetEnv, 1 for SetEnv2, 2 for SetEnv3.
    // Here 0 is a valid answer and not a failure, so a caller has to look at err.
    EXPECT_EQ(ecmSxCfg_ExtStop_GetEnv(0, 1, &bit, &setting, &intValue, &err), 0) << "form 0";
    EXPECT_EQ(bit.ByteOfs, 30);
    EXPECT_EQ(bit.BitOfs, 10);
    EXPECT_EQ(setting, 0x1234u);
    EXPECT_EQ(intValue, -77);
    ASSERT_EQ(ecmSxCfg_ExtStop_SetEnv2(0, 1, TEcImgBitPos{31, 1}, 1, 2.25, &err), 1);
    EXPECT_EQ(ecmSxCfg_ExtStop_GetEnv2(0, 1, &bit, &setting, &value, &err), 1);
    EXPECT_EQ(value, 2.25);
    ASSERT_EQ(ecmSxCfg_ExtStop_SetEnv3(0, 1, 2, 0, -3.5, &err), 1);
    EXPECT_EQ(ecmSxCfg_ExtStop_GetEnv3(0, 1, &selector, &setting, &value, &err), 2);
    EXPECT_EQ(selector, 1) << "selector 2 goes as 1";
    EXPECT_EQ(value, -3.5);
    // Each output may be null. The result is still form 2, because SetEnv3 was the last to set the
    // stop, whichever getter asks.
    EXPECT_EQ(ecmSxCfg_ExtStop_GetEnv(0, 1, nullptr, nullptr, nullptr, &err), 2) << "null outputs";

    // Limits may coincide; a negative limit above the positive one is what gets refused, as the
    // next test shows with 1.0 and 0.999.
    ASSERT_EQ(ecmSxCfg_SetSoftLimit(0, 1, 1, -5.0, -5.0, 1, &err), 1) << "equal limits";
    uint32_t limitsOn = 0, decel = 0;
    double negative = 0, positive = 0;
    ASSERT_EQ(ecmSxCfg_GetSoftLimit(0, 1, &limitsOn, &negative, &positive, &decel, &err), 1);
    EXPECT_EQ(limitsOn, 1u);
    EXPECT_EQ(negative, -5.0);
    EXPECT_EQ(positive, -5.0);
    EXPECT_EQ(decel, 1u);
    ASSERT_EQ(ecmSxCfg_SetSoftLimit(0, 1, 0, -5.0, 5.0, 0, &err), 1);
}

TEST_F(Supervision, ArgumentsOutOfRangeAreRefusedBeforeAnythingIsSent) {
    Start();
    // Start may have sent commands of its own; clearing the record lets the check after the loop
    // count just what the cases send.
    Board().Script().ClearRecord();
    int err = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
        int error;
    };
    // The calls are kept as functions and run in the loop, writing to the shared err. Sync axis 64
    // is paired with a bad type and a bad method, so the expected ecErr_BadAxis fixes the order of
    // the checks: the axis comes first.
    const std::vector<Case> cases = {
        {"bit 8 of the last byte", [&] { return int{ecmSxCfg_ExtStop_SetEnv(0, 0, TEcImgBitPos{2047, 8}, 0, 0, &err)}; }, ecErr_OutOfRange},
        {"byte 2048", [&] { return int{ecmSxCfg_ExtStop_SetEnv2(0, 0, TEcImgBitPos{2048, 0}, 0, 0.0, &err)}; }, ecErr_OutOfRange},
        {"selector 3", [&] { return int{ecmSxCfg_ExtStop_SetEnv3(0, 0, 3, 0, 0.0, &err)}; }, ecErr_OutOfRange},
        {"sync axis 64 before the type", [&] { return ecmSxCfg_SetSyncOtherEnv(0, 0, 64, 9, 9, 0.0, &err); }, ecErr_BadAxis},
        {"unconfigured sync axis", [&] { return ecmSxCfg_SetSyncOtherEnv(0, 0, 3, 0, 0, 0.0, &err); }, ecErr_BadAxis},
        {"sync type 6", [&] { return ecmSxCfg_SetSyncOtherEnv(0, 0, 1, 6, 0, 0.0, &err); }, ecErr_OutOfRange},
        {"position method 6", [&] { return ecmSxCfg_SetSyncOtherEnv(0, 0, 1, 0, 6, 0.0, &err); }, ecErr_OutOfRange},
        {"negative limit above the positive", [&] { return int{ecmSxCfg_SetSoftLimit(0, 0, 1, 1.0, 0.999, 0, &err)}; }, ecErr_OutOfRange},
        {"axis 64", [&] { return int{ecmSxCfg_SetMastInp(0, 64, 1, 1.0, &err)}; }, ecErr_BadAxis},
    };
    for (const Case& c : cases) {
        // Without the reset, the code left by the case before could pass for this one's.
        err = 0;
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(err, c.error) << c.name;
    }
    EXPECT_TRUE(CommandCodes().empty());
    // Counterpart to the refused cases: byte 2047 with bit 7 is the image's bit 2047 * 8 + 7 =
    // 16383, and one bit further is refused above.
    EXPECT_EQ(ecmSxCfg_ExtStop_SetEnv(0, 0, TEcImgBitPos{2047, 7}, 0, 0, &err), 1) << "the image's last bit";
    EXPECT_EQ(ecmSxCfg_SetSyncOtherEnv(0, 0, 0, 0, 0, 0.0, &err) > 0, true) << "an axis may name itself";
}

TEST_F(Supervision, AMoveIntoASoftwareLimitEndsOnTheLimit) {
    Start();
    ServoOn(0);
    Pattern(0, 100.0, 2000.0, 2000.0);
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetSoftLimit(0, 0, 1, -10.0, 20.0, 1, &err), 1);
    // The blocking move returns 0 with -4 in err when the limit ends it. The position is then
    // exactly 20, on the limit and not a slow-down distance beyond.
    EXPECT_EQ(ecmSxMot_MoveTo(0, 0, 50.0, &err), 0) << "ended short of its target";
    EXPECT_EQ(err, -4);
    EXPECT_EQ(Position(0), 20.0);
    EXPECT_EQ(ecmSxMot_MoveStart(0, 0, 1.0, &err), 0) << "not further out";
    // The same limits with the last argument at 0 instead of 1, so the negative side is tried with
    // the other way of stopping.
    ASSERT_EQ(ecmSxCfg_SetSoftLimit(0, 0, 1, -10.0, 20.0, 0, &err), 1);
    // Direction 1 runs towards negative positions. A velocity move has no target to check against
    // the limit beforehand, so the limit has to catch it on the way.
    ASSERT_GT(ecmSxMot_VMoveStart(0, 0, 1, &err), 0) << err;
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 0);
    EXPECT_EQ(err, -4);
    EXPECT_EQ(Position(0), -10.0) << "a velocity move stops on the limit too";
    // Having ended with -4 does not block the axis: from -10 a target of 5 lies between the limits
    // and is reached.
    ASSERT_EQ(ecmSxMot_MoveTo(0, 0, 5.0, &err), 1) << "moves inside are free";
}

TEST_F(Supervision, AnExternalStopBitOfAnotherSlaveStopsTheMovingAxis) {
    Start();
    ServoOn(0);
    Pattern(0, 100.0, 2000.0, 2000.0);
    int err = -1;
    // The digital-input module's first byte lies behind the drives' 30 input bytes.
    ASSERT_EQ(ecmSxCfg_ExtStop_SetEnv(0, 0, TEcImgBitPos{30, 3}, 0, 0, &err), 1);
    ASSERT_EQ(ecmSxCfg_ExtStop_SetEnable(0, 0, 1, &err), 1);
    ASSERT_GT(ecmSxMot_VMoveStart(0, 0, 0, &err), 0) << err;
    // Makes sure that the axis is really travelling before the input changes, so that the stop
    // ends a move and does not merely refuse a start.
    ASSERT_TRUE(fixtures::WaitUntil([this] { return Position(0) > 5.0; }));
    // 0x08 is 1 << 3, the bit given as bit 3 of byte 30.
    const std::uint8_t input = 0x08;
    ASSERT_TRUE(Engine().SetSlaveInputs(2, 0, std::span(&input, 1)));
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 0);
    EXPECT_EQ(err, -5) << "stopped by the external stop";
    EXPECT_EQ(ecmSxMot_MoveStart(0, 0, 1.0, &err), 0) << "refused while the input is active";
    EXPECT_EQ(err, -21207);
    const std::uint8_t off = 0;
    ASSERT_TRUE(Engine().SetSlaveInputs(2, 0, std::span(&off, 1)));
    // The cleared input takes a while to reach the board, so the start is repeated until it is
    // accepted. The wait ends with the first accepted start, which leaves one move to wait for.
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxMot_MoveStart(0, 0, 1.0, nullptr) > 0; }));
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 1) << err;
}

TEST_F(Supervision, InPositionHoldsTheMovesEndUntilTheFollowingErrorIsInsideTheWindow) {
    Start();
    ServoOn(0);
    Pattern(0, 20000.0, 1000000.0, 1000000.0);
    // The drive trails by 400 counts more at speed; the lag dies away through its loop.
    ASSERT_TRUE(Engine().WithDrive(0, [](sim::ServoAxis& drive) { drive.SetFollowingError(400); }));
    int err = -1;
    // Switches the in-position check on with a window of 50 counts, well inside the lag of 400, so
    // a move that ended with the commanded position alone would be caught outside it.
    ASSERT_EQ(ecmSxCfg_SetMastInp_Cnt(0, 0, 1, 50, &err), 1);
    ASSERT_EQ(ecmSxMot_Move(0, 0, 2000.0, &err), 1) << err;
    // Selector 0 reads the commanded count and selector 1 the drive's own. Their distance is the
    // following error at the moment the blocking move returned.
    EXPECT_LE(std::abs(ecmSxSt_GetCount(0, 0, 0, &err) - ecmSxSt_GetCount(0, 0, 1, &err)), 50)
        << "the move ended inside the window";
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 0, &err), 2000);
}

TEST_F(Supervision, ASynchronisedMoveStartsWithItsSynchronisingAxis) {
    Start();
    ServoOn(0);
    ServoOn(1);
    // Both axes need the same pattern, as the comparison below relies on their positions running
    // alike.
    for (const int axis : {0, 1}) Pattern(axis, 100.0, 1000.0, 1000.0);
    int err = -1;
    ASSERT_GT(ecmSxCfg_SetSyncOtherEnv(0, 0, 1, 0, 0, 0.0, &err), 0);
    ASSERT_GT(ecmSxCfg_SetSyncOtherEnable(0, 0, 1, 1, &err), 0);
    // The start is accepted at once although the axis does not move yet: it shows state 5 and
    // counts as busy until axis 1 starts.
    ASSERT_GT(ecmSxMot_MoveStart(0, 0, 20.0, &err), 0) << err;
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetMotState(0, 0, nullptr) == 5; })) << "waits for axis 1";
    EXPECT_EQ(ecmSxSt_IsBusy(0, 0, nullptr), 1);
    EXPECT_EQ(Position(0), 0.0);
    ASSERT_GT(ecmSxMot_MoveStart(0, 1, 20.0, &err), 0) << err;
    // The same move from the same cycle: the two never lie a cycle's travel
    // apart. The board cycles on while the test reads, so only pairs read
    // within one cycle count: axis 0 read before and after axis 1 unchanged.
    int sameCyclePairs = 0;
    while (ecmSxSt_IsBusy(0, 1, nullptr) == 1) {
        const double before = Position(0);
        const double other = Position(1);
        // Going back to the loop condition keeps this from hanging: once axis 1 is no longer busy
        // the loop ends, whatever the last pair was.
        if (Position(0) != before) continue;
        ++sameCyclePairs;
        // At 100 units a second a distance of 1.0 is 10 ms of travel.
        EXPECT_LE(std::fabs(before - other), 1.0);
    }
    // The loop could finish without one usable pair, and the bound would then have been checked on
    // nothing.
    EXPECT_GT(sameCyclePairs, 0);
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 0, &err), 1);
    EXPECT_EQ(Position(0), 20.0);
    uint8_t enable = 1;
    ASSERT_EQ(ecmSxCfg_GetSyncOtherEnable(0, 0, &enable, nullptr, &err), 1);
    // The one-shot flag makes the setting switch itself off after the move it released, so a later
    // move of axis 0 would not wait again.
    EXPECT_EQ(enable, 0) << "one shot";
}

}  // namespace
}  // namespace motion_test
