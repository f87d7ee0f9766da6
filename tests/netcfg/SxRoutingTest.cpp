// The single-axis frame and router, unit distance and speed, motion-I/O
// properties and the operation mode.

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "Clock.h"
#include "EcmAxisStatus.h"
#include "ExportPrecheck.h"
#include "NetCfgFixture.h"
#include "VexoEcatSdk.h"
#include "motion/SxAxisCmdRouter.h"

namespace netcfg_test {
namespace {

namespace AxisFlags = vexo::AxisFlags;

// Index of the list-motion channel for the queue tests. It selects both the control record in
// LmCtl and the slot in LmSlots, so the owner and depth set in SetUp govern the list that Queue()
// returns.
constexpr int kLmChan = 2;

// Fixture whose axes start outside list motion, so their commands go to the board.
// PutUnderListMotion moves an axis to the channel's queue instead, and the tests tell the two
// routes apart by checking both the board's log and Queue().
class SxRoutingTest : public NetCfgTest {
 protected:
    void SetUp() override {
        NetCfgTest::SetUp();
        // Axes 0-3 configured, records of type 0 packed from input byte 4.
        for (int a = 0; a < 4; ++a) {
            TEcmAxisInfo& axis = Ctxt().AxisTbl[a];
            axis.Flags = AxisFlags::kConfigured | (AxisFlags::kLmIdxNone << 24);
            // The records are 24 bytes apart: axes 0 to 3 start at bytes 4, 28, 52 and 76.
            axis.StsOfs = static_cast<std::uint16_t>(4 + 24 * a);
            axis.UnitDist = 1.0;
            axis.UnitSpeed = 1.0;
        }
        Ctxt().LmCtl[kLmChan].OwnerPid = win::GetCurrentProcessId();
        // Two entries fill the queue; the test of queued commands relies on the third one being
        // refused.
        Ctxt().LmCtl[kLmChan].HostQueDepth = 2;
    }

    // Writes into the input image at the axis's present StsOfs, so a test that moves the record
    // must do so first. Leaving out flg also clears an alarm set earlier.
    void SetMst(int axis, std::int16_t mst, std::uint16_t flg = 0) {
        std::uint8_t* record = driver_->Net(0, 0).in->Bytes + Ctxt().AxisTbl[axis].StsOfs;
        std::memcpy(record + offsetof(TEcmAxisStatus, Mst), &mst, 2);
        std::memcpy(record + offsetof(TEcmAxisStatus, Flg), &flg, 2);
    }
    // Replaces only the LmIdx field; the configured bit in the same word has to survive, or the
    // axis would be refused as bad.
    void PutUnderListMotion(int axis) {
        vexo::StoreField(Ctxt().AxisTbl[axis].Flags, AxisFlags::LmIdx, kLmChan);
    }
    // Hands out the live list by reference, so a test can also empty it.
    std::deque<TEcmQueCmd>& Queue() { return Mgr().GetNetEntry(0)->LmSlots[kLmChan].CmdList; }
};

TEST_F(SxRoutingTest, FrameChecksNetworkCyclingAndAxis) {
    // Index 5 lies inside the table, so the refusal comes from the missing configured flag and not
    // from the range.
    Ctxt().AxisTbl[5].Flags = 0;  // not configured
    struct Case {
        const char* what;
        int net, axis;
        int err;
    };
    // Axis 65536 cut to 16 bits would be 0, a configured axis, so the range must be tested on the
    // full int.
    const Case cases[] = {
        {"axis 64", 0, 64, ecErr_BadAxis},          {"axis -1", 0, -1, ecErr_BadAxis},
        {"axis 65536", 0, 65536, ecErr_BadAxis},    {"unconfigured axis", 0, 5, ecErr_BadAxis},
        {"bad network", 3, 0, ecErr_BadNet},
    };
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_EQ(ecmSxCfg_SetMioProp(c.net, c.axis, 61, 1, &err), 0) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_EQ(ecmSxCfg_SetUnitDist(c.net, c.axis, 2.0, &err), 0) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
    }
    EXPECT_TRUE(Board().Log().empty());

    int err = 0;
    // The two getters differ when refused: the distance falls back to 1.0, the speed to 0.0.
    EXPECT_EQ(ecmSxCfg_GetUnitDist(3, 0, &err), 1.0);
    EXPECT_EQ(err, ecErr_BadNet);
    EXPECT_EQ(ecmSxCfg_GetUnitSpeed(3, 0, &err), 0.0);
    EXPECT_EQ(err, ecErr_BadNet);

