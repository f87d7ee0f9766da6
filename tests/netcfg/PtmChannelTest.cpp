// Point-table channels against a scripted board: points queued in this
// process and packed by the feeder into batches of command 1010 (ten items
// or 475 bytes at most, head words with time, count and option), a full
// table keeping its batch for the next pass, the channel record's begin and
// end, the owner rule, and the run state counting this process's points.

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Clock.h"
#include "EcmQueCtl.h"
#include "NetCtxtInit.h"
#include "NetCfgFixture.h"
#include "PendingDutyHooks.h"
#include "VexoEcatSdk.h"
#include "coord/PtmChannel.h"

namespace netcfg_test {
namespace {

constexpr int kChan = 2;

// Batch items have a four-byte head word before their doubles, so doubles often lie off an
// eight-byte boundary: with two positions the second item's first double is at byte 28. Copying
// makes such reads valid. A read past the end gives zero.
template <class T>
T At(const std::vector<std::byte>& bytes, std::size_t offset) {
    T value{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Joins the raw bytes of the arguments from left to right with no padding between them. The
// argument types decide the layout, so callers spell them out: an int32, two uint8 and a uint16
// make exactly eight bytes.
template <class... Values>
std::vector<std::byte> BytesOf(Values... values) {
    std::vector<std::byte> bytes;
    (
        [&] {
            const auto* raw = reinterpret_cast<const std::byte*>(&values);
            bytes.insert(bytes.end(), raw, raw + sizeof values);
        }(),
        ...);
    return bytes;
}

// Every test starts with channel 2 begun and owned by this process. Ctl reaches the channel's
// record in the network context, while Slot reaches the queue and the unsent block that this
// process keeps.
class PtmChannelTest : public NetCfgTest {
 protected:
    void SetUp() override {
        NetCfgTest::SetUp();
        for (std::uint16_t code : {1000, 1001, 1002, 1010, 1020, 1021}) Board().taken.insert(code);
        // As the driver creates the records.
        for (TEcmPtmCtl& ctl : Ctxt().PtmCtl) ctl.HostQueDepth = vexo::kInitPtmHostQueDepth;
        int err = -1;
        ASSERT_EQ(ecmPtmCtl_Begin(0, kChan, 0x3, 0x100, &err), 1);
        ASSERT_EQ(err, 0);
        // The begin above has been logged as command 1000. Clearing it lets the tests count
        // commands from zero.
        Board().ClearLog();
    }
    TEcmPtmCtl& Ctl(int idx = kChan) { return Ctxt().PtmCtl[idx]; }
    TEcmPtmHostSlot& Slot(int idx = kChan) { return Mgr().GetNetEntry(0)->PtmSlots[static_cast<std::size_t>(idx)]; }
    // The first position of each point is its number within this call, which lets a test recognise
    // points and check their order. Numbering restarts at 0 with every call, and positions may be
    // at most 8, the size of the buffer.
    void AddPoints(int count, int positions, double time = 0.001, std::uint8_t option = 0) {
        std::vector<double> pos(8);
        for (int n = 0; n < count; ++n) {
            for (int k = 0; k < positions; ++k) pos[static_cast<std::size_t>(k)] = n + 0.25 * k;
            int err = -1;
            ASSERT_EQ(ecmPtmCmd_AddItem_PT(0, kChan, time, pos.data(), positions, option, &err), 1);
            ASSERT_EQ(err, 0);
        }
    }
    std::vector<RecordedCmd> Batches() { return Board().Log(1010); }
};

TEST_F(PtmChannelTest, FeederPacksTenItemsOrWhatFitsIn475Bytes) {
    struct Case {
        int points, positions;
        std::vector<int> batches;  // items per batch
    };
    // An item takes 4 + 8 * positions bytes after a four-byte batch head. Eight positions make 68:
    // six items give 412 bytes, a seventh would give 480. Six positions make 52, and nine items
    // just fit with 472. With two or no positions the limit of ten items applies first.
    const Case cases[] = {{11, 2, {10, 1}}, {7, 8, {6, 1}}, {9, 6, {9}}, {8, 7, {7, 1}}, {20, 0, {10, 10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points of " << c.positions);
        Board().ClearLog();
        AddPoints(c.points, c.positions);
        EXPECT_EQ(vexo::_ecmPtm_GetHostItemCount(0, kChan), c.points);
        // One pass empties the queue even when that takes several batches; a batch is not limited
        // to one per pass.
        vexo::_ecmPtm_FlushAll();
        EXPECT_EQ(vexo::_ecmPtm_GetHostItemCount(0, kChan), 0);
        const auto sent = Batches();
        ASSERT_EQ(sent.size(), c.batches.size());
        int first = 0;
        for (std::size_t b = 0; b < sent.size(); ++b) {
            const auto& payload = sent[b].payload;
            const std::size_t item = 4 + 8 * static_cast<std::size_t>(c.positions);
            EXPECT_EQ(sent[b].target, 0);
            EXPECT_EQ(At<std::uint8_t>(payload, 0), kChan);
            EXPECT_EQ(At<std::uint8_t>(payload, 1), c.batches[b]);
            // The length field counts the items only, without the four bytes of the batch head.
            EXPECT_EQ(At<std::uint16_t>(payload, 2), item * static_cast<std::size_t>(c.batches[b]));
            ASSERT_EQ(payload.size(), 4 + item * static_cast<std::size_t>(c.batches[b]));
            EXPECT_LE(payload.size(), 475u);
            for (int i = 0; i < c.batches[b]; ++i) {
                const std::size_t at = 4 + item * static_cast<std::size_t>(i);
                // The default time of 0.001 s is 100 units of 10 microseconds. The time sits above
                // bit 7 and the position count starts at bit 3.
                EXPECT_EQ(At<std::uint32_t>(payload, at), (100u << 7) | (static_cast<std::uint32_t>(c.positions) << 3));
                if (c.positions > 0) {
                    // The running number goes on across batches: with 11 points, the single item
                    // of the second batch must start with 10.
                    EXPECT_EQ(At<double>(payload, at + 4), first + i) << "points in queue order";
                }
            }
            first += c.batches[b];
        }
    }
}

TEST_F(PtmChannelTest, HeadWordsCarryTimeUnitsCountAndOptionBitZero) {
    struct Case {
        double seconds;
        std::uint8_t option;
        int count;
        std::uint32_t head;
    };
    // Time is in units of 10 microseconds, so 0.000015 s is 1.5 units and goes out as 1, and 2e-7
    // s is 0.02 and goes out as 0. Option 3 has bit 0 set and adds 4 to the head; option 2 has it
    // clear and adds nothing.
    const Case cases[] = {
        {0.00001, 0, 1, (1u << 7) | (1u << 3)},
        {0.000015, 0, 1, (1u << 7) | (1u << 3)},      // cut toward zero
        {2e-7, 0, 0, 0},                               // accepted, 0 units
        {0.5, 3, 8, (50000u << 7) | (8u << 3) | 4u},   // only option bit 0 goes out, as bit 2
        {300.0, 2, 2, (30000000u << 7) | (2u << 3)},
    };
    const double positions[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& c : cases) {
        int err = -1;
        ASSERT_EQ(ecmPtmCmd_AddItem_PT(0, kChan, c.seconds, positions, c.count, c.option, &err), 1) << c.seconds;
    }
    ASSERT_EQ(Slot().CmdList.size(), std::size(cases));
    const auto& record = Slot().CmdList.front();
    EXPECT_EQ(record.Code, 1011);
    EXPECT_EQ(record.Target, 0);
    // The queued record takes 72 bytes even though this point has one position. Packing shrinks it
    // to 4 + 8 = 12 bytes in the batch.
    EXPECT_EQ(record.Payload.size(), 72u);
    EXPECT_EQ(At<std::uint16_t>(record.Payload, 0), kChan);
    EXPECT_EQ(At<std::int32_t>(record.Payload, 4), 1);

    vexo::_ecmPtm_FlushAll();
    const auto sent = Batches();
    // The five items need 20 bytes of head words and 96 bytes of positions. With the batch head
    // that is 120, well below the limit, so one batch holds them all.
    ASSERT_EQ(sent.size(), 1u);
    std::size_t at = 4;
    for (const Case& c : cases) {
        EXPECT_EQ(At<std::uint32_t>(sent[0].payload, at), c.head) << c.seconds;
        // Items have no fixed stride here, so each step depends on the count of the item just
        // read. Ending exactly at the payload's size shows that nothing follows the last item.
        at += 4 + 8 * static_cast<std::size_t>(c.count);
    }
    EXPECT_EQ(at, sent[0].payload.size());
}

TEST_F(PtmChannelTest, BadPointsAndCallersAreRefusedAndNothingIsQueued) {
    // Nine elements, so the case with nine positions passes a pointer to that many real values and
    // only the count is wrong.
    const double positions[9] = {};
    const double infinite[1] = {std::numeric_limits<double>::infinity()};
    struct Case {
        const char* what;
        std::function<int(int*)> call;
        int error;
    };
    // The time limits lie close to accepted values: 1e-7 s is refused where 2e-7 s passes, and
    // 335.54432 s is 33554432 units, or 2 to the power 25, the first value that needs a 26th bit.
    // Channel numbers run from 0 to 7.
    const std::vector<Case> cases = {
        {"time 1e-7", [&](int* e) { return int{ecmPtmCmd_AddItem_PT(0, kChan, 1e-7, positions, 1, 0, e)}; },
         ecErr_OutOfRange},
        {"time 0", [&](int* e) { return int{ecmPtmCmd_AddItem_PT(0, kChan, 0, positions, 1, 0, e)}; },
         ecErr_OutOfRange},
        {"time NaN",
         [&](int* e) { return int{ecmPtmCmd_AddItem_PT(0, kChan, std::nan(""), positions, 1, 0, e)}; },
         ecErr_OutOfRange},
        {"time beyond 25 bits",
         [&](int* e) { return int{ecmPtmCmd_AddItem_PT(0, kChan, 335.54432, positions, 1, 0, e)}; },
         ecErr_OutOfRange},
        {"9 positions", [&](int* e) { return int{ecmPtmCmd_AddItem_PT(0, kChan, 1, positions, 9, 0, e)}; },
         ecErr_OutOfRange},
        {"-1 positions", [&](int* e) { return int{ecmPtmCmd_AddItem_PT(0, kChan, 1, positions, -1, 0, e)}; },
         ecErr_OutOfRange},
        {"an infinite position", [&](int* e) { return int{ecmPtmCmd_AddItem_PT(0, kChan, 1, infinite, 1, 0, e)}; },
         ecErr_OutOfRange},
        {"null positions", [&](int* e) { return int{ecmPtmCmd_AddItem_PT(0, kChan, 1, nullptr, 2, 0, e)}; },
         ecErr_NullData},
        {"channel 8", [&](int* e) { return int{ecmPtmCmd_AddItem_PT(0, 8, 1, positions, 1, 0, e)}; },
         ecErr_BadLmPtmChan},
        {"channel -1", [&](int* e) { return int{ecmPtmCtl_SetHold(0, -1, 1, e)}; }, ecErr_BadLmPtmChan},
        {"begin of channel 8", [&](int* e) { return int{ecmPtmCtl_Begin(0, 8, 1, 0, e)}; }, ecErr_BadLmPtmChan},
        {"status of channel 9", [&](int* e) { return ecmPtmSt_GetRunSts(0, 9, nullptr, nullptr, e); },
         ecErr_BadLmPtmChan},
        {"bad network", [&](int* e) { return int{ecmPtmCtl_End(4, kChan, e)}; }, ecErr_BadNet},
        {"hold of a channel never begun", [&](int* e) { return int{ecmPtmCtl_SetHold(0, 5, 1, e)}; },
         ecErr_NotChanOwner},
    };
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_EQ(c.call(&err), 0) << c.what;
        EXPECT_EQ(err, c.error) << c.what;
    }
    EXPECT_TRUE(Slot().CmdList.empty());

    // Another process's channel: its owner alone holds it and adds points.
    Ctl().OwnerPid = win::GetCurrentProcessId() + 1;
    int err = 0;
    EXPECT_EQ(ecmPtmCmd_AddItem_PT(0, kChan, 1, positions, 1, 0, &err), 0);
    EXPECT_EQ(err, ecErr_NotChanOwner);
    EXPECT_EQ(ecmPtmCtl_SetHold(0, kChan, 1, &err), 0);
    EXPECT_EQ(err, ecErr_NotChanOwner);
    EXPECT_TRUE(Slot().CmdList.empty());
    EXPECT_TRUE(Board().Log().empty());
    std::int32_t done = -1;
    // Passing null for the second output is allowed, and done changes from -1 to 0, which shows
    // that the read really took place.
    EXPECT_EQ(ecmPtmSt_GetRunSts(0, kChan, &done, nullptr, &err), 0) << "anyone reads the status";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(done, 0);
    // Ownership has to come back before AddPoints, which asserts that every point is accepted.
    Ctl().OwnerPid = win::GetCurrentProcessId();

    // A full host queue refuses at once.
    Ctl().HostQueDepth = 2;
    AddPoints(2, 1);
    EXPECT_EQ(ecmPtmCmd_AddItem_PT(0, kChan, 1, positions, 1, 0, &err), 0);
    EXPECT_EQ(err, ecErr_HostQueueFull);
    EXPECT_EQ(Slot().CmdList.size(), 2u);
}

TEST_F(PtmChannelTest, AFullTableKeepsTheBatchAndItsPointForTheNextPass) {
    // The refusal stays in force until it is erased, so the next two passes both meet a full
    // table.
    Board().failCode[1010] = ecErr_BoardPtmFull;
    AddPoints(12, 1);
    vexo::_ecmPtm_FlushAll();
    // The first ten points have moved from the queue to the block. Sending fails when the eleventh
    // needs room, and the pass stops there instead of trying again.
    ASSERT_EQ(Batches().size(), 1u) << "the eleventh point found the block full";
    EXPECT_EQ(Slot().CmdList.size(), 2u) << "it stays queued";
    EXPECT_EQ(Slot().ItemCount, 10);
    // The host count covers both places: ten items in the block and two still in the queue.
    EXPECT_EQ(vexo::_ecmPtm_GetHostItemCount(0, kChan), 12);

    vexo::_ecmPtm_FlushAll();
    ASSERT_EQ(Batches().size(), 2u);
    EXPECT_EQ(Batches()[1].payload, Batches()[0].payload) << "the same block goes first";

    Board().failCode.erase(1010);
    vexo::_ecmPtm_FlushAll();
    const auto sent = Batches();
    // Two refused sends are already logged. This pass adds the kept block and then a second batch
    // with the remaining two points.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2].payload, sent[0].payload);
    EXPECT_EQ(At<std::uint8_t>(sent[3].payload, 1), 2);
    // Byte 8 follows the batch head and the first head word. The value 10 belongs to the eleventh
    // point, so no point was lost or sent out of order.
    EXPECT_EQ(At<double>(sent[3].payload, 8), 10.0);
    EXPECT_EQ(vexo::_ecmPtm_GetHostItemCount(0, kChan), 0);

    // Any other refusal drops the batch's points.
    Board().failCode[1010] = -21011;
    AddPoints(3, 1);
    vexo::_ecmPtm_FlushAll();
    EXPECT_EQ(vexo::_ecmPtm_GetHostItemCount(0, kChan), 0);
    vexo::_ecmPtm_FlushAll();
    // Four batches were logged before, and the refused one is the fifth. The second pass finds
    // nothing to send, so that batch is not repeated.
    EXPECT_EQ(Batches().size(), 5u);
}

TEST_F(PtmChannelTest, RunStateCountsThePointsThisProcessStillHolds) {
    // The answer is placed at offset 4, behind the channel number, and its three values fill the
    // 16-byte payload: the state, the points done and the points waiting.
    Board().answerAt[1020] = {4, BytesOf(std::int32_t{4}, std::int32_t{7}, std::int32_t{5})};
    std::int32_t done = -1, waiting = -1;
    int err = -1;
    EXPECT_EQ(ecmPtmSt_GetRunSts(0, kChan, &done, &waiting, &err), 4);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(done, 7);
    EXPECT_EQ(waiting, 5);
    ASSERT_EQ(Board().Log(1020).size(), 1u);
    EXPECT_EQ(Board().Log(1020)[0].payload.size(), 16u);
    EXPECT_EQ(At<std::int32_t>(Board().Log(1020)[0].payload, 0), kChan);

    AddPoints(2, 1);
    // The two points still queued here are added to the board's waiting count, 5 + 2 = 7, and the
    // board's state 4 is turned into 3.
    EXPECT_EQ(ecmPtmSt_GetRunSts(0, kChan, &done, &waiting, &err), 3) << "drained, but points are on their way";
    EXPECT_EQ(waiting, 7);

    Board().answerAt[1021] = {4, BytesOf(std::int32_t{8}, std::int32_t{250})};
    std::int32_t point = -1, elapsed = -1;
    EXPECT_EQ(ecmPtmSt_GetRunStepInfo(0, kChan, &point, &elapsed, &err), 1);
    EXPECT_EQ(point, 8);
    EXPECT_EQ(elapsed, 250);

    // A failed read leaves the outputs alone.
    Board().failCode[1020] = -21131;
    Board().failCode[1021] = -21131;
    // The value -1 differs from the answers scripted above, so a write after a failed read would
    // be noticed.
    done = waiting = point = -1;
    EXPECT_EQ(ecmPtmSt_GetRunSts(0, kChan, &done, &waiting, &err), 0);
    EXPECT_EQ(err, -21131);
    EXPECT_EQ(ecmPtmSt_GetRunStepInfo(0, kChan, &point, nullptr, &err), 0);
    EXPECT_EQ(done, -1);
    EXPECT_EQ(waiting, -1);
    EXPECT_EQ(point, -1);
}

TEST_F(PtmChannelTest, BeginAndEndKeepTheRecordAndTheHostQueue) {
    EXPECT_EQ(Ctl().Flags & 1u, 1u);
    EXPECT_EQ(Ctl().AxisMaskLo, 0x3u);
    EXPECT_EQ(Ctl().AxisMaskHi, 0x100u);
    EXPECT_EQ(Ctl().OwnerPid, win::GetCurrentProcessId());

    // A second begin keeps the queued points but drops an unsent block.
    Board().failCode[1010] = ecErr_BoardPtmFull;
    AddPoints(3, 1);
    vexo::_ecmPtm_FlushAll();
    // The pass moved all three points into the block, and the full table kept them there. The two
    // points added next stay in the queue, which gives the second begin one of each to deal with.
    EXPECT_EQ(Slot().ItemCount, 3);
    AddPoints(2, 1);
    int err = -1;
    ASSERT_EQ(ecmPtmCtl_Begin(0, kChan, 0x4, 0, &err), 1);
    EXPECT_EQ(Slot().ItemCount, 0);
    EXPECT_EQ(Slot().CmdList.size(), 2u);
    EXPECT_EQ(Ctl().AxisMaskLo, 0x4u);
    const auto begin = Board().Log(1000);
    // Only the second begin is counted, since SetUp cleared the log after the first.
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0].payload, BytesOf(std::int32_t{kChan}, std::uint32_t{4}, std::uint32_t{0}));

    // A begin the board refuses changes nothing.
    Board().failCode[1000] = -21010;
    // Channel 6 has not been used, so a record that is still zero shows that the flags and the
    // owner are written only after the board has accepted the command.
    EXPECT_EQ(ecmPtmCtl_Begin(0, 6, 0x1, 0, &err), 0);
    EXPECT_EQ(err, -21010);
    EXPECT_EQ(Ctl(6).Flags, 0u);
    EXPECT_EQ(Ctl(6).OwnerPid, 0u);

    // The end clears the record and the queue, not the block.
    AddPoints(1, 1);
    Board().ClearLog();
    EXPECT_EQ(ecmPtmCtl_End(0, kChan, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Ctl().Flags, 0u);
    EXPECT_EQ(Ctl().AxisMaskLo | Ctl().AxisMaskHi | Ctl().OwnerPid, 0u);
    EXPECT_TRUE(Slot().CmdList.empty());
    ASSERT_EQ(Board().Log(1001).size(), 1u);
    EXPECT_EQ(Board().Log(1001)[0].payload, BytesOf(std::int32_t{kChan}));

    // An inactive channel is ended all the same; the reset ends every one.
    EXPECT_EQ(ecmPtmCtl_End(0, 7, &err), 1);
    EXPECT_EQ(Board().Log(1001).size(), 2u);
    Board().failCode[1001] = -21011;
    err = -1;
    // The reset goes through all eight channels, bringing the log from 2 to 10 entries. It reports
    // success although the board refuses each command, so one refusal does not stop the rest. A
    // single end, as below, does report the refusal.
    EXPECT_EQ(ecmPtmResetAll(0, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Board().Log(1001).size(), 10u);
    EXPECT_EQ(ecmPtmCtl_End(0, 7, &err), 0);
    EXPECT_EQ(err, -21011);
}

TEST_F(PtmChannelTest, HoldSendsTheChannelAndTheValue) {
    int err = -1;
    EXPECT_EQ(ecmPtmCtl_SetHold(0, kChan, 1, &err), 1);
    EXPECT_EQ(ecmPtmCtl_SetHold(0, kChan, 0, &err), 1);
    const auto sent = Board().Log(1002);
    ASSERT_EQ(sent.size(), 2u);
    // The payload is eight bytes: the channel, one byte with the value and three zero bytes.
    // Comparing it whole also checks that the filler is zero.
    EXPECT_EQ(sent[0].payload, BytesOf(std::int32_t{kChan}, std::uint8_t{1}, std::uint8_t{0}, std::uint16_t{0}));
    EXPECT_EQ(At<std::uint8_t>(sent[1].payload, 4), 0);
}

TEST_F(PtmChannelTest, ClosingTheBoardsEndsTheChannelsThisProcessOwns) {
    Ctl(5).Flags = 1;
    // The record of channel 5 is marked active by hand for another process, so the owner is what
    // tells it apart from channel 2.
    Ctl(5).OwnerPid = win::GetCurrentProcessId() + 1;
    Mgr().CloseDevices();
    // The records are reached through the fake driver and not through the closed manager, so they
    // can still be read here.
    EXPECT_EQ(Ctl().Flags, 0u);
    EXPECT_EQ(Ctl().OwnerPid, 0u);
    EXPECT_EQ(Ctl(5).Flags, 1u) << "another process's channel stays";
    // A single command 1001 shows that the board was not told to end channel 5 either.
    ASSERT_EQ(Board().Log(1001).size(), 1u);
    EXPECT_EQ(Board().Log(1001)[0].payload, BytesOf(std::int32_t{kChan}));
}

}  // namespace
}  // namespace netcfg_test
