// Single-axis status and moves on records a test writes itself: motion
// states with the alarm and error flags, records near the image's end,
// point-table and list-motion owners, the payloads of the overrides and the
// speed pattern by times, and the smart move's commands as the axis's state
// decides them.

#include <cstring>
#include <limits>

#include "Clock.h"
#include "EcmAxisStatus.h"
#include "NetCfgFixture.h"
#include "VexoEcatSdk.h"
#include "motion/SxAxisStatus.h"

namespace netcfg_test {
namespace {

namespace AxisFlags = vexo::AxisFlags;

// Fixture for tests that write the status records by hand. Axes 0 to 3 are configured, outside
// list motion and scaled by 1.0; a test that needs a channel prepares its owner and depth itself.
class SxStatusRecordTest : public NetCfgTest {
 protected:
    void SetUp() override {
        NetCfgTest::SetUp();
        for (int a = 0; a < 4; ++a) {
            TEcmAxisInfo& axis = Ctxt().AxisTbl[a];
            axis.Flags = AxisFlags::kConfigured | (AxisFlags::kLmIdxNone << 24);
            axis.StsOfs = static_cast<std::uint16_t>(4 + 24 * a);
            axis.UnitDist = 1.0;
            axis.UnitSpeed = 1.0;
        }
    }
    // Worked out from StsOfs at each call, so it follows a record that a test has moved. It checks
    // no bounds: the caller must keep what it writes inside the 2048-byte image.
    std::uint8_t* Record(int axis) { return driver_->Net(0, 0).in->Bytes + Ctxt().AxisTbl[axis].StsOfs; }
    // The type of the value decides how many bytes are written, so callers spell it out, as in
    // std::int16_t{-123}. A plain int would write four bytes and run into the field behind a
    // 16-bit one.
    template <class Value>
    void Put(int axis, std::size_t field, Value value) {
        std::memcpy(Record(axis) + field, &value, sizeof value);
    }
    void SetState(int axis, std::int16_t mst, std::uint16_t flg) {
        Put(axis, offsetof(TEcmAxisStatus, Mst), mst);
        Put(axis, offsetof(TEcmAxisStatus, Flg), flg);
    }
};

TEST_F(SxStatusRecordTest, MotionStatesFollowTheAlarmAndErrorFlags) {
    struct Case {
        const char* what;
        std::int16_t mst;
        std::uint16_t flg;
        int state;
        int written;  // what the state read writes through its error pointer
        bool busy;
    };
    // Marks an error pointer that was left untouched; no case uses this value as a state or code.
    constexpr int kNone = std::numeric_limits<int>::min();
    // An alarm outranks the state: with state 2 the call returns the alarm code, writes 2 through
    // the pointer, and the axis does not count as busy. The error flag alone changes only what is
    // written: state 5 stays 5 and busy. Without alarm or error nothing is written at all.
    const Case cases[] = {
        {"moving", 3, 0, 3, kNone, true},
        {"idle", 0, 0, 0, kNone, false},
        {"error state", -7, 0, -7, -7, false},
        {"alarm while idle", 0, vexo::AxisSts::kFlgAlarm, ecErr_AxisAlarm, 0, false},
        {"alarm while moving", 2, vexo::AxisSts::kFlgAlarm, ecErr_AxisAlarm, 2, false},
        {"state marked an error", 5, vexo::AxisSts::kFlgStateIsError, 5, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetState(1, c.mst, c.flg);
        int written = kNone;
        EXPECT_EQ(vexo::_ecmSxSt_GetMotState(0, 1, &written), c.state);
        EXPECT_EQ(written, c.written);
        int exported = kNone;
        // The exported form must agree with the internal one in both the result and what it
        // writes.
        EXPECT_EQ(ecmSxSt_GetMotState(0, 1, &exported), c.state);
        EXPECT_EQ(exported, c.written);
        int state = kNone;
        EXPECT_EQ(ecmSxSt_IsBusy(0, 1, &state), c.busy ? 1 : 0);
        EXPECT_EQ(state, c.state) << "the busy test hands out the state itself";
        // The record never changes during the test, so on a busy axis the wait would have nothing
        // to finish on.
        if (!c.busy) {
            int err = 1;
            // Idle gives 1 with error 0. State -7 gives 0 with error -7, and an alarm likewise
            // ends the wait with its own code.
            EXPECT_EQ(ecmSxSt_WaitCompt(0, 1, &err), c.state >= 0 ? 1 : 0);
            EXPECT_EQ(err, c.state >= 0 ? 0 : c.state);
        }
    }
}

TEST_F(SxStatusRecordTest, RecordsNearTheImagesEndAreNeverReadPastIt) {
    int err = 1;
    Ctxt().AxisTbl[2].StsOfs = 2045;  // no record: the state does not fit
    EXPECT_EQ(ecmSxSt_GetInPDOPtr(0, 2, 0, &err), nullptr);
    // A missing record shows only as the null pointer, with no error code.
    EXPECT_EQ(err, 0);
    // The unreadable state counts as 0, that is idle, which is why the wait on the next line
    // reports completion at once.
    EXPECT_EQ(ecmSxSt_GetMotState(0, 2, &err), 0);
    EXPECT_EQ(ecmSxSt_WaitCompt(0, 2, &err), 1);
    int state = 0;
    EXPECT_FALSE(vexo::_ecmSxSt_SetMoveCmdBusy(0, 2, &state));
    // The wait for a move to show up does report the bad address, unlike the plain status reads
    // above.
    EXPECT_EQ(state, ecErr_ImageAddr);

    // A record at 2040: state and flags inside, the counts reach past the end.
    Ctxt().AxisTbl[3].StsOfs = 2040;
    // Eight bytes from 2040 fill the image exactly up to its last byte, 2047.
    std::memset(driver_->Net(0, 0).in->Bytes + 2040, 0x11, 8);
    // Two bytes of 0x11 read as one 16-bit value.
    EXPECT_EQ(ecmSxSt_GetFlags(0, 3, &err), 0x1111);
    EXPECT_EQ(ecmSxSt_GetCount(0, 3, 0, &err), 0) << "the command count would lie beyond the image";
    EXPECT_EQ(ecmSxSt_GetCurSpeed(0, 3, 1, &err), 0.0);
}

TEST_F(SxStatusRecordTest, OwnersPositionsAndTorqueByRecordType) {
    int err = 1;
    // The high mask covers the axes from 32 up, so axis 40 is bit 8. Channel 5 is marked as well
    // as channel 2 to show which of them wins.
    Ctxt().PtmCtl[5].AxisMaskHi = 1u << (40 - 32);
    Ctxt().PtmCtl[2].AxisMaskHi = 1u << (40 - 32);
    // SetUp configures only axes 0 to 3; copying a whole entry gives axis 40 the configured flag
    // and a valid record offset.
    Ctxt().AxisTbl[40] = Ctxt().AxisTbl[1];
    EXPECT_EQ(ecmSxSt_GetPtmMapIdx(0, 40, &err), 2) << "the lowest channel holding the axis";
    EXPECT_EQ(err, 0);
    // -1 means that no channel holds the axis; it is not an error.
    EXPECT_EQ(ecmSxSt_GetPtmMapIdx(0, 1, &err), -1);
    vexo::StoreField(Ctxt().AxisTbl[1].Flags, AxisFlags::LmIdx, 3);
    EXPECT_EQ(ecmSxSt_GetLmMapIdx(0, 1, &err), 3);
    EXPECT_TRUE(vexo::_ecmSxSt_IsLmMapped(0, 1, nullptr));

    Put(2, offsetof(TEcmAxisStatus, FbkCnt), std::int32_t{-7});
    Ctxt().AxisTbl[2].UnitDist = 0.0;
    EXPECT_EQ(ecmSxSt_GetPosition(0, 2, 1, &err), -7.0) << "unit 0: the raw count";
    Ctxt().AxisTbl[2].UnitDist = 2.0;
    // Position is the count divided by the unit distance: -7 / 2.0 = -3.5. A unit of 0 skips the
    // division.
    EXPECT_EQ(ecmSxSt_GetPosition(0, 2, 1, &err), -3.5);

    Put(0, offsetof(TEcmAxisStatus, Torq), std::int16_t{-123});
    EXPECT_EQ(ecmSxSt_GetCurTorque(0, 0, &err), 0.0);
    EXPECT_EQ(err, ecErr_NoProbePos) << "type 0 has no torque";
    // Here the type is taken from the axis's Flags, so changing this field is enough to make the
    // same bytes readable as torque.
    vexo::StoreField(Ctxt().AxisTbl[0].Flags, AxisFlags::StsRecType, 1);
    // The raw value counts tenths: -123 becomes -12.3.
    EXPECT_DOUBLE_EQ(ecmSxSt_GetCurTorque(0, 0, &err), -12.3);
    EXPECT_EQ(err, 0);
}

TEST_F(SxStatusRecordTest, CommandsCarryTheirPayloads) {
    int err = 1;
    // The flag goes in as 5 and comes back from the answer, so any change shows that the call
    // wrote it.
    std::uint8_t ignored = 5;
    EXPECT_GT(ecmSxMot_OverrideMoveTo(0, 2, -1.5, &ignored, &err), 0);
    const auto override = Board().Log(165).front().payload;
    // Four bytes with the axis, eight for the position as a double, then four that begin with the
    // flag.
    ASSERT_EQ(override.size(), 16u);
    double value = 0;
    std::memcpy(&value, override.data() + 4, 8);
    EXPECT_EQ(value, -1.5);
    EXPECT_EQ(override[0], std::byte{2});
    EXPECT_EQ(override[12], std::byte{0}) << "the ignored flag goes out as 0";
    EXPECT_EQ(ignored, 0) << "the answer's flag";

    // The driver sees both forms (the fast one is not answered by the board script).
    const auto sent = [&](std::uint16_t code) {
        std::vector<std::vector<std::byte>> payloads;
        for (const auto& request : driver_->Seen(WdmReqCode::CommandToDsp)) {
            // The payload is cut to the header's DataLen, so only bytes that belong to the command
            // are compared.
            if (request.header.Code == code)
                payloads.emplace_back(request.payload.begin(), request.payload.begin() + request.header.DataLen);
        }
        return payloads;
    };
    // Drops the override sent above and whatever came before, so that the counts below cover only
    // the new commands.
    driver_->ClearSeen();
    EXPECT_GT(ecmSxMot_MoveStart_InTime_FF(0, 1, 12.5, 0.75, &err), 0);
    EXPECT_GT(ecmSxMot_MoveStart_InTime(0, 3, 12.5, 0.75, &err), 0);
    const auto inTime = sent(180);
    ASSERT_EQ(inTime.size(), 2u);
    // The first four bytes are left out because they name the axis, 1 in one command and 3 in the
    // other.
    EXPECT_EQ(std::vector(inTime[0].begin() + 4, inTime[0].end()), std::vector(inTime[1].begin() + 4, inTime[1].end()))
        << "both forms send the same distance and time";
    // 4 bytes of axis header plus two doubles, distance and time.
    EXPECT_EQ(inTime[0].size(), 20u);

    // With VIni 100, VWork 50 and an acceleration time of 1 the plain form sends 50, the fast form -50.
    EXPECT_GT(ecmSxCfg_SetSpeedPatt_Time(0, 1, 0, 100.0, 0.0, 50.0, 1.0, 0.0, &err), 0);
    EXPECT_GT(ecmSxCfg_SetSpeedPatt_Time_FF(0, 1, 0, 100.0, 0.0, 50.0, 1.0, 0.0, &err), 0);
    const auto patterns = sent(102);
    ASSERT_EQ(patterns.size(), 2u);
    double plain = 0, fast = 0;
    // At byte 28 lies the rate worked out from the speeds: (50 - 100) / 1 = -50. The plain form
    // sends its magnitude, the fast form keeps the sign.
    std::memcpy(&plain, patterns[0].data() + 28, 8);
    std::memcpy(&fast, patterns[1].data() + 28, 8);
    EXPECT_EQ(plain, 50.0);
    EXPECT_EQ(fast, -50.0);
}

TEST_F(SxStatusRecordTest, TheSmartMoveFollowsTheAxisState) {
    int err = 1;
    std::uint8_t ignored = 0;
    // Idle: an absolute move, then the pattern.
    Put(1, offsetof(TEcmAxisStatus, Mst), std::int16_t{0});
    Board().ClearLog();
    EXPECT_GT(ecm_ODM_SxMot_SmartMoveToStart(0, 1, 7.0, &ignored, &err), 0);
    // Comparing the whole list of codes checks the order too: the move 162 must come before the
    // pattern 163.
    EXPECT_EQ(Board().Codes(), (std::vector<std::uint16_t>{162, 163}));

    // Moving: a new target, then the pattern; a refused command ends it with the flag set.
    SetState(1, 2, 0);
    // Without this the codes of the idle case would still be in the list compared below.
    Board().ClearLog();
    EXPECT_GT(ecm_ODM_SxMot_SmartMoveToStart(0, 1, 9.0, &ignored, &err), 0);
    EXPECT_EQ(Board().Codes(), (std::vector<std::uint16_t>{165, 163}));
    Board().ClearLog();
    Board().failCode[165] = -21203;
    EXPECT_EQ(ecm_ODM_SxMot_SmartMoveToStart(0, 1, 9.0, &ignored, &err), 0);
    // The board's code is passed through, and the flag reports the target as ignored.
    EXPECT_EQ(err, -21203);
    EXPECT_EQ(ignored, 1);
    EXPECT_EQ(Board().Codes(), (std::vector<std::uint16_t>{165})) << "no pattern after a failure";
}

TEST_F(SxStatusRecordTest, UnderListMotionMovesAndVelocityTargetsAreQueued) {
    // The channel must belong to this process and have room, or the commands would be refused
    // instead of queued.
    Ctxt().LmCtl[2].OwnerPid = win::GetCurrentProcessId();
    Ctxt().LmCtl[2].HostQueDepth = 8;
    vexo::StoreField(Ctxt().AxisTbl[1].Flags, AxisFlags::LmIdx, 2);
    SetState(1, 3, 0);  // busy: list motion makes no busy test
    int err = 1;
    EXPECT_EQ(ecmSxMot_Move(0, 1, 10.0, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecmSxMot_SetTargVel(0, 1, 5.0, &err), 1);
    // The torque target is sent directly although the axis is under list motion, so a program can
    // see it act before the moves queued ahead of it.
    EXPECT_EQ(ecmSxMot_SetTargTorq(0, 1, 5, &err), 1);
    EXPECT_EQ(Board().Codes(), (std::vector<std::uint16_t>{790})) << "only the torque goes to the board at once";
    const auto& queue = Mgr().GetNetEntry(0)->LmSlots[2].CmdList;
    ASSERT_EQ(queue.size(), 2u);
    // The list keeps the order of the calls: the move first, the velocity target last.
    EXPECT_EQ(queue.front().Code, 161);
    EXPECT_EQ(queue.back().Code, 791);
}

}  // namespace
}  // namespace netcfg_test
