// The board manager and the request wrappers against the driver on
// simulated boards, served by an embedded host over the device sockets.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "HostedBoards.h"
#include "NetCtxtConst.h"
#include "NetFlags.h"
#include "WdmMgr.h"

namespace integration_test {
namespace {

CWdmMgr& Mgr() { return vexo::WdmMgr(); }

// The mode is set before the open because the open numbers the networks by it: false counts them
// from 0, true derives them from the board numbers.
bool Open(bool boardNumbers, int* err, int* count) {
    Mgr().SetBoardNumAddressing(boardNumbers);
    return Mgr().OpenDevices(err, count);
}

TEST(ChannelHostTest, OneBoardOpensAndItsRequestsRoundTrip) {
    HostedBoards boards({{5, 1}});
    int err = 0, count = 0;
    ASSERT_TRUE(Open(false, &err, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Mgr().GetNetCount(), 1);
    // The fixture stores 5 bit-reversed in the simulated ID switch, so getting 5 back also checks
    // the driver's own reversal.
    EXPECT_EQ(Mgr().GetBoardSlot(0)->BoardNum, 5);

    std::uint16_t devId = 0;
    EXPECT_EQ(Mgr().GetBoardId(0, &devId, &err), 5);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(devId, Mgr().GetBoardSlot(0)->DevId);
    // With one network the board must not report the two-port id, which a board with two networks
    // does report.
    EXPECT_NE(devId, vexo::kTwoPortDevSubsysId);

    TEcVerInfo version{};
    ASSERT_TRUE(Mgr().GetDrvVersion(0, &version, &err));
    EXPECT_EQ(version.CurVer[0], 2);
    EXPECT_EQ(version.CurVer[1], 3);
    EXPECT_EQ(version.CurVer[2], 1);
    EXPECT_EQ(version.CompVer2[1], 36);
    Mgr().GetDebugData(0, &err);
    EXPECT_EQ(err, 0);

    // The views are the driver's blocks of the network.
    WdmNetCtxt* ctxt = Mgr().GetNetCtxt(0, &err);
    ASSERT_NE(ctxt, nullptr);
    EXPECT_EQ(vexo::LoadShared(ctxt->InPDOSize), 2048);
    EXPECT_EQ(vexo::LoadShared(ctxt->OutPDOSize), 2048);
    ASSERT_NE(Mgr().GetInPdoImage(0, &err), nullptr);
    ASSERT_NE(Mgr().GetOutPdoImage(0, &err), nullptr);
    Mgr().GetOutPdoImage(0, &err)->Bytes[2047] = 0x5C;  // writable to the end
}

TEST(ChannelHostTest, BoardMemoryByWidthWithinTheRegion) {
    HostedBoards boards({{0, 1}});
    int err = 0, count = 0;
    ASSERT_TRUE(Open(false, &err, &count));
    constexpr std::uint32_t kRegion = 2;
    constexpr std::uint32_t kBase = 0xF000;

    EXPECT_TRUE(Mgr().OutpD(0, kRegion, kBase, 0x44332211, &err));
    // The dword lies in memory lowest byte first, as 11 22 33 44, so the byte at offset 1 is 0x22
    // and the word at offset 2 is 0x4433.
    EXPECT_EQ(Mgr().InpB(0, kRegion, kBase + 1, &err), 0x22);
    EXPECT_EQ(Mgr().InpW(0, kRegion, kBase + 2, &err), 0x4433);
    EXPECT_EQ(Mgr().InpD(0, kRegion, kBase, &err), 0x44332211u);
    const std::uint16_t words[4] = {1, 2, 3, 4};
    EXPECT_TRUE(Mgr().OutpsW(0, kRegion, kBase + 0x10, 4, words, &err));
    std::uint16_t back[4] = {};
    EXPECT_TRUE(Mgr().InpsW(0, kRegion, kBase + 0x10, 4, back, &err));
    EXPECT_EQ(std::memcmp(back, words, sizeof words), 0);

    // One request reads 128 bytes at most; the rest reads as zeros.
    std::uint8_t block[200];
    // The 0xA5 fill makes the zero at block[128] meaningful: it shows that the call cleared the
    // tail itself instead of leaving the caller's bytes.
    std::memset(block, 0xA5, sizeof block);
    std::vector<std::uint8_t> ones(200, 0x01);
    EXPECT_TRUE(Mgr().OutpsB(0, kRegion, kBase + 0x100, 200, ones.data(), &err));
    EXPECT_TRUE(Mgr().InpsB(0, kRegion, kBase + 0x100, 200, block, &err));
    EXPECT_EQ(block[127], 0x01);
    EXPECT_EQ(block[128], 0x00);

    // Past the region's end, the driver refuses.
    EXPECT_EQ(Mgr().InpD(0, kRegion, 0xFFFE, &err), 0u);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_FALSE(Mgr().OutpW(0, kRegion, 0xFFFF, 1, &err));
    EXPECT_EQ(err, ecErr_OutOfRange);

    // A 16-bit raw read replaces just the low half of the caller's variable, so the preset upper
    // half 0xEEEE survives. A caller that wants a plain 16-bit value has to clear the variable
    // first.
    std::uint32_t raw = 0xEEEEEEEE;
    EXPECT_TRUE(Mgr().RawMemAccess(0, WdmReqCode::RawWrite16, kRegion, kBase + 0x20, 0xBEEF, nullptr));
    EXPECT_TRUE(Mgr().RawMemAccess(0, WdmReqCode::RawRead16, kRegion, kBase + 0x20, 0, &raw));
    EXPECT_EQ(raw, 0xEEEEBEEFu);
}

TEST(ChannelHostTest, ThreadsShareOneBoardHandle) {
    HostedBoards boards({{0, 2}});
    int err = 0, count = 0;
    ASSERT_TRUE(Open(false, &err, &count));
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    // Every thread gets a dword and a value of its own, 4 bytes apart, so a reply handed to the
    // wrong thread shows up as another thread's number.
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(Mgr().OutpD(0, 2, 0xE000 + 4 * t, 0x1000u + t, &err));
    // Each thread touches just its own element, so the counters need no lock, and they are checked
    // after the join.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                int threadErr = 0;
                if (Mgr().InpD(0, 2, 0xE000 + 4 * t, &threadErr) != 0x1000u + t || threadErr != 0) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

TEST(ChannelHostTest, ViewRequestsWithFlagZeroAndOne) {
    HostedBoards boards({{0, 2}});
    int err = 0, count = 0;
    ASSERT_TRUE(Open(false, &err, &count));
    WdmNetCtxt* const ctxt = Mgr().GetNetCtxt(1, &err);
    InPDOImage* const in = Mgr().GetInPdoImage(1, &err);
    ASSERT_NE(ctxt, nullptr);

    // Flag 0 takes the context view away, and the getter then returns null with ecErr_NoNetCtxt.
    EXPECT_TRUE(Mgr().MapNetCtxt(1, 0, &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Mgr().GetNetCtxt(1, &err), nullptr);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    // For the input image, flag 0 succeeds as well but leaves the view where it was, unlike the
    // context.
    EXPECT_TRUE(Mgr().MapInPdoImage(1, 0, &err));
    EXPECT_EQ(Mgr().GetInPdoImage(1, &err), in);

    // Flag 1 brings the context view back at its former address.
    EXPECT_TRUE(Mgr().MapNetCtxt(1, 1, &err));
    EXPECT_EQ(Mgr().GetNetCtxt(1, &err), ctxt);
}

TEST(ChannelHostTest, TwoBoardsOutOfOrderAreSortedAndNumberedInBothModes) {
    HostedBoards boards({{3, 1}, {1, 2}});
    struct Expect {
        int net;
        int boardNum;
        int port;
    };
    struct Mode {
        bool boardNumbers;
        std::vector<Expect> nets;
        std::vector<int> invalid;
    };
    // Without board numbers the networks count up from 0 over the sorted boards. With them a
    // network is the board number plus the port: board 1 gives 1 and 2, board 3 gives 3. The
    // invalid numbers lie just outside each range.
    const Mode modes[] = {
        {false, {{0, 1, 0}, {1, 1, 1}, {2, 3, 0}}, {3, -1}},
        {true, {{1, 1, 0}, {2, 1, 1}, {3, 3, 0}}, {0, 4}},
    };
    for (const Mode& mode : modes) {
        int err = 0, count = 0;
        ASSERT_TRUE(Open(mode.boardNumbers, &err, &count));
        EXPECT_EQ(count, 2);
        EXPECT_EQ(Mgr().GetBoardSlot(0)->BoardNum, 1);
        EXPECT_EQ(Mgr().GetBoardSlot(0)->DevId, vexo::kTwoPortDevSubsysId);
        EXPECT_EQ(Mgr().GetBoardSlot(1)->BoardNum, 3);
        // Three networks with three views each make nine addresses; a view shared by two networks
        // would collapse in the set and lower the count.
        std::set<const void*> views;
        for (const Expect& e : mode.nets) {
            SCOPED_TRACE(e.net);
            ASSERT_TRUE(Mgr().IsValidNet(e.net, &err));
            EXPECT_EQ(Mgr().GetBoardSlot(Mgr().GetBoardIdx(e.net))->BoardNum, e.boardNum);
            EXPECT_EQ(Mgr().GetPortIdx(e.net), e.port);
            WdmNetCtxt* ctxt = Mgr().GetNetCtxt(e.net, &err);
            ASSERT_NE(ctxt, nullptr);
            views.insert(ctxt);
            views.insert(Mgr().GetInPdoImage(e.net, &err));
            views.insert(Mgr().GetOutPdoImage(e.net, &err));
        }
        EXPECT_EQ(views.size(), 9u);  // every network has blocks of its own
        for (int net : mode.invalid) EXPECT_FALSE(Mgr().IsValidNet(net, nullptr)) << net;
        // The map reaches the same views in ascending network number.
        int previous = -1;
        for (const vexo::NetMapPair& pair : Mgr().NetMap()) {
            EXPECT_GT(pair.net, previous);
            previous = pair.net;
            EXPECT_NE(Mgr().GetNetCtxt(pair.net, nullptr), nullptr);
        }
        // Closing here lets the next mode start from a fresh open, and a number that was valid a
        // moment ago must now be refused.
        Mgr().CloseDevices();
        EXPECT_FALSE(Mgr().IsValidNet(mode.nets[0].net, nullptr));
    }
}

TEST(ChannelHostTest, DuplicateBoardNumberLeavesNothingOpen) {
    // By board number, board 2 with two networks takes 2 and 3, and 3 is also the number of board
    // 3's network.
    HostedBoards boards({{2, 2}, {3, 1}});
    int err = 0, count = -1;
    EXPECT_FALSE(Open(true, &err, &count));
    EXPECT_EQ(err, ecErr_DupNetNumber);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(Mgr().IsLoaded());
    EXPECT_EQ(Mgr().GetBoardCount(), 0);

    // Counted from 0 the same boards get 0, 1 and 2 without a clash, which also shows that the
    // failed open does not block a later one.
    err = 0;
    ASSERT_TRUE(Open(false, &err, &count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Mgr().GetNetCount(), 3);
}

TEST(ChannelHostTest, NoBoardLoadsNothing) {
    HostedBoards boards({});
    int err = 0, count = -1;
    // The open returns false while err is still 0, so a caller has to look at the result or the
    // count and not at the error code alone.
    EXPECT_FALSE(Open(false, &err, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(Mgr().IsLoaded());
}

}  // namespace
}  // namespace integration_test
