// Homing through the library on the real driver and a free-running board:
// the board's own modes and the drive's homing methods, one axis and a list
// of axes, each ending where home plus the offset says; the homing flags on
// the way; settings that go to the drive by SDO before the board hears of
// them (and stay unsent when the drive refuses them); the settings read back.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MotionFixture.h"
#include "network/SlaveAlState.h"

namespace motion_test {
namespace {

using Homing = MotionTest;

constexpr std::uint16_t kHomeSearching = 0x1;
constexpr std::uint16_t kHomeRunning = 0x2;
constexpr std::uint16_t kHomeDone = 0x4;
constexpr std::uint16_t kHomeSwitch = 0x8;

// Units of 100 counts; a search at 200 units/s, back out at 20, ramps of 10^4 units/s^2.
void HomeSettings(int axis, int mode) {
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, axis, 100.0, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, axis, 100.0, &err), 1) << err;
    ASSERT_GT(ecmHomeCfg_SetMode(0, axis, mode, &err), 0) << err;
    ASSERT_GT(ecmHomeCfg_SetSpeedPatt(0, axis, 0, 200.0, 10000.0, 10000.0, 20.0, &err), 0) << err;
}

TEST_F(Homing, TheBoardFindsSwitchAndIndexAndHomeReadsTheOffsetThenTheAxisGoesToZero) {
    Start();
    ServoOn(0);
    HomeSettings(0, 103);
    ASSERT_TRUE(Engine().WithDrive(0, [](sim::ServoAxis& drive) {
        drive.Machine().PlaceHomeSwitch(sim::MachineInputs::Range{5000, 8000});
        drive.Machine().PlaceIndexPulses(100, 1000);
    }));
    int err = -1;
    ASSERT_GT(ecmHomeCfg_SetOffsetEx(0, 0, 30.0, 1, 0, &err), 0) << err;
    EXPECT_EQ(Payloads(310).back(), (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0, 0, 0, 0xB8, 0x0B, 0, 0}))
        << "3000 counts";

    ASSERT_GT(ecmHomeMot_MoveStart(0, 0, 0, &err), 0) << err;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmHomeSt_IsBusy(0, 0, &err), 1);
    // Flags until homing shows done; the busy test is no loop condition here:
    // its two fields can be read from two cycles as homing begins.
    std::uint16_t seen = 0;
    ASSERT_TRUE(fixtures::WaitUntil([&] { return ((seen |= ecmHomeSt_GetFlags(0, 0, nullptr)) & kHomeDone) != 0; }));
    EXPECT_NE(seen & (kHomeSearching | kHomeRunning), 0) << "searching";
    ASSERT_EQ(ecmHomeSt_WaitCompt(0, 0, &err), 1) << err;
    EXPECT_EQ(ecmHomeSt_GetFlags(0, 0, &err), kHomeDone);
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, &err), 0.0) << "moved on to zero";
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 3, &err), 4100 - 3000) << "home at the index below the switch reads 30 units";

    // Again without moving to zero: the axis stands on home, which reads the offset.
    ASSERT_GT(ecmHomeCfg_SetOffset(0, 0, 12.5, &err), 0) << err;
    ASSERT_GT(ecmHomeCfg_SetOffsetEx(0, 0, 12.5, 0, 0, &err), 0) << err;
    ASSERT_EQ(ecmHomeMot_Move(0, 0, 0, &err), 1) << err;
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 0, &err), 12.5);
    EXPECT_EQ(ecmSxSt_GetPosition(0, 0, 1, &err), 12.5);
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 3, &err), 4100);
}