    driver_->SetCycling(false);
    EXPECT_EQ(ecmSxCfg_GetOperMode(0, 0, &err), 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    // The flag is global, so it is cleared right after the call; left set, it would let later
    // calls skip the cycling test too.
    vexo::g_bBuildingHostTables.store(true);
    ecmSxCfg_GetMioProp(0, 0, 60, &err);
    vexo::g_bBuildingHostTables.store(false);
    EXPECT_EQ(err, ecErr_BoardNotReady) << "a host-table build skips the cycling test; the sender keeps its own";
}

TEST_F(SxRoutingTest, UnitValuesAreCheckedSentAndCached) {
    struct Case {
        const char* what;
        bool speed;
        double value;
        int err;
        double sentAndCached;  // NaN: nothing sent
    };
    // NaN serves both as an input under test and as the mark for "nothing sent". It never equals
    // itself, which is why the loop asks std::isnan.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // The limit applies to the magnitude, so 5e-11 and -5e-11 are both refused. A valid distance
    // keeps its sign, while a speed goes out as its magnitude: -2.5 becomes 2.5.
    const Case cases[] = {
        {"distance 0", false, 0.0, ecErr_OutOfRange, none},
        {"distance 5e-11", false, 5e-11, ecErr_OutOfRange, none},
        {"distance -5e-11", false, -5e-11, ecErr_OutOfRange, none},
        {"distance NaN", false, none, ecErr_OutOfRange, none},
        {"distance infinite", false, std::numeric_limits<double>::infinity(), ecErr_OutOfRange, none},
        {"distance -2.5", false, -2.5, 0, -2.5},
        {"speed -2.5", true, -2.5, 0, 2.5},
        {"speed -5e-11", true, -5e-11, ecErr_OutOfRange, none},
    };
    for (const Case& c : cases) {
        Board().ClearLog();
        // Starts at 1 so that a successful call has to write 0 itself.
        int err = 1;
        const std::uint8_t done = c.speed ? ecmSxCfg_SetUnitSpeed(0, 1, c.value, &err) : ecmSxCfg_SetUnitDist(0, 1, c.value, &err);
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_EQ(done, c.err == 0 ? 1 : 0) << c.what;
        // Unit speed travels as command 114, unit distance as 112.
        const auto sent = Board().Log(c.speed ? 114 : 112);
        if (std::isnan(c.sentAndCached)) {
            EXPECT_TRUE(sent.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(c.speed ? Board().unitSpeed[1] : Board().unitDist[1], c.sentAndCached) << c.what;
        // The getter must return the value as it was sent, not as it was passed in: for the speed
        // case -2.5 that is 2.5.
        EXPECT_EQ(c.speed ? ecmSxCfg_GetUnitSpeed(0, 1, &err) : ecmSxCfg_GetUnitDist(0, 1, &err), c.sentAndCached);
    }

    // The cached value again sends nothing; a new one once.
    Board().ClearLog();
    int err = 1;
    // The last accepted distance in the table was -2.5 and the speed cases after it leave the
    // distance cache alone, so this repeats the cached value.
    EXPECT_EQ(ecmSxCfg_SetUnitDist(0, 1, -2.5, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(Board().Log().empty());
    EXPECT_EQ(ecmSxCfg_SetUnitDist(0, 1, 4.0, &err), 1);
    EXPECT_EQ(ecmSxCfg_SetUnitDist(0, 1, 4.0, &err), 1);
    // Both calls with 4.0 report success, but only the first one reaches the board.
    EXPECT_EQ(Board().Log(112).size(), 1u);

    // A refused command leaves the cache.
    Board().failCode[112] = -21150;
    EXPECT_EQ(ecmSxCfg_SetUnitDist(0, 1, 8.0, &err), 0);
    EXPECT_EQ(err, -21150);
    // Had 8.0 been cached despite the refusal, a retry with 8.0 would send nothing and report
    // success.
    EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 1, &err), 4.0);
}

TEST_F(SxRoutingTest, PropertySixtySetsTheRecordType) {
    int err = 1;
    EXPECT_GT(ecmSxCfg_SetMioProp(0, 1, 60, 0x12, &err), 0);
    EXPECT_EQ(err, 0);
    // 0x12 goes to the board whole, but only its low bits, 2, are kept as the record type.
    EXPECT_EQ(vexo::LoadField(Ctxt().AxisTbl[1].Flags, AxisFlags::StsRecType), 2u);
    // Property 61 takes the same path with the value 3, which must not disturb the record type.
    EXPECT_GT(ecmSxCfg_SetMioProp(0, 1, 61, 3, &err), 0);
    EXPECT_EQ(vexo::LoadField(Ctxt().AxisTbl[1].Flags, AxisFlags::StsRecType), 2u);
    EXPECT_EQ(ecmSxCfg_GetMioProp(0, 1, 61, &err), 3);

    const auto sent = Board().Log(100).front();
    EXPECT_EQ(sent.target, 0);
    // Little-endian layout: axis 1 in two bytes, property 60 in two, then the value 0x12 in four.
    EXPECT_EQ(sent.payload, (std::vector<std::byte>{std::byte{1}, {}, std::byte{60}, {}, std::byte{0x12}, {}, {}, {}}));

    Board().failCode[101] = -21150;
    // The board still holds 3 for this property, but a failed read returns 0 and passes on the
    // board's code.
    EXPECT_EQ(ecmSxCfg_GetMioProp(0, 1, 61, &err), 0);
    EXPECT_EQ(err, -21150);
}

TEST_F(SxRoutingTest, OperationModeGoesStraightToTheBoard) {
    // With the axis on a channel this process owns, a queued command would show up in Queue(); the
    // mode commands must bypass it.
    PutUnderListMotion(1);
    int err = 1;
    // Only the low byte of the mode is sent: 0x108 becomes 8.
    EXPECT_EQ(ecmSxCfg_SetOperMode(0, 1, 0x108, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmSxCfg_GetOperMode(0, 1, &err), 8);
    EXPECT_EQ(Board().Log(690).front().payload, (std::vector<std::byte>{std::byte{1}, {}, std::byte{8}}));
    // Reading uses the same command code as writing. The second byte tells them apart: 0 in the
    // write above, 1 here.
    EXPECT_EQ(Board().Log(690).back().payload, (std::vector<std::byte>{std::byte{1}, std::byte{1}, {}}));
    EXPECT_TRUE(Queue().empty());
}

TEST_F(SxRoutingTest, MovesOfBusyAxesAreRefusedAndAcceptedMovesWaitForBusy) {
    std::uint8_t payload[12] = {};
    int err = 0;
    SetMst(0, 3);
    EXPECT_EQ(vexo::_ecmSx_SendAxisCmd(0, 0, false, 161, sizeof payload, payload, &err), 0);
    EXPECT_EQ(err, ecErr_AxisBusy);
    // The busy test comes before the sending, so the refused move leaves no trace in the log.
    EXPECT_TRUE(Board().Log().empty());

    // An alarm is not busy: the move is sent. The board shows the move at once.
    SetMst(0, 0, vexo::AxisSts::kFlgAlarm);
    // SetUp puts the record of axis 0 at byte 4, so this stores a little-endian 1 in its third and
    // fourth bytes before the call is made.
    std::memcpy(driver_->Net(0, 0).in->Bytes + 4 + 2, "\x01\x00", 2);
    EXPECT_GT(vexo::_ecmSx_SendAxisCmd(0, 0, false, 161, sizeof payload, payload, &err), 0);
    EXPECT_EQ(err, 0);

    // A move whose state stays 0 gives up the wait after about 10 ms, still sent.
    SetMst(1, 0);
    const auto waited = channel_test::TimeOf([&] {
        EXPECT_GT(vexo::_ecmSx_SendAxisCmd(0, 1, false, 162, sizeof payload, payload, &err), 0);
    });
    EXPECT_EQ(err, 0);
    // Only a lower bound is tested, because a loaded machine may take any longer time.
    EXPECT_GE(waited.count(), 9);

    // A record beyond the input image: sent, index returned, -90.
    Ctxt().AxisTbl[2].StsOfs = 2045;
    // From 2045 only three bytes of the 2048-byte image remain. The move has already gone out when
    // the error is set, so a caller must not take an error here as "not sent".
    EXPECT_GT(vexo::_ecmSx_SendAxisCmd(0, 2, false, 162, sizeof payload, payload, &err), 0);
    EXPECT_EQ(err, ecErr_ImageAddr);
    // One from axis 1 and one from axis 2; the moves of axis 0 used code 161.
    EXPECT_EQ(Board().Log(162).size(), 2u);

    // Other codes make no busy test.
    SetMst(3, 5);
    // State 5 would make a move busy, yet code 100 goes out at once and without error.
    EXPECT_GT(vexo::_ecmSx_SendAxisCmd(0, 3, false, 100, 8, payload, &err), 0);
    EXPECT_EQ(err, 0);
}

TEST_F(SxRoutingTest, CommandsOfListMotionAxesAreQueued) {
    PutUnderListMotion(1);
    SetMst(1, 3);  // busy, but a queued move is not tested
    std::uint8_t payload[12] = {7};
    int err = 1;
    EXPECT_EQ(vexo::_ecmSx_SendAxisCmd(0, 1, false, 161, sizeof payload, payload, &err), 1);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Queue().front().Code, 161);
    // The entry carries target 0, and its payload is held in the queue itself until the command is
    // taken.
    EXPECT_EQ(Queue().front().Target, 0);
    EXPECT_EQ(Queue().front().Payload.size(), sizeof payload);

    // A unit distance for a queued axis is cached at once.
    EXPECT_EQ(ecmSxCfg_SetUnitDist(0, 1, 3.0, &err), 1);
    // The cache therefore means "accepted", not "executed": the board has not seen 3.0 yet.
    EXPECT_EQ(ecmSxCfg_GetUnitDist(0, 1, &err), 3.0);
    // The move and the distance now fill the depth of 2, which sets up the refusal that follows.
    EXPECT_EQ(Queue().size(), 2u);
    EXPECT_TRUE(Board().Log().empty());

    // Full queue in mode 0: -1030.
    EXPECT_EQ(vexo::_ecmSx_SendAxisCmd(0, 1, false, 112, sizeof payload, payload, &err), 0);
    EXPECT_EQ(err, ecErr_HostQueueFull);

    // Another process owns the channel: nothing queued, no error.
    Queue().clear();
    // Any pid other than this process's will do. The queue was emptied first, so a full queue
    // cannot be the reason for the refusal.
    Ctxt().LmCtl[kLmChan].OwnerPid = win::GetCurrentProcessId() + 1;
    // The return value 0 is the only sign that the command went nowhere, since err is 0 as on
    // success.
    EXPECT_EQ(vexo::_ecmSx_SendAxisCmd(0, 1, false, 112, sizeof payload, payload, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(Queue().empty());
}

// A unit value for an axis whose list-motion channel another process owns
// goes nowhere and is not cached: the same value set again, once the axis is
// this process's to command, reaches the board.
TEST_F(SxRoutingTest, UnitValuesThatWentNowhereAreSentAgain) {
    struct Case {
        const char* what;
        bool speed;
        std::uint16_t code;
    } const cases[] = {{"distance", false, 112}, {"speed", true, 114}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Picks the distance or speed export by case, so both go through the same steps below.
        const auto set = [&c](double value, int* err) {
            return c.speed ? ecmSxCfg_SetUnitSpeed(0, 1, value, err) : ecmSxCfg_SetUnitDist(0, 1, value, err);
        };
        const auto get = [&c] { return c.speed ? ecmSxCfg_GetUnitSpeed(0, 1, nullptr) : ecmSxCfg_GetUnitDist(0, 1, nullptr); };
        // Has to be repeated for each case, because the previous round ended by taking the axis
        // off the channel.
        PutUnderListMotion(1);
        Ctxt().LmCtl[kLmChan].OwnerPid = win::GetCurrentProcessId() + 1;
        Board().ClearLog();
        int err = 1;
        EXPECT_EQ(set(6.0, &err), 0);
        EXPECT_EQ(err, 0);
        EXPECT_TRUE(Queue().empty());
        // 1.0 is the value SetUp stores for both units.
        EXPECT_EQ(get(), 1.0) << "nothing was sent or queued, so nothing is cached";

        // The channel ends: the axis is commanded directly again.
        vexo::StoreField(Ctxt().AxisTbl[1].Flags, AxisFlags::LmIdx, AxisFlags::kLmIdxNone);
        EXPECT_EQ(set(6.0, &err), 1);
        EXPECT_EQ(err, 0);
        ASSERT_EQ(Board().Log(c.code).size(), 1u) << "the board gets the value";
        EXPECT_EQ(c.speed ? Board().unitSpeed[1] : Board().unitDist[1], 6.0);
        EXPECT_EQ(get(), 6.0);
    }
}

TEST_F(SxRoutingTest, AProbePositionThatWouldLiePastTheImagesEndIsRefusedNotReadAsZero) {
    // A record with all four probe positions laid out so that only the
    // first ones end inside the 2048-byte image.
    Ctxt().AxisTbl[3].StsOfs = 2048 - 32;
    // Taken after StsOfs has changed, so it points at byte 2016 and not at the record's usual
    // place.
    std::uint8_t* record = driver_->Net(0, 0).in->Bytes + Ctxt().AxisTbl[3].StsOfs;
    // The type is set in the record's own byte; the axis's Flags keep the type 0 from SetUp.
    record[offsetof(TEcmAxisStatus, RecType)] = 3;
    const std::int32_t latched = 1234;
    std::memcpy(record + offsetof(TEcmAxisStatus, Tp0PosEdge), &latched, sizeof latched);
    int err = -1;
    // With a unit distance of 1.0 the latched count 1234 comes back unscaled.
    EXPECT_EQ(ecmSxSt_GetTouchProbePos(0, 3, 0, &err), 1234.0);
    EXPECT_EQ(err, ecErr_None);
    EXPECT_EQ(ecmSxSt_GetTouchProbePosN(0, 3, 1, &err), 0.0);
    // A position of 0.0 could be genuine, so the error code is what tells a caller that there is
    // none.
    EXPECT_EQ(err, ecErr_NoProbePos);
}

}  // namespace
}  // namespace netcfg_test
