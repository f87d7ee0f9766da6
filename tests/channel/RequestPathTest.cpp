// The driver request path: the generic request, its pause, its buffers, the
// short blocks and the wrappers against the scripted driver.

#include <cstring>

#include "ChannelFixture.h"
#include "SlaveChecks.h"

namespace channel_test {
namespace {

using namespace std::chrono_literals;

// With this id the fake gives a board two ports, so one board carries networks 0 and 1, and
// network 2 is the first invalid one.
constexpr std::uint16_t kTwoPort = 0xA552;

using RequestPathTest = ChannelTest;

TEST_F(RequestPathTest, AnInvalidBoardIndexSendsNothing) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    std::uint32_t data = 0;
    // With a single board, index 1 is the first one past the end.
    for (int board : {-1, 1, 4}) {
        EXPECT_EQ(Mgr().DrvRequest(board, &data, sizeof data, WdmReqCode::GetDebugData), ecErr_BadBoardIndex);
        EXPECT_FALSE(Mgr().DevIoControl(board, &data, sizeof data, nullptr, 0));
        EXPECT_FALSE(Mgr().RawMemAccess(board, WdmReqCode::RawRead8, 1, 0, 0, &data));
        int err = 0;
        std::uint8_t bytes[4];
        EXPECT_FALSE(Mgr().InpsB(board, 1, 0, 4, bytes, &err));
        EXPECT_EQ(err, ecErr_BadBoardIndex);
    }
    EXPECT_FALSE(Mgr().SyncOutPdo(5, 0));
    // Open clears the record after its own requests, so anything seen here would come from the
    // calls above.
    EXPECT_TRUE(driver.Seen().empty());
}

// Numbers are widened without their sign: -1 becomes 0xFFFFFFFF with the upper half clear. An
// address takes the whole slot; cutting it would break the pointers the driver writes through.
TEST_F(RequestPathTest, SlotsCarryNumbersInTheLowHalfAndAddressesWhole) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    int local = 0;
    Mgr().DrvRequest(0, nullptr, 0, WdmReqCode::DbgTempCmd, -1, 7u, &local);
    const auto seen = driver.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].inputSize, 128u);
    // No data area was asked for, so the reply has room for the four-byte result alone.
    EXPECT_EQ(seen[0].outputSize, 4u);
    EXPECT_EQ(seen[0].block.Slot[0], 4u);
    EXPECT_EQ(seen[0].block.Slot[1], 0xFFFFFFFFu);
    EXPECT_EQ(seen[0].block.Slot[2], 7u);
    EXPECT_EQ(seen[0].block.Slot[3], reinterpret_cast<std::uintptr_t>(&local));
    EXPECT_EQ(seen[0].block.Slot[4], 0u);
}

TEST_F(RequestPathTest, ResultsNoAnswerAndListFullCostAPause) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    struct Case {
        std::int32_t result;
        bool pauses;
    };
    // The cases sit on both edges: -5005 and -5020 pause, their outer neighbours -5004 and -5021
    // do not. The result comes back unchanged after the pause too.
    for (const Case c : {Case{-5010, true}, Case{-5020, true}, Case{-5005, true}, Case{-5004, false},
                         Case{-5021, false}, Case{0, false}}) {
        driver.ForceResult(WdmReqCode::GetDebugData, c.result);
        std::int32_t result = 1;
        const auto took = TimeOf([&] { result = Mgr().DrvRequest(0, nullptr, 0, WdmReqCode::GetDebugData); });
        EXPECT_EQ(result, c.result);
        if (c.pauses)
            EXPECT_GE(took, 500ms) << c.result;
        else
            EXPECT_LT(took, 500ms) << c.result << ": shorter than the pause";
    }
}

TEST_F(RequestPathTest, ShortRepliesReadAsZeros) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    // The driver answers 4 bytes of an 8-byte data area.
    std::uint8_t data[8];
    // The fill of 0xEE proves that bytes 4 to 7 are overwritten with zeros, not left as they were.
    std::memset(data, 0xEE, sizeof data);
    EXPECT_EQ(Mgr().DrvRequest(0, data, sizeof data, WdmReqCode::GetDebugData), 0);
    const std::uint8_t expected[8] = {7, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(data, expected, sizeof data), 0);
    EXPECT_EQ(driver.Seen()[0].outputSize, 12u);
}