TEST_F(Homing, TheDrivesOwnMethodGetsItsObjectsBySdoAndHomeTakesTheDrivesOffset) {
    Start();
    ServoOn(2);
    HomeSettings(2, 19);  // the drive's method: home switch, positive direction
    EXPECT_EQ(DriveObject<std::int8_t>(1, 0x6098), 19);
    EXPECT_EQ(DriveObject<std::uint32_t>(1, 0x6099, 1), 20000u) << "200 units/s in counts";
    EXPECT_EQ(DriveObject<std::uint32_t>(1, 0x6099, 2), 2000u);
    EXPECT_EQ(DriveObject<std::uint32_t>(1, 0x609A), 1000000u) << "the homing acceleration";
    int err = -1;
    ASSERT_GT(ecmHomeCfg_SetOffset(0, 2, -2.5, &err), 0) << err;
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x607C), -250);
    ASSERT_TRUE(Engine().WithDrive(2, [](sim::ServoAxis& drive) {
        drive.Machine().PlaceHomeSwitch(sim::MachineInputs::Range{3000, 9000});
    }));

    ASSERT_EQ(ecmHomeMot_Move(0, 2, 0, &err), 1) << err;
    EXPECT_EQ(ecmHomeSt_GetFlags(0, 2, &err), kHomeDone | kHomeSwitch) << "home is the switch's edge";
    EXPECT_EQ(ecmSxSt_GetPosition(0, 2, 1, &err), -2.5) << "the switch's edge reads the drive's home offset";
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x6064), -250);
    EXPECT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_GetOpModeDisp(0, 2, nullptr) == 8; }))
        << "the drive is back under the board";
    ASSERT_EQ(ecmSxMot_MoveTo(0, 2, 0.0, &err), 1) << err;
    EXPECT_TRUE(fixtures::WaitUntil([&] { return DriveObject<std::int32_t>(1, 0x6064) == 0; }))
        << "the drive settles on the target: " << *DriveObject<std::int32_t>(1, 0x6064);
}

TEST_F(Homing, ADriveThatRefusesTheHomingSdoLeavesTheBoardSettingsUnsent) {
    Start();
    int err = -1;
    ASSERT_GT(ecmHomeCfg_SetMode(0, 0, 101, &err), 0);
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmHomeCfg_SetMode(0, 0, 1, &err), 0) << "the drive runs no limit-switch method";
    EXPECT_NE(err, 0);
    EXPECT_EQ(CommandCodes(), (std::vector<std::uint16_t>{47})) << "the SDO, no 304";
    EXPECT_EQ(ecmHomeCfg_GetMode(0, 0, &err), 101);

    // In a drive mode the offset and the speeds go to the drive first; a
    // drive that cannot be reached keeps the board's settings unsent.
    ASSERT_GT(ecmHomeCfg_SetMode(0, 2, 35, &err), 0) << err;
    Board().Network(0).SetSlavePresent(1, false);
    ASSERT_TRUE(fixtures::WaitUntil([] { return vexo::_ecSlv_GetAlState(0, 1, nullptr) == 0; }));
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmHomeCfg_SetOffset(0, 2, 1.0, &err), 0);
    EXPECT_EQ(err, ecErr_CoeUnavailable);
    EXPECT_EQ(ecmHomeCfg_SetSpeedPatt(0, 2, 0, 1.0, 1.0, 1.0, 1.0, &err), 0);
    EXPECT_EQ(err, ecErr_CoeUnavailable);
    EXPECT_EQ(ecmHomeCfg_SetSpeedPatt_Time(0, 2, 0, 1.0, 1.0, 1.0, 1.0, &err), 0);
    for (const std::uint16_t code : CommandCodes()) EXPECT_TRUE(code == 305 || code == 47) << code;
}

