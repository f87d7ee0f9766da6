// Multi-axis moves against a scripted board: the masks over 64 axes, the
// values in ascending axis order, the checks and their order, and the busy
// test over the listed axes' records.

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "EcmAxisStatus.h"
#include "NetCfgFixture.h"
#include "VexoEcatSdk.h"

namespace netcfg_test {
namespace {

namespace AxisFlags = vexo::AxisFlags;

// The bytes are copied because a payload promises no alignment for T. A read that would pass the
// end returns the zero-initialised value, so an expected 0 proves something only once the
// payload's size has been asserted.
template <class T>
T At(const std::vector<std::byte>& bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

class MxMoveTest : public NetCfgTest {
 protected:
    // Five of these axes fall in the low mask word and three in the high one, with 31 and 32 on
    // either side of the boundary. Axes 1 and 4 must stay off the list, because the refusal cases
    // use them as unconfigured axes.
    static constexpr int kAxes[] = {0, 2, 3, 5, 31, 32, 40, 63};

    void SetUp() override {
        NetCfgTest::SetUp();
        // Status records lie 24 bytes apart from byte 4 on: axis 0 gets offset 4, axis 2 gets 28
        // and axis 63 gets 172. Distinct offsets let SetMst change one axis without touching
        // another.
        std::uint16_t offset = 4;
        for (const int a : kAxes) {
            TEcmAxisInfo& axis = Ctxt().AxisTbl[a];
            axis.Flags = AxisFlags::kConfigured | (AxisFlags::kLmIdxNone << 24);
            axis.StsOfs = offset;
            // Units of 1.0 keep scaling out of the picture, so the doubles a test passes in are
            // the ones it expects in the payload.
            axis.UnitDist = 1.0;
            axis.UnitSpeed = 1.0;
            offset += 24;
        }
        for (std::uint16_t code : {200, 201, 202, 203}) Board().taken.insert(code);
        // Requests sent during set-up are dropped here, so each test counts only its own.
        driver_->ClearSeen();
    }
    // What the driver was asked to send, normal and fast forms alike (the
    // board script answers the normal form only).
    std::vector<RecordedCmd> Sent(std::uint16_t code) {
        std::vector<RecordedCmd> sent;
        for (const auto& request : driver_->Seen(WdmReqCode::CommandToDsp)) {
            if (request.header.Code != code) continue;
            const auto* data = reinterpret_cast<const std::byte*>(request.payload.data());
            // The length comes from the request header and not from the buffer, so the size checks
            // in the tests measure what the request declares.
            sent.push_back({code, request.header.Target(), {data, data + request.header.DataLen}});
        }
        return sent;
    }
    // The axis must be one of kAxes, since SetUp gives only those a record offset. The value goes
    // straight into the network's input bytes, which is where the busy checks look for it.
    void SetMst(int axis, std::int16_t mst) {
        std::uint8_t* record = driver_->Net(0, 0).in->Bytes + Ctxt().AxisTbl[axis].StsOfs;
        std::memcpy(record + offsetof(TEcmAxisStatus, Mst), &mst, 2);
    }
};

TEST_F(MxMoveTest, VelocityStartsCarryMasksAndDirectionBitsOverBothWords) {
    const int axes[] = {3, 40, 63, 0};
    const int dirs[] = {1, 0, -7, 0};
    int err = -1;
    EXPECT_GT(ecmMxMot_VMoveStart(0, 4, axes, dirs, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_GT(ecmMxMot_VMoveStart_FF(0, 4, axes, dirs, &err), 0);
    EXPECT_EQ(err, 0);
    const auto sent = Sent(200);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload, sent[1].payload) << "the fast form sends the same bytes";
    const auto& payload = sent[0].payload;
    ASSERT_EQ(payload.size(), 16u);
    // Axes 3 and 0 give 0x8 | 0x1 = 0x9. In the next word axis 40 is bit 40 - 32 = 8 and axis 63
    // is bit 31.
    EXPECT_EQ(At<std::uint32_t>(payload, 0), 0x9u);
    EXPECT_EQ(At<std::uint32_t>(payload, 4), (1u << 8) | (1u << 31));
    // The direction words use the same bit positions as the axis masks. A direction of -7 sets its
    // bit just as 1 does, while the zeros given for axes 40 and 0 leave theirs clear.
    EXPECT_EQ(At<std::uint32_t>(payload, 8), 0x8u);
    EXPECT_EQ(At<std::uint32_t>(payload, 12), 1u << 31);

    // An axis listed twice: its last entry decides its direction.
    const int twice[] = {5, 5};
    const int turns[] = {1, 0};
    EXPECT_GT(ecmMxMot_VMoveStart(0, 2, twice, turns, &err), 0);
    // The first entry asks for direction bit 5 and the second takes it back, so merely OR-ing the
    // entries together would fail here. The two earlier starts are still recorded, hence back().
    EXPECT_EQ(At<std::uint32_t>(Sent(200).back().payload, 0), 1u << 5);
    EXPECT_EQ(At<std::uint32_t>(Sent(200).back().payload, 8), 0u);
}

TEST_F(MxMoveTest, PositionStartsCarryOneValuePerEntryInAscendingAxisOrder) {
    struct Case {
        const char* what;
        std::vector<int> axes;
        std::vector<double> values;
        std::uint32_t low, high;
        std::vector<double> sent;
    };
    // The masks hold one bit per axis, but the values keep one double per entry. For axes 5, 2, 5
    // the mask is 0x20 | 0x4 = 0x24, and the values go out as 20 for axis 2, then 10 and 30 for
    // axis 5 in their listed order.
    const Case cases[] = {
        {"an axis twice", {5, 2, 5}, {10, 20, 30}, 0x24, 0, {20, 10, 30}},
        {"both words", {40, 31, 0, 32}, {1.5, -2, 3, 4}, 0x80000001u, 0x101, {3, -2, 4, 1.5}},
        {"one axis", {63}, {-9.25}, 0, 0x80000000u, {-9.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto count = static_cast<int>(c.axes.size());
        for (const std::uint16_t code : {201, 202}) {
            driver_->ClearSeen();
            int err = -1;
            // Code 201 is tried through its normal form and 202 through its fast form; Sent sees
            // both kinds of request.
            const int index = code == 201 ? ecmMxMot_MoveStart(0, count, c.axes.data(), c.values.data(), &err)
                                          : ecmMxMot_MoveToStart_FF(0, count, c.axes.data(), c.values.data(), &err);
            EXPECT_GT(index, 0);
            EXPECT_EQ(err, 0);
            const auto sent = Sent(code);
            ASSERT_EQ(sent.size(), 1u);
            const RecordedCmd& cmd = sent[0];
            EXPECT_EQ(cmd.code, code);
            EXPECT_EQ(cmd.target, 0);
            // Two mask words come first, then eight bytes per list entry. The repeated axis
            // therefore yields 8 + 24 = 32 bytes although only two mask bits are set.
            ASSERT_EQ(cmd.payload.size(), 8 + 8 * c.axes.size());
            EXPECT_EQ(At<std::uint32_t>(cmd.payload, 0), c.low);
            EXPECT_EQ(At<std::uint32_t>(cmd.payload, 4), c.high);
            for (std::size_t k = 0; k < c.sent.size(); ++k) EXPECT_EQ(At<double>(cmd.payload, 8 + 8 * k), c.sent[k]);
        }
    }
}

TEST_F(MxMoveTest, ChecksRefuseInOrderAndSendNothing) {
    const int good[] = {0, 2};
    const double values[65] = {};
    const int dirs[65] = {};
    // Axis 3 is configured, so in the 65-entry case nothing but the count is wrong. The value
    // array has 65 elements too, which keeps even a full read inside it.
    std::vector<int> many(65, 3);
    struct Case {
        const char* what;
        std::function<int(int*)> call;
        int error;
    };
    // Each case breaks one rule and keeps the other arguments valid, so the error code identifies
    // the check that refused. The entry 65536 + 3 would turn into the configured axis 3 if it were
    // cut to 16 bits before the range check.
    const std::vector<Case> cases = {
        {"bad network", [&](int* e) { return ecmMxMot_MoveStart(5, 2, good, values, e); }, ecErr_BadNet},
        {"axis 64", [&](int* e) { const int a[] = {0, 64}; return ecmMxMot_MoveStart(0, 2, a, values, e); },
         ecErr_BadAxis},
        {"axis 65536+3 is not axis 3",
         [&](int* e) { const int a[] = {65536 + 3}; return ecmMxMot_MoveToStart(0, 1, a, values, e); }, ecErr_BadAxis},
        {"axis -1", [&](int* e) { const int a[] = {-1}; return ecmMxMot_VMoveStart(0, 1, a, dirs, e); }, ecErr_BadAxis},
        {"unconfigured axis", [&](int* e) { const int a[] = {1}; return ecmMxMot_Stop(0, 1, a, 0, 0, e); },
         ecErr_BadAxis},
        {"unconfigured in the busy test",
         [&](int* e) { const int a[] = {0, 1}; return int{ecmMxSt_IsBusy(0, 2, a, e)}; }, ecErr_BadAxis},
        {"unconfigured in the wait",
         [&](int* e) { const int a[] = {4}; return int{ecmMxSt_WaitCompt(0, 1, a, e)}; }, ecErr_BadAxis},
        {"65 values", [&](int* e) { return ecmMxMot_MoveStart(0, 65, many.data(), values, e); }, ecErr_OutOfRange},
        {"null axis list", [&](int* e) { return ecmMxMot_Stop_FF(0, 2, nullptr, 0, e); }, ecErr_NullData},
        {"null values", [&](int* e) { return ecmMxMot_MoveToStart(0, 2, good, nullptr, e); }, ecErr_NullData},
        {"null directions", [&](int* e) { return ecmMxMot_VMoveStart_FF(0, 2, good, nullptr, e); }, ecErr_NullData},
    };
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_EQ(c.call(&err), 0) << c.what;
        EXPECT_EQ(err, c.error) << c.what;
    }
    // Checked once after the loop, this covers all the refused calls together.
    EXPECT_TRUE(driver_->Seen(WdmReqCode::CommandToDsp).empty());

    // An empty list: nothing sent, the error output left alone.
    constexpr int kUntouched = 12345;
    // A value that no call here would report shows whether the output was written at all; 0 would
    // look the same as a reported success.
    int err = kUntouched;
    EXPECT_EQ(ecmMxMot_MoveStart(0, 0, good, values, &err), 0);
    EXPECT_EQ(ecmMxMot_Stop(0, -1, good, 0, 1, &err), 0);
    // The null list is accepted because the count of 0 is looked at first.
    EXPECT_EQ(ecmMxSt_IsBusy(0, 0, nullptr, &err), 0);
    EXPECT_EQ(err, kUntouched);
    EXPECT_TRUE(driver_->Seen(WdmReqCode::CommandToDsp).empty());

    // Not cycling comes before the list.
    vexo::ClearBits(Ctxt().NetFlags, vexo::NetFlags::Cycling);
    // The same empty call left the error output alone a moment ago. Now it reports an error, which
    // shows that the network state is tested before the count.
    EXPECT_EQ(ecmMxMot_MoveStart(0, 0, good, values, &err), 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
}

TEST_F(MxMoveTest, AMovingAxisRefusesTheWholeStart) {
    // Only axis 2 is marked as moving. The start must not go out for axis 0 alone either, so the
    // busy test has to finish before anything is sent.
    SetMst(2, 2);
    const int axes[] = {0, 2};
    const double values[] = {1, 2};
    int err = 0;
    EXPECT_EQ(ecmMxMot_MoveStart(0, 2, axes, values, &err), 0);
    EXPECT_EQ(err, ecErr_AxisBusy);
    EXPECT_TRUE(driver_->Seen(WdmReqCode::CommandToDsp).empty());

    // A stop takes moving axes.
    EXPECT_GT(ecmMxMot_Stop_FF(0, 2, axes, 1, &err), 0);
    const auto stop = Sent(203);
    ASSERT_EQ(stop.size(), 1u);
    ASSERT_EQ(stop[0].payload.size(), 12u);
    // Axes 0 and 2 give 0x1 | 0x4 = 0x5. The call's argument 1 travels in byte 8, and the three
    // bytes after it fill the payload up to 12 and must be zero.
    EXPECT_EQ(At<std::uint32_t>(stop[0].payload, 0), 0x5u);
    EXPECT_EQ(At<std::uint32_t>(stop[0].payload, 4), 0u);
    EXPECT_EQ(At<std::uint8_t>(stop[0].payload, 8), 1);
    EXPECT_EQ(At<std::uint8_t>(stop[0].payload, 9) | At<std::uint8_t>(stop[0].payload, 10) |
                  At<std::uint8_t>(stop[0].payload, 11),
              0);
}

TEST_F(MxMoveTest, BusyTestReportsTheLastNonZeroStateAndTheWaitTheLastFailure) {
    SetMst(0, 0);
    SetMst(2, 2);
    SetMst(3, -5);
    SetMst(40, 0);
    int err = 0;
    const int axes[] = {0, 2, 3, 40};
    // The list is walked to its end: axis 2 sets the error output to 2, axis 3 replaces it with
    // -5, and the zero state of axis 40 does not overwrite that. The result is still 1.
    EXPECT_EQ(ecmMxSt_IsBusy(0, 4, axes, &err), 1);
    EXPECT_EQ(err, -5);
    const int idle[] = {0, 40};
    // With all listed states at zero the call writes 0, which replaces the -5 left by the previous
    // call.
    EXPECT_EQ(ecmMxSt_IsBusy(0, 2, idle, &err), 0);
    EXPECT_EQ(err, 0);

    SetMst(2, 0);
    SetMst(5, -3);
    // Axis 3 still holds -5 from above, so the list has two failures with an idle axis between
    // them. No listed state is positive, which lets the wait return without the board having to
    // change anything.
    const int ended[] = {3, 0, 5, 40};
    err = 0;
    EXPECT_EQ(ecmMxSt_WaitCompt(0, 4, ended, &err), 0);
    EXPECT_EQ(err, -3) << "the last failing axis";
    EXPECT_EQ(ecmMxSt_WaitCompt_NB(0, 2, idle, &err), 1);
    EXPECT_EQ(err, 0);
}

}  // namespace
}  // namespace netcfg_test