TEST_F(RequestPathTest, RequestsWithoutBuffersOrReachAreNotSentOrFail) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    {
        // No allocation is allowed, so the request fails before it reaches the driver. The inner
        // scope matters: leaving it takes the failing allocator out again before the requests
        // below.
        FailingAllocator noMemory(0);
        EXPECT_EQ(Mgr().DrvRequest(0, nullptr, 0, WdmReqCode::GetDebugData), ecErr_NoMemory);
    }
    EXPECT_TRUE(driver.Seen().empty());
    driver.FailCalls(true);
    std::uint32_t data = 0x55;
    // A failed control call returns the same code as a bad index, and the caller's data keeps its
    // old value.
    EXPECT_EQ(Mgr().DrvRequest(0, &data, sizeof data, WdmReqCode::GetDebugData), ecErr_BadBoardIndex);
    EXPECT_EQ(data, 0x55u);
}

TEST_F(RequestPathTest, CallerBlocksTravelUnchanged) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    WdmReqBlock block{};
    block.SetReqCode(WdmReqCode::GetDebugData);
    // The fake ignores slot 9 for this request; finding 99 there shows the block was passed on as
    // it was given.
    block.SetValue(9, 99);
    std::uint32_t data = 0;
    EXPECT_EQ(Mgr().DrvRequestBuf(0, &data, sizeof data, &block, sizeof block), 0);
    EXPECT_EQ(data, 7u);
    EXPECT_EQ(driver.Seen()[0].block.Value(9), 99u);
    // A null block of size 0 is still sent; the fake then sees a block of zeros and answers 0.
    EXPECT_EQ(Mgr().DrvRequestBuf(0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(driver.Seen()[1].inputSize, 0u);
    EXPECT_EQ(Mgr().DrvRequestBuf(9, nullptr, 0, &block, sizeof block), ecErr_BadBoardIndex);
}

TEST_F(RequestPathTest, BoardIdentityAndVersionRoundTrip) {
    Open({{6, kTwoPort}});
    int err = 1;
    std::uint16_t devId = 0;
    // The argument is the board's index, 0, and the return value its number, 6.
    EXPECT_EQ(Mgr().GetBoardId(0, &devId, &err), 6);
    EXPECT_EQ(devId, kTwoPort);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Mgr().GetDebugData(0, &err), 7u);

    TEcVerInfo info{};
    EXPECT_TRUE(Mgr().GetDrvVersion(0, &info, &err));
    EXPECT_EQ(info.CurVer[0], 2);
    EXPECT_EQ(info.CompVer2[1], 36);
    EXPECT_FALSE(Mgr().GetDrvVersion(0, nullptr, &err));
    EXPECT_EQ(err, ecErr_OutOfRange);

    // A result below 0 becomes err and the version data is not copied, so the 77 stays.
    driver_->ForceResult(WdmReqCode::GetVersion, -3);
    TEcVerInfo untouched{};
    untouched.CurVer[0] = 77;
    EXPECT_FALSE(Mgr().GetDrvVersion(0, &untouched, &err));
    EXPECT_EQ(err, -3);
    EXPECT_EQ(untouched.CurVer[0], 77);
    EXPECT_TRUE(Mgr().DbgTempCmd(0, 1, 2, 3, &err));
}