TEST_F(Homing, ASpeedPatternNeitherTheBoardNorTheDriveCanTakeChangesNothingAnywhere) {
    Start();
    ServoOn(2);
    HomeSettings(2, 19);  // the drive's method: the speeds go to its objects
    const auto driveSpeeds = [this] {
        return std::vector<std::uint32_t>{*DriveObject<std::uint32_t>(1, 0x6099, 1),
                                          *DriveObject<std::uint32_t>(1, 0x6099, 2),
                                          *DriveObject<std::uint32_t>(1, 0x609A)};
    };
    const std::vector<std::uint32_t> before = driveSpeeds();
    ASSERT_EQ(before, (std::vector<std::uint32_t>{20000u, 2000u, 1000000u}));

    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::function<int(int*)> call;
    };
    const Case cases[] = {
        {"search speed not a number", [&](int* e) { return ecmHomeCfg_SetSpeedPatt(0, 2, 0, nan, 1e4, 1e4, 20.0, e); }},
        {"acceleration not a number", [&](int* e) { return ecmHomeCfg_SetSpeedPatt(0, 2, 0, 200.0, nan, 1e4, 20.0, e); }},
        {"deceleration not a number", [&](int* e) { return ecmHomeCfg_SetSpeedPatt(0, 2, 0, 200.0, 1e4, nan, 20.0, e); }},
        {"reverse speed not a number", [&](int* e) { return ecmHomeCfg_SetSpeedPatt(0, 2, 0, 200.0, 1e4, 1e4, nan, e); }},
        {"endless speed", [&](int* e) { return ecmHomeCfg_SetSpeedPatt(0, 2, 0, inf, 1e4, 1e4, 20.0, e); }},
        {"speed beyond the drive's counts", [&](int* e) { return ecmHomeCfg_SetSpeedPatt(0, 2, 0, 3e7, 1e4, 1e4, 20.0, e); }},
        {"speed mode 3", [&](int* e) { return ecmHomeCfg_SetSpeedPatt(0, 2, 3, 200.0, 1e4, 1e4, 20.0, e); }},
        {"speed mode -1", [&](int* e) { return ecmHomeCfg_SetSpeedPatt(0, 2, -1, 200.0, 1e4, 1e4, 20.0, e); }},
        {"time not a number", [&](int* e) { return int{ecmHomeCfg_SetSpeedPatt_Time(0, 2, 0, 200.0, nan, 0.1, 20.0, e)}; }},
        {"time speed not a number",
         [&](int* e) { return int{ecmHomeCfg_SetSpeedPatt_Time(0, 2, 0, nan, 0.1, 0.1, 20.0, e)}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board().Script().ClearRecord();
        int err = 0;
        EXPECT_EQ(c.call(&err), 0);
        EXPECT_EQ(err, ecErr_OutOfRange);
        for (const std::uint16_t code : CommandCodes()) EXPECT_EQ(code, 305) << "at most the mode is read";
        EXPECT_EQ(driveSpeeds(), before);
        int mode = -1;
        double vel = 0, acc = 0, dec = 0, spec = 0;
        ASSERT_EQ(ecmHomeCfg_GetSpeedPatt(0, 2, &mode, &vel, &acc, &dec, &spec, &err), 1) << err;
        EXPECT_EQ(std::vector<double>({double(mode), vel, acc, dec, spec}),
                  std::vector<double>({0.0, 200.0, 10000.0, 10000.0, 20.0}));
    }

    // The drive homes as it did before the refusals.
    ASSERT_TRUE(Engine().WithDrive(2, [](sim::ServoAxis& drive) {
        drive.Machine().PlaceHomeSwitch(sim::MachineInputs::Range{3000, 9000});
    }));
    int err = -1;
    ASSERT_EQ(ecmHomeMot_Move(0, 2, 0, &err), 1) << err;
    EXPECT_EQ(ecmHomeSt_GetFlags(0, 2, &err), kHomeDone | kHomeSwitch);
}

// A drive homes with its own offset object: an offset set while the board's
// mode was chosen reaches the drive once its method is chosen.
TEST_F(Homing, TheOffsetInForceIsTheOneTheDriveHomesWithWhateverTheOrderOfTheSetters) {
    Start();
    ServoOn(2);
    HomeSettings(2, 105);
    int err = -1;
    ASSERT_GT(ecmHomeCfg_SetOffset(0, 2, 1.5, &err), 0) << err;
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x607C), 0) << "a board mode: the board alone holds it";
    ASSERT_GT(ecmHomeCfg_SetMode(0, 2, 19, &err), 0) << err;
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x607C), 150);
    ASSERT_TRUE(Engine().WithDrive(2, [](sim::ServoAxis& drive) {
        drive.Machine().PlaceHomeSwitch(sim::MachineInputs::Range{3000, 9000});
    }));
    ASSERT_EQ(ecmHomeMot_Move(0, 2, 0, &err), 1) << err;
    EXPECT_EQ(ecmHomeSt_GetFlags(0, 2, &err), kHomeDone | kHomeSwitch);
    EXPECT_EQ(ecmSxSt_GetPosition(0, 2, 1, &err), 1.5) << "home reads the offset in force";
    EXPECT_EQ(ecmHomeCfg_GetOffset(0, 2, &err), 1.5);
}

