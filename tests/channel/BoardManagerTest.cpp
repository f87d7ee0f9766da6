// Opening, numbering, closing and the lookups of the board manager.

#include <cerrno>
#include <cstring>
#include <string>

#include "ChannelFixture.h"
#include "DspCmdHdr.h"
#include "Clock.h"
#include "EcmQueCtl.h"
#include "NetFlags.h"

namespace channel_test {
namespace {

// Second value of each board handed to the fake driver. It decides how many networks the manager
// finds on the board: one or two.
constexpr std::uint16_t kOnePort = 0xA550;
constexpr std::uint16_t kTwoPort = 0xA552;

using BoardManagerTest = ChannelTest;

// Boards enumerated with switch numbers 3 (one port) then 1 (two ports).
TEST_F(BoardManagerTest, SortsBoardsAndNumbersNetworksInBothModes) {
    struct Case {
        bool boardNumbers;
        int net;
        // Position in the driver's enumeration, which differs from the manager's slot once the
        // boards are sorted.
        int fakeBoard;  // -1: the number is not a network
        int port;
    };
    // By index, networks are counted through the sorted boards: 0 and 1 are the ports of board 1,
    // and 2 is board 3. By board number, a network is the switch number plus the port: 1 and 2 on
    // board 1, then 3 on board 3.
    const Case cases[] = {
        {false, 0, 1, 0}, {false, 1, 1, 1}, {false, 2, 0, 0}, {false, 3, -1, 0}, {false, -1, -1, 0},
        {true, 0, -1, 0}, {true, 1, 1, 0},  {true, 2, 1, 1},  {true, 3, 0, 0},   {true, 4, -1, 0},
    };
    for (bool boardNumbers : {false, true}) {
        FakeDriver& driver = Open({{3, kOnePort}, {1, kTwoPort}}, boardNumbers);
        EXPECT_EQ(Mgr().GetNetCount(), 3);
        EXPECT_EQ(Mgr().GetBoardSlot(0)->BoardNum, 1);
        EXPECT_EQ(Mgr().GetBoardSlot(0)->EnumIdx, 1);
        EXPECT_EQ(Mgr().GetBoardSlot(0)->NumPorts, 2);
        EXPECT_EQ(Mgr().GetBoardSlot(1)->BoardNum, 3);
        for (const Case& c : cases) {
            if (c.boardNumbers != boardNumbers) continue;
            SCOPED_TRACE("board numbers " + std::to_string(boardNumbers) + ", net " + std::to_string(c.net));
            // Neither 0 nor the expected error, so both outcomes have to be written by the call.
            int err = 99;
            if (c.fakeBoard < 0) {
                EXPECT_FALSE(Mgr().IsValidNet(c.net, &err));
                EXPECT_EQ(err, ecErr_BadNet);
                EXPECT_EQ(Mgr().GetNetEntry(c.net), nullptr);
                EXPECT_EQ(Mgr().GetBoardIdx(c.net), -1);
                EXPECT_EQ(Mgr().GetPortIdx(c.net), -1);
                continue;
            }
            EXPECT_TRUE(Mgr().IsValidNet(c.net, &err));
            EXPECT_EQ(err, 0);
            // Sorting by switch number put the board enumerated second into slot 0, hence the
            // swap.
            EXPECT_EQ(Mgr().GetBoardIdx(c.net), c.fakeBoard == 1 ? 0 : 1);
            EXPECT_EQ(Mgr().GetPortIdx(c.net), c.port);
            FakeNet& net = driver.Net(c.fakeBoard, c.port);
            EXPECT_EQ(Mgr().GetNetCtxt(c.net, &err), net.ctxt.get());
            EXPECT_EQ(Mgr().GetInPdoImage(c.net, &err), net.in.get());
            EXPECT_EQ(Mgr().GetOutPdoImage(c.net, &err), net.out.get());
            EXPECT_EQ(err, 0);
        }
        // The map is walked in ascending network number.
        int previous = -1;
        for (const vexo::NetMapPair& pair : Mgr().NetMap()) {
            EXPECT_GT(pair.net, previous);
            previous = pair.net;
        }
        EXPECT_EQ(Mgr().NetMap().size(), 3u);
    }
}

TEST_F(BoardManagerTest, OneBoardOpensWithItsViews) {
    FakeDriver& driver = Install({{5, kOnePort}});
    int err = 0, count = 0;
    ASSERT_TRUE(Mgr().OpenDevices(&err, &count));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(Mgr().IsLoaded());
    EXPECT_EQ(Mgr().GetNetCount(), 1);
    EXPECT_EQ(Mgr().GetNetCtxt(0, &err), driver.Net(0, 0).ctxt.get());
    // Board identity first, then the three views with flag 1.
    const auto seen = driver.Seen();
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].Code(), WdmReqCode::GetBoardId);
    for (int i = 1; i <= 3; ++i) {
        // The view requests have the consecutive codes 25 to 27. Flag 1 asks for the view; closing
        // sends the same requests with 0.
        EXPECT_EQ(seen[i].Code(), static_cast<WdmReqCode>(24 + i));
        EXPECT_EQ(seen[i].block.Value(1), 0u);
        EXPECT_EQ(seen[i].block.Value(2), 1u);
    }
}