TEST_F(RequestPathTest, BoardMemoryByWidthAndBounds) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    int err = 1;
    // The three offsets leave room for each width, so no write overlaps another and each value
    // reads back whole.
    EXPECT_TRUE(Mgr().OutpB(0, 1, 0x100, 0xAB, &err));
    EXPECT_TRUE(Mgr().OutpW(0, 1, 0x102, 0x1234, &err));
    EXPECT_TRUE(Mgr().OutpD(0, 1, 0x104, 0xCAFEF00D, &err));
    EXPECT_EQ(Mgr().InpB(0, 1, 0x100, &err), 0xAB);
    EXPECT_EQ(Mgr().InpW(0, 1, 0x102, &err), 0x1234);
    EXPECT_EQ(Mgr().InpD(0, 1, 0x104, &err), 0xCAFEF00Du);
    EXPECT_EQ(err, 0);

    const std::uint16_t words[3] = {1, 2, 3};
    EXPECT_TRUE(Mgr().OutpsW(0, 2, 0x10, 3, words, &err));
    std::uint16_t back[3] = {};
    EXPECT_TRUE(Mgr().InpsW(0, 2, 0x10, 3, back, &err));
    EXPECT_EQ(std::memcmp(back, words, sizeof words), 0);

    // The driver reads at most 128 bytes; the rest of the buffer reads as zeros.
    std::memset(driver.memory[1].data(), 0x5A, 256);
    std::uint32_t dwords[40];
    std::memset(dwords, 0xFF, sizeof dwords);
    EXPECT_TRUE(Mgr().InpsD(0, 1, 0, 40, dwords, &err));
    // 128 bytes are 32 dwords, so 31 is the last one with data and 32 the first zero.
    EXPECT_EQ(dwords[31], 0x5A5A5A5Au);
    EXPECT_EQ(dwords[32], 0u);
    EXPECT_EQ(dwords[39], 0u);
    // The request carries the full 40; the limit lies with the driver.
    EXPECT_EQ(driver.Seen(WdmReqCode::InpD).back().block.Value(3), 40u);

    // Refused before anything is sent.
    driver.ClearSeen();
    std::uint8_t bytes[4];
    struct Case {
        int count;
        bool withBuffer;
    };
    // A negative count, or a null buffer with a count above 0, is refused for reads and writes
    // alike.
    for (const Case c : {Case{-1, true}, Case{4, false}}) {
        err = 0;
        EXPECT_FALSE(Mgr().InpsB(0, 1, 0, c.count, c.withBuffer ? bytes : nullptr, &err));
        EXPECT_EQ(err, ecErr_OutOfRange);
        err = 0;
        EXPECT_FALSE(Mgr().OutpsB(0, 1, 0, c.count, c.withBuffer ? bytes : nullptr, &err));
        EXPECT_EQ(err, ecErr_OutOfRange);
    }
    EXPECT_TRUE(driver.Seen().empty());
}

TEST_F(RequestPathTest, RawAccessCopiesExactlyTheWidthRead) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    EXPECT_TRUE(Mgr().RawMemAccess(0, WdmReqCode::RawWrite32, 1, 0x40, 0x44332211, nullptr));
    struct Case {
        WdmReqCode code;
        std::uint32_t expected;
    };
    // In little-endian memory 0x44332211 starts with 0x11, then 0x22. A one-byte read replaces
    // only the lowest byte of 0xEEEEEEEE, although the fake returns four.
    for (const Case c : {Case{WdmReqCode::RawRead8, 0xEEEEEE11}, Case{WdmReqCode::RawRead16, 0xEEEE2211},
                         Case{WdmReqCode::RawRead32, 0x44332211}}) {
        std::uint32_t value = 0xEEEEEEEE;
        EXPECT_TRUE(Mgr().RawMemAccess(0, c.code, 1, 0x40, 0, &value));
        EXPECT_EQ(value, c.expected);
    }
    for (const SeenRequest& request : driver.Seen()) {
        EXPECT_EQ(request.inputSize, 32u);
        EXPECT_EQ(request.outputSize, 32u);
    }
    EXPECT_FALSE(Mgr().RawMemAccess(0, WdmReqCode::GetDebugData, 1, 0, 0, nullptr));
}

TEST_F(RequestPathTest, ViewRequestsWithFlagZeroAndOne) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    int err = 1;
    // Flag 0 is a successful request that leaves the network without a context, so a later
    // GetNetCtxt returns null.
    EXPECT_TRUE(Mgr().MapNetCtxt(1, 0, &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Mgr().GetNetCtxt(1, &err), nullptr);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    // The input image behaves differently: its earlier pointer survives flag 0.
    EXPECT_TRUE(Mgr().MapInPdoImage(1, 0, &err));
    EXPECT_EQ(Mgr().GetInPdoImage(1, &err), driver.Net(0, 1).in.get());  // flag 0 writes nothing

    EXPECT_TRUE(Mgr().MapNetCtxt(1, 1, &err));
    EXPECT_EQ(Mgr().GetNetCtxt(1, &err), driver.Net(0, 1).ctxt.get());
    const SeenRequest request = driver.Seen(WdmReqCode::GetNetCtxtAddr).back();
    EXPECT_EQ(request.block.Value(1), 1u);  // port
    EXPECT_EQ(request.block.Value(2), 1u);

    driver.ClearSeen();
    EXPECT_FALSE(Mgr().MapOutPdoImage(2, 1, &err));
    EXPECT_EQ(err, ecErr_BadNet);
    EXPECT_TRUE(driver.Seen().empty());
}