// A drive homes with its own objects: the offset and the speed pattern in
// force are in them whichever came first, the setter or the choice of the
// drive's method; the search then runs at the speed set.
TEST_F(Homing, TheDrivesHomingObjectsHoldTheSettingsInForceWhateverTheOrderOfTheSetters) {
    Start();
    ServoOn(2);
    HomeSettings(2, 19);  // units of 100 counts; the drive holds what the board holds
    // 0x607C, 0x6099:1, 0x6099:2, 0x609A
    const auto driveObjects = [this] {
        return std::vector<std::int64_t>{*DriveObject<std::int32_t>(1, 0x607C), *DriveObject<std::uint32_t>(1, 0x6099, 1),
                                         *DriveObject<std::uint32_t>(1, 0x6099, 2), *DriveObject<std::uint32_t>(1, 0x609A)};
    };
    struct Setter {
        const char* what;
        std::function<int(int n, int* err)> set;  // values of its own for each n
        std::function<void(int n, std::vector<std::int64_t>& objects)> sets;
    };
    const Setter setters[] = {
        {"offset", [](int n, int* e) { return ecmHomeCfg_SetOffset(0, 2, n + 0.5, e); },
         [](int n, auto& objects) { objects[0] = 100 * n + 50; }},
        {"offset with its options", [](int n, int* e) { return ecmHomeCfg_SetOffsetEx(0, 2, -(n + 0.25), 0, 0, e); },
         [](int n, auto& objects) { objects[0] = -(100 * n + 25); }},
        {"speed pattern", [](int n, int* e) { return ecmHomeCfg_SetSpeedPatt(0, 2, 0, 100.0 + n, 1e3 * n, 1e3 * n, 10.0 + n, e); },
         [](int n, auto& objects) { objects[1] = 100 * (100 + n), objects[2] = 100 * (10 + n), objects[3] = 100000 * n; }},
        {"speed pattern by times",
         [](int n, int* e) { return int{ecmHomeCfg_SetSpeedPatt_Time(0, 2, 0, 200.0 + n, 0.5, 0.5, 20.0 + n, e)}; },
         [](int n, auto& objects) { objects[1] = 100 * (200 + n), objects[2] = 100 * (20 + n), objects[3] = 200 * (200 + n); }},
    };
    int n = 0;
    for (const Setter& setter : setters) {
        for (const bool beforeTheMode : {true, false}) {
            ++n;
            SCOPED_TRACE(std::string(setter.what) + (beforeTheMode ? " set in a board mode" : " set in the drive's method"));
            int err = -1;
            if (beforeTheMode) {
                ASSERT_GT(ecmHomeCfg_SetMode(0, 2, 101, &err), 0) << err;
            }
            std::vector<std::int64_t> expected = driveObjects();
            setter.sets(n, expected);
            ASSERT_GT(setter.set(n, &err), 0) << err;
            if (beforeTheMode) {
                ASSERT_GT(ecmHomeCfg_SetMode(0, 2, 19, &err), 0) << err;
            }
            EXPECT_EQ(driveObjects(), expected);
        }
    }

    // Speeds set in a board mode, the drive holding others: the search runs at the speed set.
    int err = -1;
    ASSERT_GT(ecmHomeCfg_SetSpeedPatt(0, 2, 0, 500.0, 1e4, 1e4, 20.0, &err), 0) << err;
    ASSERT_GT(ecmHomeCfg_SetMode(0, 2, 101, &err), 0) << err;
    ASSERT_GT(ecmHomeCfg_SetSpeedPatt(0, 2, 0, 100.0, 1e4, 1e4, 20.0, &err), 0) << err;
    ASSERT_GT(ecmHomeCfg_SetMode(0, 2, 19, &err), 0) << err;
    ASSERT_TRUE(Engine().WithDrive(2, [](sim::ServoAxis& drive) {
        drive.Machine().PlaceHomeSwitch(sim::MachineInputs::Range{3000, 9000});
    }));
    ASSERT_GT(ecmHomeMot_MoveStart(0, 2, 0, &err), 0) << err;
    std::int64_t fastest = 0;
    ASSERT_TRUE(fixtures::WaitUntil([&] {
        fastest = std::max<std::int64_t>(fastest, std::abs(*DriveObject<std::int32_t>(1, 0x606C)));
        return (ecmHomeSt_GetFlags(0, 2, nullptr) & kHomeDone) != 0;
    }));
    ASSERT_EQ(ecmHomeSt_WaitCompt(0, 2, &err), 1) << err;
    EXPECT_EQ(ecmHomeSt_GetFlags(0, 2, &err), kHomeDone | kHomeSwitch);
    EXPECT_GT(fastest, 0) << "the drive searched";
    EXPECT_LE(fastest, 10000) << "never faster than the search speed set, 10,000 counts/s";
}