TEST_F(BoardManagerTest, DuplicateBoardNumberLeavesNothingOpen) {
    // With board numbers, the two-port board 2 takes networks 2 and 3, and board 3 claims 3 as
    // well.
    FakeDriver& driver = Install({{2, kTwoPort}, {3, kOnePort}}, true);
    int err = 0, count = -1;
    EXPECT_FALSE(Mgr().OpenDevices(&err, &count));
    EXPECT_EQ(err, ecErr_DupNetNumber);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(Mgr().IsLoaded());
    // The clash undoes the whole open: handles already obtained are closed, and network 2, which
    // nobody else claims, is not usable either.
    EXPECT_EQ(driver.OpenHandles(), 0);
    EXPECT_EQ(Mgr().GetBoardCount(), 0);
    EXPECT_FALSE(Mgr().IsValidNet(2, nullptr));
    EXPECT_FALSE(Mgr().IsValidNet(3, nullptr));

    // Numbered by index, the same boards open.
    Mgr().SetBoardNumAddressing(false);
    // Counted by index the networks are 0, 1 and 2, so nothing clashes.
    EXPECT_TRUE(Mgr().OpenDevices(&err, &count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(driver.OpenHandles(), 2);
}

TEST_F(BoardManagerTest, NoBoardLoadsNothingAndReportsNoError) {
    // Static, so that the sink below can reach it without a capture.
    static std::string traced;
    vexo::SetWdmTraceSink([](int, const char* text) { traced += text; });

    Install({});
    int err = 123, count = -1;
    EXPECT_FALSE(Mgr().OpenDevices(&err, &count));
    EXPECT_EQ(count, 0);
    // The caller's err is left as it was, while count is set to 0. An empty set of devices can
    // thus be told from a failed open by err alone, provided the caller presets it.
    EXPECT_EQ(err, 123);
    EXPECT_FALSE(Mgr().IsLoaded());
    EXPECT_EQ(traced, "No device is found\n");

    // No set at all is no absence of devices: no host serves the root (the
    // trace says where it looked and why), or this user may not see its
    // devices.
    traced.clear();
    FakeDriver& driver = Install({{0, kOnePort}});
    // A board is installed, but the query for the set of devices fails, so the error cannot come
    // from an absent board.
    driver.setUnavailable = true;
    const struct {
        int systemError;
        int err;
    } unavailable[] = {{ENOENT, ecErr_DevOpenFailed}, {ECONNREFUSED, ecErr_DevOpenFailed}, {EACCES, ecErr_DevAccessDenied}};
    for (const auto& c : unavailable) {
        SCOPED_TRACE(c.systemError);
        driver.setErrno = c.systemError;
        err = 123;
        count = -1;
        EXPECT_FALSE(Mgr().OpenDevices(&err, &count));
        EXPECT_EQ(count, 0);
        EXPECT_EQ(err, c.err);
        EXPECT_FALSE(Mgr().IsLoaded());
    }
    // The text gathers over the three rounds in table order. It has two lines because the denied
    // access is reported through err without a trace.
    EXPECT_EQ(traced,
              "Error: no host serves the instance root /run/fake-root: no device socket in /run/fake-root/dev/devices: "
              "No such file or directory\n"
              "Error: no host serves the instance root /run/fake-root: no device socket in /run/fake-root/dev/devices: "
              "Connection refused\n");
    // Keeps the traces of later tests out of the string. An ASSERT that failed above would return
    // before this line.
    vexo::SetWdmTraceSink(nullptr);
}

TEST_F(BoardManagerTest, BoardsThatFailToOpenAreSkipped) {
    FakeDriver& driver = Install({{0, kOnePort}, {1, kOnePort}});
    driver.failOpen = {0};
    // The open's system error becomes the library's code of its kind.
    const struct {
        int systemError;
        int err;
    } failures[] = {{EMFILE, ecErr_DevOpenRefused}, {ENOMEM, ecErr_DevOpenRefused}, {EACCES, ecErr_DevAccessDenied},
                    {ECONNREFUSED, ecErr_DevOpenFailed}, {EPROTO, ecErr_DevOpenFailed}};
    int err = 0, count = 0;
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.systemError);
        driver.openErrno = failure.systemError;
        // A manager that is already open returns at once, so each round has to close it for the
        // new system error to take effect.
        Mgr().CloseDevices();
        EXPECT_TRUE(Mgr().OpenDevices(&err, &count));
        EXPECT_EQ(count, 1);
        // The open succeeds with the one remaining board and still hands back the code of the
        // board it skipped, so a true result does not mean err is 0.
        EXPECT_EQ(err, failure.err);
    }
    // The skipped board leaves no gap: the second enumerated board moves into slot 0.
    EXPECT_EQ(Mgr().GetBoardSlot(0)->EnumIdx, 1);

    Mgr().CloseDevices();
    driver.failOpen = {0, 1};
    // Even with every board failing, the result is true as long as devices were found. Callers
    // have to look at count to learn whether a board is open.
    EXPECT_TRUE(Mgr().OpenDevices(&err, &count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(Mgr().IsValidNet(0, nullptr));
}

TEST_F(BoardManagerTest, AFifthBoardIsNeitherOpenedNorStored) {
    FakeDriver& driver = Install({{0, kTwoPort}, {1, kTwoPort}, {2, kTwoPort}, {3, kTwoPort}, {4, kOnePort}});
    int err = 0, count = 0;
    EXPECT_TRUE(Mgr().OpenDevices(&err, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Mgr().GetNetCount(), 8);
    // The fifth open is not even tried; the four stored boards give the 8 networks.
    EXPECT_EQ(driver.Opens(), 4);
    EXPECT_EQ(driver.OpenHandles(), 4);
}

TEST_F(BoardManagerTest, OpeningTwiceReturnsAtOnceAndClosingEndsEverything) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    int err = 0, count = 0;
    EXPECT_TRUE(Mgr().OpenDevices(&err, &count));
    EXPECT_EQ(count, 1);
    // The second open reaches no driver at all: the recorded requests are still empty, yet count
    // reports the board that is open.
    EXPECT_TRUE(driver.Seen().empty());

    EXPECT_TRUE(Mgr().CloseDevices());
    EXPECT_EQ(driver.OpenHandles(), 0);
    for (WdmReqCode code : {WdmReqCode::GetNetCtxtAddr, WdmReqCode::GetInPDOAddr, WdmReqCode::GetOutPDOAddr}) {
        const auto seen = driver.Seen(code);
        // Each of the two ports gives back each of its three views once, with flag 0.
        ASSERT_EQ(seen.size(), 2u);
        for (const SeenRequest& request : seen) EXPECT_EQ(request.block.Value(2), 0u);
    }
    EXPECT_FALSE(Mgr().IsLoaded());
    EXPECT_FALSE(Mgr().IsValidNet(0, &err));
    EXPECT_EQ(Mgr().GetNetCtxt(0, &err), nullptr);
    // After closing, the entry itself is gone for lookups, which is a different error from an open
    // network that lacks a view.
    EXPECT_EQ(err, ecErr_NoNetEntry);
    EXPECT_EQ(Mgr().GetInPdoPtr(0, 0, &err), nullptr);
    EXPECT_FALSE(Mgr().IsValidBoard(0));
}

TEST_F(BoardManagerTest, NumberingModeChangesLookupsButNotTheMap) {
    Open({{3, kOnePort}, {1, kOnePort}}, false);
    Mgr().SetBoardNumAddressing(true);  // a later board-number load while open
    EXPECT_TRUE(Mgr().IsValidNet(0, nullptr));
    EXPECT_TRUE(Mgr().IsValidNet(1, nullptr));
    // The map was made at the open with 0 and 1. Switching the mode does not rebuild it, so board
    // number 3 stays unknown.
    EXPECT_FALSE(Mgr().IsValidNet(3, nullptr));

    Mgr().CloseDevices();
    Mgr().SetBoardNumAddressing(true);
    int err = 0, count = 0;
    ASSERT_TRUE(Mgr().OpenDevices(&err, &count));
    Mgr().SetBoardNumAddressing(false);  // an index load while open
    EXPECT_TRUE(Mgr().IsValidNet(0, nullptr));
    // Opened by board number the networks were 1 and 3. Index lookups count positions instead, so
    // 0 is the first board and 3 lies beyond the two networks.
    EXPECT_EQ(Mgr().GetBoardIdx(0), 0);
    EXPECT_FALSE(Mgr().IsValidNet(3, nullptr));
}

TEST_F(BoardManagerTest, UnconfiguredNetworksAboveInitGoBackToInit) {
    struct Case {
        std::uint8_t alState;
        bool hostTables;
        bool cycling;
        bool sent;
    };
    // All three conditions must hold for the command: a state above INIT (1), host tables not
    // built, and a network that is cycling. The last three cases each break one of them.
    for (const Case c : {Case{2, false, true, true}, Case{8, false, true, true}, Case{1, false, true, false},
                         Case{2, true, true, false}, Case{2, false, false, false}}) {
        FakeDriver& driver = Install({{0, kOnePort}});
        driver.Net(0, 0).alState = c.alState;
        driver.SetCycling(c.cycling);
        if (c.hostTables) driver.Net(0, 0).ctxt->NetFlags |= vexo::NetFlags::HostTablesBuilt;
        int err = 0, count = 0;
        ASSERT_TRUE(Mgr().OpenDevices(&err, &count));
        const auto commands = driver.Seen(WdmReqCode::CommandToDsp);
        // Stops the test on a wrong count, since the first command is read below.
        ASSERT_EQ(commands.size(), c.sent ? 1u : 0u) << int(c.alState) << c.hostTables << c.cycling;
        if (!c.sent) continue;
        EXPECT_EQ(commands[0].header.Code, 20);
        EXPECT_EQ(commands[0].header.Target(), 0xFFFF);
        EXPECT_EQ(commands[0].header.Param, 10000);
        EXPECT_EQ(commands[0].header.DataLen, 1);
        // The payload is the requested AL state, 1 for INIT.
        EXPECT_EQ(commands[0].payload[0], std::byte{1});
    }
}

TEST_F(BoardManagerTest, ViewGettersReportWhichViewIsMissing) {
    struct Case {
        WdmReqCode refused;
        int ctxtErr, inErr, outErr;
    };
    for (const Case c : {Case{WdmReqCode::GetNetCtxtAddr, ecErr_NoNetCtxt, 0, 0},
                         Case{WdmReqCode::GetInPDOAddr, 0, ecErr_NoInPdoImage, 0},
                         Case{WdmReqCode::GetOutPDOAddr, 0, 0, ecErr_NoOutPdoImage}}) {
        FakeDriver& driver = Install({{0, kOnePort}});
        // Refusing one view does not fail the open. The network stays valid, and the getter of
        // that view alone returns null with its own code, while the other two clear err.
        driver.ForceResult(c.refused, -1);
        int err = 0, count = 0;
        ASSERT_TRUE(Mgr().OpenDevices(&err, &count));
        int ctxtErr = 1, inErr = 1, outErr = 1;
        EXPECT_EQ(Mgr().GetNetCtxt(0, &ctxtErr) == nullptr, c.ctxtErr != 0);
        EXPECT_EQ(Mgr().GetInPdoImage(0, &inErr) == nullptr, c.inErr != 0);
        EXPECT_EQ(Mgr().GetOutPdoPtr(0, 5, &outErr) == nullptr, c.outErr != 0);
        EXPECT_EQ(ctxtErr, c.ctxtErr);
        EXPECT_EQ(inErr, c.inErr);
        EXPECT_EQ(outErr, c.outErr);
    }
    int err = 0;
    EXPECT_EQ(Mgr().GetOutPdoImage(7, &err), nullptr);
    // A number without a network has its own code, so it cannot be mistaken for a view that failed
    // to map.
    EXPECT_EQ(err, ecErr_NoNetEntry);
}

TEST_F(BoardManagerTest, MotionHeaderIsTheLastStatusSectionInsideTheImage) {
    FakeDriver& driver = Open({{0, kOnePort}});
    WdmNetCtxt& ctxt = *driver.Net(0, 0).ctxt;
    struct Case {
        std::vector<std::pair<std::uint8_t, std::uint16_t>> sects;  // type, station address
        std::uint8_t numSects;
        int offset;
    };
    // The offset is the station address less 10000 and must lie in 0 to 2047: 12047 gives 2047,
    // while 9999 and 12048 fall outside and give 0. Of several sections of type 4 the last counted
    // one wins, so 10300 beats 10100.
    const Case cases[] = {
        {{{4, 10100}}, 1, 100},
        {{{4, 10100}, {1, 10200}, {4, 10300}}, 3, 300},
        {{{4, 10100}, {4, 10300}}, 1, 100},  // only the counted sections
        {{{4, 9999}}, 1, 0},
        {{{4, 12048}}, 1, 0},
        {{{4, 12047}}, 1, 2047},
        {{{1, 10100}}, 1, 0},
        {{{4, 10100}}, 200, 100},  // a count beyond the table is cut to it
    };
    for (const Case& c : cases) {
        // Sections of an earlier case must not linger: the last case has the whole table walked,
        // and an old 10300 behind its own entry would win.
        ctxt.InPDOSect[0] = ctxt.InPDOSect[1] = ctxt.InPDOSect[2] = {};
        for (std::size_t i = 0; i < c.sects.size(); ++i) {
            ctxt.InPDOSect[i].Type = c.sects[i].first;
            ctxt.InPDOSect[i].StaAddr = c.sects[i].second;
        }
        ctxt.NumISects = c.numSects;
        int err = 1;
        EXPECT_EQ(Mgr().GetInPdoHeaderOfs(0, &err), c.offset);
        // With no usable section the offset is 0 and the pointer is the start of the image, not
        // null.
        EXPECT_EQ(reinterpret_cast<std::uint8_t*>(Mgr().GetInPdoHeader(0, &err)),
                  driver.Net(0, 0).in->Bytes + c.offset);
    }
    int err = 0;
    // Offset 0 is also the answer for a bad network, so err or the null header pointer has to tell
    // the two apart.
    EXPECT_EQ(Mgr().GetInPdoHeaderOfs(5, &err), 0);
    EXPECT_EQ(err, ecErr_BadNet);
    EXPECT_EQ(Mgr().GetInPdoHeader(5, &err), nullptr);
}

TEST_F(BoardManagerTest, AxisStatusAddressNeedsAConfiguredAxisInsideTheImage) {
    FakeDriver& driver = Open({{0, kOnePort}});
    WdmNetCtxt& ctxt = *driver.Net(0, 0).ctxt;
    ctxt.AxisTbl[2].Flags = vexo::AxisFlags::kConfigured;
    struct Case {
        int net;
        std::uint16_t axis;
        std::uint16_t offset;
        bool found;
        int err;
    };
    // The status takes four bytes: at 2044 it ends exactly with the 2048-byte image, at 2045 it
    // would run past it. An offset out of range or an unconfigured axis gives null without an
    // error, whereas a bad axis or network number sets one.
    for (const Case c : {Case{0, 2, 100, true, 0}, Case{0, 2, 2044, true, 0}, Case{0, 2, 2045, false, 0},
                         Case{0, 3, 100, false, 0}, Case{0, 64, 100, false, ecErr_BadAxis},
                         Case{1, 2, 100, false, ecErr_BadNet}}) {
        ctxt.AxisTbl[2].StsOfs = c.offset;
        int err = 1;
        auto* status = Mgr().GetAxisStsPtr(c.net, c.axis, &err);
        EXPECT_EQ(status != nullptr, c.found) << c.axis << " " << c.offset;
        EXPECT_EQ(err, c.err);
        if (status != nullptr) {
            EXPECT_EQ(reinterpret_cast<std::uint8_t*>(status), driver.Net(0, 0).in->Bytes + c.offset);
        }
        // The host slot depends on the axis being configured and not on the status offset, so axis
        // 2 has one even at offset 2045.
        EXPECT_EQ(Mgr().GetAxisHostSlot(c.net, c.axis, nullptr) != nullptr, c.axis == 2 && c.net == 0);
    }
}

TEST_F(BoardManagerTest, ClosingEndsOnlyTheChannelsThisProcessOwns) {
    FakeDriver& driver = Open({{0, kOnePort}});
    WdmNetCtxt& ctxt = *driver.Net(0, 0).ctxt;
    ctxt.LmCtl[2] = {vexo::QueCtlFlags::kActive, 50000, 0, 0, win::GetCurrentProcessId(), {}};
    // Same state as the channel above but a different owner, so it must survive the close.
    ctxt.PtmCtl[1] = {vexo::QueCtlFlags::kActive, 100000, 0, 0, win::GetCurrentProcessId() + 1, {}};
    // Axis 4 is tied to channel 2, the one that closing ends; axis 5 is configured with no channel
    // tied to it.
    ctxt.AxisTbl[4].Flags = vexo::AxisFlags::LmIdx.with(vexo::AxisFlags::kConfigured, 2);
    ctxt.AxisTbl[5].Flags = vexo::AxisFlags::LmIdx.with(0, vexo::AxisFlags::kLmIdxNone);
    TWdmNetEntry& entry = *Mgr().GetNetEntry(0);
    // Objects kept on the host side are released as well, whether or not their slot belongs to an
    // active channel: notification 3 has none.
    entry.LmSlots[2].CmdList.push_back({0, 161, {}});
    entry.AxisSlots[3].CmpOneNoti = std::make_unique<CCmpOneNoti>();

    Mgr().CloseDevices();
    EXPECT_TRUE(entry.LmSlots[2].CmdList.empty());
    EXPECT_EQ(entry.AxisSlots[3].CmpOneNoti, nullptr);
    const auto commands = driver.Seen(WdmReqCode::CommandToDsp);
    // One command for the one owned channel; the foreign channel and the idle ones cause none.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].header.Code, 621);
    std::int32_t index = -1;
    // The channel index travels as raw payload bytes, so it is copied out rather than read through
    // a cast.
    std::memcpy(&index, commands[0].payload.data(), sizeof index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ctxt.LmCtl[2].Flags, 0u);
    EXPECT_EQ(ctxt.LmCtl[2].OwnerPid, 0u);
    // The axis loses its tie to the ended channel, read back as -1, but keeps its configured bit.
    EXPECT_EQ(vexo::AxisFlags::SignedLmIdx(ctxt.AxisTbl[4].Flags), -1);
    EXPECT_EQ(ctxt.AxisTbl[4].Flags & vexo::AxisFlags::kConfigured, vexo::AxisFlags::kConfigured);
    EXPECT_EQ(ctxt.PtmCtl[1].Flags, vexo::QueCtlFlags::kActive);  // another process's channel
}

}  // namespace
}  // namespace channel_test