TEST_F(RequestPathTest, OutputUnitRequestsNameTheSlaveByItsStationAddress) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    WdmNetCtxt& ctxt = *driver.Net(0, 1).ctxt;
    ctxt.NumSlvs = 3;
    ctxt.SlvTbl[2].Info = 0x03E90000;  // station address 1001

    int err = 1;
    EXPECT_TRUE(Mgr().SetOutPdoInitValMode(1, 1001, 4, 2, &err));
    const SeenRequest set = driver.Seen().back();
    EXPECT_EQ(set.Code(), WdmReqCode::OutPDO_SetInitValMode);
    EXPECT_EQ(set.block.Value(1), 1u);
    // The address 1001 was looked up in the slave table and travels as index 2.
    EXPECT_EQ(set.block.Value(2), 2u);
    EXPECT_EQ(set.block.Value(3), 4u);
    EXPECT_EQ(set.block.Value(4), 2u);
    // This 2 is the fake's fixed reply, not the mode set above.
    EXPECT_EQ(Mgr().GetOutPdoInitValMode(1, 1001, 4, &err), 2u);

    std::uint8_t value[8] = {};
    // The return value is the length the driver reports, 3, not the 8 bytes asked for.
    EXPECT_EQ(Mgr().GetOutPdoInitVal(1, 1001, 4, 0, 8, value, &err), 3);
    EXPECT_EQ(value[2], 3);
    EXPECT_TRUE(Mgr().SetOutPdoInitVal(1, 1001, 4, 1, 2, value, &err));

    driver.ClearSeen();
    EXPECT_FALSE(Mgr().SetOutPdoInitValMode(1, 1002, 4, 2, &err));
    EXPECT_EQ(err, ecErr_BadSlave);
    // 0 is what a failed call returns; err gives the reason.
    EXPECT_EQ(Mgr().GetOutPdoInitValMode(3, 1001, 4, &err), 0u);
    EXPECT_EQ(err, ecErr_BadNet);
    EXPECT_FALSE(Mgr().SetOutPdoInitVal(1, 1001, 4, 0, 2, nullptr, &err));
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(driver.Seen().empty());
}

TEST_F(RequestPathTest, OutputSynchronisationAndNetworkWindows) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    EXPECT_TRUE(Mgr().SyncOutPdo(1, 12));
    const SeenRequest sync = driver.Seen().back();
    // The short block ends with slot 3, so the four values below are all it carries.
    EXPECT_EQ(sync.inputSize, 32u);
    EXPECT_EQ(sync.block.Value(0), 888u);
    EXPECT_EQ(sync.block.Value(1), 0u);
    EXPECT_EQ(sync.block.Value(2), 1u);
    EXPECT_EQ(sync.block.Value(3), 12u);

    struct Case {
        int net;
        std::uint32_t firstWindow, secondWindow;
    };
    // Network 1 uses the same layout 0x4000 further on. Record 2 starts behind a 48-byte head and
    // two records of 28 bytes: 0x3800 + 104 = 0x3868 for network 0.
    for (const Case c : {Case{0, 0x2000, 0x3800}, Case{1, 0x6000, 0x7800}}) {
        driver.memory[1][c.firstWindow + 8] = 0x11;
        driver.memory[1][c.secondWindow + 48 + 28 * 2] = 0x22;
        std::uint8_t info[48] = {};
        std::uint8_t record[28] = {};
        int err = 1;
        EXPECT_TRUE(Mgr().ReadNetInfo(c.net, info, &err));
        EXPECT_EQ(info[8], 0x11);
        EXPECT_TRUE(Mgr().ReadNetMemExtRecord(c.net, 2, record, &err));
        EXPECT_EQ(record[0], 0x22);
        // A negative record index is refused; it would point back into the head.
        EXPECT_FALSE(Mgr().ReadNetMemExtRecord(c.net, -1, record, &err));
        EXPECT_EQ(err, ecErr_OutOfRange);
    }
}

}  // namespace
}  // namespace channel_test