// A value in user units is the same count wherever it goes: the target of a
// move, the home offset (board and drive), the position set, the escape
// distance and the drive's homing speed all round to the nearest count.
TEST_F(Homing, AUserUnitValueBecomesTheSameCountWhereverItGoes) {
    Start();
    ServoOn(2);
    constexpr double kUnit = 1024.1;
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 2, kUnit, &err), 1) << err;
    ASSERT_EQ(ecmSxCfg_SetUnitSpeed(0, 2, kUnit, &err), 1) << err;
    Pattern(2, 50.0, 5000.0, 5000.0);
    ASSERT_GT(ecmHomeCfg_SetMode(0, 2, 19, &err), 0) << err;
    const auto boardOffset = [this] {
        return Engine().Inspect([](sim::NetworkView view) { return view.axes.Motion(2)->Homing().offset; });
    };
    for (const double value : {7.0, -7.0, 50000.0}) {
        SCOPED_TRACE(value);
        const auto expected = static_cast<std::int32_t>(std::llround(value * kUnit));
        ASSERT_NE(expected, static_cast<std::int32_t>(value * kUnit)) << "a value whose counts a cut would lose";
        if (std::fabs(value) < 100.0) {
            ASSERT_EQ(ecmSxMot_MoveTo(0, 2, value, &err), 1) << err;
            EXPECT_EQ(ecmSxSt_GetCount(0, 2, 0, &err), expected) << "the board rounds a move's target";
        }
        ASSERT_GT(ecmHomeCfg_SetOffset(0, 2, value, &err), 0) << err;
        EXPECT_EQ(boardOffset(), expected);
        EXPECT_EQ(DriveObject<std::int32_t>(1, 0x607C), expected);
        EXPECT_DOUBLE_EQ(ecmHomeCfg_GetOffset(0, 2, &err), expected / kUnit) << "read back as a position is";
        ASSERT_GT(ecmHomeCfg_SetOffset(0, 2, 0.0, &err), 0) << err;
        ASSERT_GT(ecmHomeCfg_SetOffsetEx(0, 2, value, 0, 0, &err), 0) << err;
        EXPECT_EQ(boardOffset(), expected);
        EXPECT_EQ(DriveObject<std::int32_t>(1, 0x607C), expected);
        ASSERT_EQ(ecmHomeCfg_SetEscDist(0, 2, value, &err), 1) << err;
        EXPECT_DOUBLE_EQ(ecmHomeCfg_GetEscDist(0, 2, &err), expected / kUnit);
        ASSERT_GT(ecmHomeCfg_SetSpeedPatt(0, 2, 0, std::fabs(value), 1e4, 1e4, 1.0, &err), 0) << err;
        EXPECT_EQ(DriveObject<std::uint32_t>(1, 0x6099, 1), static_cast<std::uint32_t>(std::abs(expected)));
        ASSERT_GT(ecmSxSt_SetPosition(0, 2, value, &err), 0) << err;
        EXPECT_TRUE(fixtures::WaitUntil([&] { return ecmSxSt_GetCount(0, 2, 0, nullptr) == expected; }))
            << ecmSxSt_GetCount(0, 2, 0, nullptr);
    }
}

TEST_F(Homing, DistancesThatAreNotNumbersOrDoNotFitInCountsAreRefusedAndNothingIsSent) {
    Start();
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 2, 1.0, &err), 1);
    ASSERT_GT(ecmHomeCfg_SetMode(0, 2, 19, &err), 0) << err;  // a drive method: the offset goes to 0x607C too
    ASSERT_GT(ecmHomeCfg_SetOffset(0, 2, 25.0, &err), 0) << err;
    ASSERT_EQ(ecmHomeCfg_SetEscDist(0, 2, 7.0, &err), 1) << err;

    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {std::nan(""), inf, -inf, 3e9, -2147483649.0}) {
        SCOPED_TRACE(bad);
        Board().Script().ClearRecord();
        err = 0;
        EXPECT_EQ(ecmHomeCfg_SetOffset(0, 2, bad, &err), 0);
        EXPECT_EQ(err, ecErr_OutOfRange);
        err = 0;
        EXPECT_EQ(ecmHomeCfg_SetOffsetEx(0, 2, bad, 1, 0, &err), 0);
        EXPECT_EQ(err, ecErr_OutOfRange);
        err = 0;
        EXPECT_EQ(ecmHomeCfg_SetEscDist(0, 2, bad, &err), 0);
        EXPECT_EQ(err, ecErr_OutOfRange);
        EXPECT_TRUE(CommandCodes().empty()) << "neither the board nor the drive hears of it";
    }
    EXPECT_EQ(ecmHomeCfg_GetOffset(0, 2, &err), 25.0);
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x607C), 25);
    EXPECT_EQ(ecmHomeCfg_GetEscDist(0, 2, &err), 7.0);

    // The last whole counts on either side still fit; a half beyond them rounds out of range.
    ASSERT_GT(ecmHomeCfg_SetOffset(0, 2, -2147483648.4, &err), 0) << err;
    EXPECT_EQ(DriveObject<std::int32_t>(1, 0x607C), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ecmHomeCfg_SetOffset(0, 2, -2147483648.5, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecmHomeCfg_SetEscDist(0, 2, 2147483647.5, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    ASSERT_EQ(ecmHomeCfg_SetEscDist(0, 2, 2147483647.4, &err), 1) << err;
    EXPECT_EQ(ecmHomeCfg_GetEscDist(0, 2, &err), 2147483647.0);
}

TEST_F(Homing, AListHomesItsAxesTogetherAndIsCheckedBeforeAnythingIsSent) {
    Start();
    ServoOn(0);
    ServoOn(2);
    for (const int axis : {0, 2}) HomeSettings(axis, 105);
    ASSERT_TRUE(Engine().WithDrive(0, [](sim::ServoAxis& drive) { drive.Machine().PlaceIndexPulses(3000, 0); }));
    ASSERT_TRUE(Engine().WithDrive(2, [](sim::ServoAxis& drive) { drive.Machine().PlaceIndexPulses(6000, 0); }));
    int err = -1;
    const int axes[] = {0, 2};
    const int args[] = {0, 0};
    const int unconfigured[] = {0, 3};
    Board().Script().ClearRecord();
    EXPECT_EQ(ecmHomeMot_MoveStartAll(0, 2, unconfigured, args, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecmHomeMot_MoveStartAll(0, 0, axes, args, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecmHomeMot_MoveStartAll(0, 65, axes, args, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecmHomeMot_MoveStartAll(0, 2, nullptr, args, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(Payloads(301).empty());

    ASSERT_EQ(ecmHomeMot_MoveAll(0, 2, axes, args, &err), 1) << err;
    ASSERT_EQ(Payloads(301).size(), 1u);
    EXPECT_EQ(Payloads(301)[0], (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(ecmSxSt_GetCount(0, 0, 3, &err), 3000);
    EXPECT_EQ(ecmSxSt_GetCount(0, 2, 3, &err), 6000);
    EXPECT_EQ(ecmHomeSt_GetFlags(0, 0, &err), kHomeDone);
    EXPECT_EQ(ecmHomeSt_GetFlags(0, 2, &err), kHomeDone);

    // A busy axis in the list refuses the whole list.
    ASSERT_GT(ecmSxMot_VMoveStart(0, 2, 0, &err), 0) << err;
    EXPECT_EQ(ecmHomeMot_MoveStartAll(0, 2, axes, args, &err), 0);
    EXPECT_EQ(err, ecErr_AxisBusy);
    EXPECT_EQ(ecmHomeMot_MoveStart(0, 2, 0, &err), 0);
    EXPECT_EQ(err, ecErr_AxisBusy);
    ASSERT_GT(ecmSxMot_Stop(0, 2, 1, 1, &err), 0);
}

TEST_F(Homing, AStartTheBoardTakesAndThenFailsEndsTheWaitingHomingWithItsError) {
    Start();
    ServoOn(0);
    ServoOn(2);
    for (const int axis : {0, 2}) HomeSettings(axis, 105);
    constexpr int kFailed = -21099;
    Board().Script().ScriptReply(300, sim::CommandReply::Later(sim::Answer::Failed(kFailed), sim::DeferredDue::AfterCycles(1)));
    Board().Script().ScriptReply(301, sim::CommandReply::Later(sim::Answer::Failed(kFailed), sim::DeferredDue::AfterCycles(1)));
    int err = -1;
    EXPECT_EQ(ecmHomeMot_Move(0, 0, 0, &err), 0);
    EXPECT_EQ(err, kFailed);
    const int axes[] = {0, 2};
    const int args[] = {0, 0};
    err = -1;
    // The driver shows the failed start's axis busy for a few cycles.
    ASSERT_TRUE(fixtures::WaitUntil([] { return ecmSxSt_IsBusy(0, 0, nullptr) == 0; }));
    EXPECT_EQ(ecmHomeMot_MoveAll(0, 2, axes, args, &err), 0);
    EXPECT_EQ(err, kFailed);
}

// A homing that ends away from home is no success, and no wait outlasts
// it: a drive switched out of its homing mode (its mode of operation written
// by SDO, as a late set-up of the drive would) has stopped searching and
// fails the homing; a homing stopped before it found home ends the waiting
// start without the axis homed. Home lies far beyond the search's reach.
TEST_F(Homing, AHomingThatEndsAwayFromHomeIsNoSuccess) {
    Start();
    ServoOn(0);
    HomeSettings(0, 19);  // the drive's method: home switch, positive direction
    ASSERT_TRUE(Engine().WithDrive(0, [](sim::ServoAxis& drive) {
        drive.Machine().PlaceHomeSwitch(sim::MachineInputs::Range{1'000'000'000, 1'000'001'000});
        drive.Machine().PlaceLimitSwitches(std::nullopt, std::nullopt);
    }));
    const auto searching = [] {
        return ecmHomeSt_IsBusy(0, 0, nullptr) == 1 && ecmSxSt_GetOpModeDisp(0, 0, nullptr) == 6;
    };
    const auto ended = [] { return ecmHomeSt_IsBusy(0, 0, nullptr) == 0; };

    int err = -1;
    ASSERT_GT(ecmHomeMot_MoveStart(0, 0, 0, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil(searching)) << "the drive searches in its homing mode";
    const std::int8_t csp = 8;
    ASSERT_GT(ecSlv_WriteCoeSdo_A(0, 0, 0x6060, 0, 0, 1, &csp, &err), 0) << err;
    ASSERT_TRUE(fixtures::WaitUntil(ended)) << "a homing the drive left ends";
    EXPECT_EQ(ecmHomeSt_WaitCompt(0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_MotHomingFailed);
    EXPECT_EQ(ecmHomeSt_GetFlags(0, 0, &err) & kHomeDone, 0);

    // Stopped on the way: the blocking start runs on a thread of its own; a
    // start that never returned is ended by stopping the network's cycles.
    std::atomic<int> result{-1};
    std::atomic<int> error{-1};
    std::thread homing([&] {
        int e = -1;
        const int r = ecmHomeMot_Move(0, 0, 0, &e);
        error = e;
        result = r;
    });
    const bool seen = fixtures::WaitUntil(searching);
    EXPECT_TRUE(seen) << "the second homing searches";
    EXPECT_GT(ecmSxMot_Stop(0, 0, 1, 0, &err), 0) << err;
    const bool returned = fixtures::WaitUntil([&] { return result != -1; });
    if (!returned) {
        Board().CycleSourceOf(0).Stop();
        EXPECT_TRUE(host_->AwaitCyclingEnd(0, 0));
    }
    homing.join();
    ASSERT_TRUE(returned) << "the waiting homing returned";
    EXPECT_EQ(result, 0) << "a stopped homing is no success";
    EXPECT_EQ(error, ecErr_HomingNotDone);
    EXPECT_EQ(ecmHomeSt_GetFlags(0, 0, &err) & kHomeDone, 0);
}

TEST_F(Homing, StatusReadsWithoutTheFramesChecks) {
    Start();
    int err = -1;
    EXPECT_EQ(ecmHomeSt_IsBusy(0, 64, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis);
    EXPECT_EQ(ecmHomeSt_GetFlags(7, 0, &err), 0);
    EXPECT_EQ(err, ecErr_BadNet);
    err = -1;
    EXPECT_EQ(ecmHomeSt_IsBusy(0, 3, &err), 0) << "an unconfigured axis is not busy";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmHomeSt_WaitCompt(0, 3, &err), 0);
    EXPECT_EQ(err, ecErr_BadAxis) << "the wait makes the frame's checks";
}

// A poll reads the flags and the motion state apart; an image that arrives
// in between gives it the homing state of the new image with the flags of
// the one before (homed, no homing bit): that homing is still busy, not
// ended. The records are written here as such a pair, the cycles stopped.
TEST_F(Homing, ThePollStaysBusyWhenTheHomingStateAndTheFlagsComeFromTwoImages) {
    Start();
    Board().StopCycles();
    int err = -1;
    auto* record = const_cast<TEcmAxisStatus*>(ecmSxSt_GetInPDOPtr(0, 0, 0, &err));
    ASSERT_NE(record, nullptr) << err;
    const std::uint16_t homed = 0x8000;
    // The poll over a record this test wrote. The last cycles' images may
    // still be copied in after the cycles stopped (the driver finishes their
    // interrupt work on its own thread); such a copy puts back the board's
    // record, so a poll that saw the written one finds it still in place
    // afterwards, and one that did not is made again.
    const auto pollOver = [&](std::int16_t state) -> std::optional<std::uint8_t> {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            record->Mst = state;
            record->Flg = homed;
            const std::uint8_t busy = ecmHomeSt_IsBusy(0, 0, &err);
            if (record->Mst == state && record->Flg == homed) return busy;
        }
        return std::nullopt;
    };
    for (const std::int16_t state : {std::int16_t{7}, std::int16_t{14}}) {
        SCOPED_TRACE(state);
        EXPECT_EQ(pollOver(state), 1);
    }
    EXPECT_EQ(pollOver(0), 0) << "homed and standing";
}

TEST_F(Homing, SettingsReadBack) {
    Start();
    int err = -1;
    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 1, 1000.0, &err), 1);
    ASSERT_GT(ecmHomeCfg_SetOption(0, 1, 0, 1, &err), 0);
    EXPECT_EQ(ecmHomeCfg_GetOption(0, 1, 0, &err), 1);
    ASSERT_GT(ecmHomeCfg_SetMode(0, 1, 104, &err), 0);
    EXPECT_EQ(ecmHomeCfg_GetMode(0, 1, &err), 104);

    struct OffsetCase {
        double offset;
        double readBack;
    };
    for (const OffsetCase c : {OffsetCase{0.0015, 0.002}, OffsetCase{-0.0015, -0.002}, OffsetCase{0.0014, 0.001},
                               OffsetCase{2.5, 2.5}}) {
        ASSERT_GT(ecmHomeCfg_SetOffset(0, 1, c.offset, &err), 0) << err;
        EXPECT_EQ(ecmHomeCfg_GetOffset(0, 1, &err), c.readBack) << "to the nearest count, as moves";
    }
    ASSERT_GT(ecmHomeCfg_SetOffsetEx(0, 1, -4.25, 1, 1, &err), 0);
    double offset = 0;
    uint8_t toZero = 0;
    int direction = 0;
    ASSERT_EQ(ecmHomeCfg_GetOffsetEx(0, 1, &offset, &toZero, &direction, &err), 1) << err;
    EXPECT_EQ(offset, -4.25);
    EXPECT_EQ(toZero, 1);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(ecmHomeCfg_GetOffsetEx(0, 1, nullptr, nullptr, nullptr, &err), 1);

    ASSERT_EQ(ecmSxCfg_SetUnitDist(0, 1, 1.0, &err), 1);
    ASSERT_EQ(ecmHomeCfg_SetEscDist(0, 1, 2.7, &err), 1);
    EXPECT_EQ(ecmHomeCfg_GetEscDist(0, 1, &err), 3.0) << "kept as the nearest whole counts";

    ASSERT_EQ(ecmHomeCfg_SetSpeedPatt_Time(0, 1, 1, 100.0, 0.5, 0.25, 7.5, &err), 1) << err;
    int mode = -1;
    double vel = 0, acc = 0, dec = 0, spec = 0;
    ASSERT_EQ(ecmHomeCfg_GetSpeedPatt(0, 1, &mode, &vel, &acc, &dec, &spec, &err), 1);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(vel, 100.0);
    EXPECT_EQ(acc, 200.0);
    EXPECT_EQ(dec, 400.0);
    EXPECT_EQ(spec, 7.5);
    double accTime = 0, decTime = 0;
    ASSERT_EQ(ecmHomeCfg_GetSpeedPatt_Time(0, 1, nullptr, nullptr, &accTime, &decTime, nullptr, &err), 1);
    EXPECT_EQ(accTime, 0.5);
    EXPECT_EQ(decTime, 0.25);
    ASSERT_EQ(ecmHomeCfg_SetSpeedPatt_Time(0, 1, 0, 100.0, 0.00005, -0.5, 7.5, &err), 1);
    ASSERT_EQ(ecmHomeCfg_GetSpeedPatt(0, 1, nullptr, nullptr, &acc, &dec, nullptr, &err), 1);
    EXPECT_EQ(acc, 0.0) << "a time below 0.0001 s";
    EXPECT_EQ(dec, 0.0) << "a negative time";
}

}  // namespace
}  // namespace motion_test
