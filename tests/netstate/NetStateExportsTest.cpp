// The ecNet_ exports of a whole network on the scripted driver: the network
// checks, placement, boot state, fast-function type, AL-state requests and
// reads, slave counts and the firmware restart.

#include <functional>
#include <string>

#include "ExportPrecheck.h"
#include "NetStateFixture.h"
#include "VexoEcatSdk.h"

namespace netstate_test {
namespace {

// Follows each ecNet_ export from its network check through the request it sends to the result and
// error it makes of the answer. Tests open fake boards, set up the flags of a network through
// NetFlagsOf with board and port, and read the sent board commands back with Commands. The flags
// tie the exports together: most refuse a network without Cycling, ecNet_IsBootCompt reports on
// the flags, and ecNet_FwReset clears two of them, after which the others refuse.
class NetStateExportsTest : public NetStateTest {};

// Every export that checks the network first, as one call on network `net`
// returning its result as an int.
struct CheckedExport {
    const char* name;
    // The other arguments are fixed, so in the refusal cases only the network number and its flags
    // matter.
    std::function<int(int net, int* err)> call;
};

// Exports that answer without the network cycling, such as ecNet_IsBootCompt and ecNet_GetDevIdx,
// do not belong in this table, because the test below demands ecErr_NetNotCycling from each entry.
const std::vector<CheckedExport>& CheckedExports() {
    static const std::vector<CheckedExport> exports{
        {"GetVerInfo", [](int n, int* e) { return int{ecNet_GetVerInfo(n, nullptr, nullptr, nullptr, e)}; }},
        {"SetFastFuncType", [](int n, int* e) { return int{ecNet_SetFastFuncType(n, 1, e)}; }},
        {"GetFastFuncType", [](int n, int* e) { return int{ecNet_GetFastFuncType(n, e)}; }},
        {"SendRcvEcatCmd", [](int n, int* e) { return ecNet_SendRcvEcatCmd(n, 1, 0, 0x130, 2, nullptr, 1000, e); }},
        {"SetAlState", [](int n, int* e) { return ecNet_SetAlState(n, 2, e); }},
        {"SetAlState_FF", [](int n, int* e) { return ecNet_SetAlState_FF(n, 2, e); }},
        {"GetAlState", [](int n, int* e) { return int{ecNet_GetAlState(n, e)}; }},
        {"ScanSlaves", [](int n, int* e) { return ecNet_ScanSlaves(n, e); }},
        {"GetCfgSlaveCount", [](int n, int* e) { return ecNet_GetCfgSlaveCount(n, e); }},
        {"SetCfgSlaveCount", [](int n, int* e) { return int{ecNet_SetCfgSlaveCount(n, 3, e)}; }},
        {"FwReset", [](int n, int* e) { return int{ecNet_FwReset(n, e)}; }},
    };
    return exports;
}

TEST_F(NetStateExportsTest, BadOrSilentNetworkIsRefusedBeforeAnythingIsSent) {
    for (const CheckedExport& e : CheckedExports()) {
        SCOPED_TRACE(e.name);
        // Opened anew in each round: the round before cleared Cycling on port 1 and may have sent
        // requests, and both would spoil the checks.
        FakeDriver& fake = Open({{0, 0xA552}});
        int err = 0;
        // The board's two ports are networks 0 and 1, so 2 is the first number past the end.
        for (int badNet : {-1, 2, 8, 1000}) {
            EXPECT_EQ(e.call(badNet, &err), 0);
            EXPECT_EQ(err, ecErr_BadNet);
        }
        vexo::ClearBits(NetFlagsOf(0, 1), vexo::NetFlags::Cycling);
        EXPECT_EQ(e.call(1, &err), 0);
        EXPECT_EQ(err, ecErr_NetNotCycling);
        EXPECT_TRUE(fake.Seen().empty());
        EXPECT_EQ(e.call(1, nullptr), 0) << "a null error pointer is allowed";

        // While a host-table build runs, a silent network passes the check.
        vexo::g_bBuildingHostTables = true;
        // Only the kind of error matters here, so the result is ignored. The variable still holds
        // ecErr_NetNotCycling from the earlier call, so the check below also needs this call to
        // overwrite it.
        e.call(1, &err);
        // Reset before the check, so that the global flag does not reach the next round, where a
        // silent network must be refused again.
        vexo::g_bBuildingHostTables = false;
        EXPECT_NE(err, ecErr_NetNotCycling);
    }
}

TEST_F(NetStateExportsTest, PlacementOfNetworksUnderBoardNumbers) {
    Open({{5, 0xA552}, {2, 0xA550}}, true);
    struct Case {
        int net, board, port, error;
    };
    // Board 2 has one port and is network 2; board 5 has two and is networks 5 and 6. The numbers
    // leave gaps: 3 would be a second port of board 2, and 7 a third of board 5. Failure is -1
    // because 0 is a valid board and port.
    const Case cases[] = {{2, 0, 0, 0}, {5, 1, 0, 0}, {6, 1, 1, 0}, {0, -1, -1, ecErr_BadNet},
                          {3, -1, -1, ecErr_BadNet}, {7, -1, -1, ecErr_BadNet}};
    for (const Case& c : cases) {
        int err = 1;
        EXPECT_EQ(ecNet_GetDevIdx(c.net, &err), c.board) << c.net;
        EXPECT_EQ(err, c.error);
        err = 1;
        EXPECT_EQ(ecNet_GetLocNetIdx(c.net, &err), c.port) << c.net;
        EXPECT_EQ(err, c.error);
    }
    // Neither looks at cycling.
    vexo::ClearBits(NetFlagsOf(1, 1), vexo::NetFlags::Cycling);
    // Network 6 is port 1 of the second board by number, whose Cycling flag was just cleared. The
    // null error pointer is accepted too.
    EXPECT_EQ(ecNet_GetLocNetIdx(6, nullptr), 1);
}

TEST_F(NetStateExportsTest, BootCompleteNeedsCyclingAndHostTables) {
    Open({{0, 0xA552}});
    struct Case {
        std::uint32_t flags;
        int expected;
    };
    // Both flags are needed, either one alone gives 0, and the case with all bits set shows that
    // the others do not matter.
    const Case cases[] = {{0, 0}, {vexo::NetFlags::Cycling, 0}, {vexo::NetFlags::HostTablesBuilt, 0},
                          {vexo::NetFlags::Cycling | vexo::NetFlags::HostTablesBuilt, 1}, {0xFFFFFFFF, 1}};
    for (const Case& c : cases) {
        vexo::StoreShared(NetFlagsOf(0, 1), c.flags);
        int err = 1;
        EXPECT_EQ(ecNet_IsBootCompt(1, &err), c.expected) << std::hex << c.flags;
        // A network that has not finished booting is a valid answer of 0, not an error. The bad
        // network below returns 0 as well, so only the error tells the two apart.
        EXPECT_EQ(err, 0);
    }
    int err = 0;
    EXPECT_EQ(ecNet_IsBootCompt(2, &err), 0);
    EXPECT_EQ(err, ecErr_BadNet);
}

TEST_F(NetStateExportsTest, FastFunctionTypeChoosesTheHeaderFlagOfFastCommands) {
    FakeDriver& fake = OpenOne();
    int err = -1;
    EXPECT_EQ(ecNet_GetFastFuncType(0, &err), 0) << "0 after opening";
    EXPECT_NE(ecNet_SetAlState_FF(0, 4, &err), 0);

    // 0xFD is 11111101 in binary; its low two bits give type 1.
    EXPECT_EQ(ecNet_SetFastFuncType(0, 0xFD, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecNet_GetFastFuncType(0, &err), 1) << "only the low two bits are kept";
    EXPECT_NE(ecNet_SetAlState_FF(0, 8, &err), 0);
    EXPECT_EQ(ecNet_SetFastFuncType(0, 0, &err), 1);
    EXPECT_NE(ecNet_SetAlState_FF(0, 2, &err), 0);

    const auto commands = Commands();
    // Three commands for three state requests: setting and reading the type sends no board
    // command.
    ASSERT_EQ(commands.size(), 3u);
    // Type 0 marks a fast command NoWait and type 1 marks it FastTyped. Going back to 0 restores
    // NoWait, so the type is looked up for each command.
    const std::uint16_t expectedFlags[] = {vexo::DspCmdFlag::NoWait, vexo::DspCmdFlag::FastTyped,
                                           vexo::DspCmdFlag::NoWait};
    const std::uint8_t expectedStates[] = {4, 8, 2};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].header.Code, 20);
        EXPECT_EQ(commands[i].header.Flags(), expectedFlags[i]);
        EXPECT_EQ(FieldAt<std::uint8_t>(commands[i].payload, 0), expectedStates[i]);
    }
    (void)fake;
}

TEST_F(NetStateExportsTest, SetAlStateSendsCommand20AndReturnsTheCommandIndex) {
    FakeDriver& fake = Open({{0, 0xA552}});
    int err = -1;
    EXPECT_EQ(ecNet_SetAlState(1, 8, &err), 1);
    EXPECT_EQ(err, 0);
    // The index counts up with each command, so success is any nonzero value and callers must not
    // compare it with 1.
    EXPECT_EQ(ecNet_SetAlState(1, 2, &err), 2) << "the index, not 1";

    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].block.Value(1), 1u) << "port";
    EXPECT_EQ(commands[0].header.Code, 20);
    EXPECT_EQ(commands[0].header.Target(), 0xFFFF);
    // No flag is set here, in contrast to the fast variant of the same command.
    EXPECT_EQ(commands[0].header.Flags(), 0);
    EXPECT_EQ(commands[0].header.Param, 12000);
    EXPECT_EQ(commands[0].header.DataLen, 1);
    EXPECT_EQ(FieldAt<std::uint8_t>(commands[0].payload, 0), 8);

    // What the board refuses comes back unchanged.
    fake.SetDspScript([](const DspCmdHdr&, std::span<std::byte>) { return ecErr_BoardNotServed; });
    EXPECT_EQ(ecNet_SetAlState(1, 4, &err), 0);
    EXPECT_EQ(err, ecErr_BoardNotServed);
}

TEST_F(NetStateExportsTest, OnlyAlStatesAreRequested) {
    FakeDriver& fake = OpenOne();
    // Accepted are 1, 2, 3, 4 and 8 as whole bytes. 5, 6 and 7 are combinations of their bits, and
    // 0x11 and 0x18 are valid states with bit 4 added; masking the low four bits would let those
    // two through.
    for (int state : {0, 5, 6, 7, 9, 0x11, 0x18, 0xFF}) {
        int err = 0;
        EXPECT_EQ(ecNet_SetAlState(0, static_cast<std::uint8_t>(state), &err), 0) << state;
        EXPECT_EQ(err, ecErr_OutOfRange);
        EXPECT_EQ(ecNet_SetAlState_FF(0, static_cast<std::uint8_t>(state), &err), 0) << state;
        EXPECT_EQ(err, ecErr_OutOfRange);
    }
    EXPECT_TRUE(fake.Seen().empty());
    for (int state : {1, 2, 3, 4, 8}) EXPECT_NE(ecNet_SetAlState(0, static_cast<std::uint8_t>(state), nullptr), 0);
}

TEST_F(NetStateExportsTest, GetAlStateReadsTheBoardsStateOfThePort) {
    FakeDriver& fake = Open({{0, 0xA552}});
    // Only port 1 of the fake is given a state, and the port number in the request is checked
    // below as well.
    fake.Net(0, 1).alState = 4;
    int err = -1;
    EXPECT_EQ(ecNet_GetAlState(1, &err), 4);
    EXPECT_EQ(err, 0);
    const auto requests = fake.Seen(WdmReqCode::GetAlState);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].block.Value(1), 1u);

    // A failed read is no state, and says why.
    fake.ForceResult(WdmReqCode::GetAlState, ecErr_DrvBadPort);
    // 0 is not among the AL states, so it cannot be mistaken for a real one.
    EXPECT_EQ(ecNet_GetAlState(1, &err), 0);
    EXPECT_EQ(err, ecErr_DrvBadPort);
}

TEST_F(NetStateExportsTest, SlaveCountsComeFromTheBoardsAnswer) {
    FakeDriver& fake = OpenOne();
    fake.SetDspScript([](const DspCmdHdr& header, std::span<std::byte> data) {
        // A different count for each code shows that each export sends its own command: 7 for code
        // 21, 5 for code 22.
        const std::uint32_t count = header.Code == 21 ? 7 : header.Code == 22 ? 5 : 0;
        if (data.size() >= sizeof count) std::memcpy(data.data(), &count, sizeof count);
        return 0;
    });
    int err = -1;
    EXPECT_EQ(ecNet_ScanSlaves(0, &err), 7);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecNet_GetCfgSlaveCount(0, &err), 5);
    EXPECT_EQ(err, 0);
    // 1000 is the largest count accepted, as the next test refuses 1001. Setting returns 1 for
    // success, not the count.
    EXPECT_EQ(ecNet_SetCfgSlaveCount(0, 1000, &err), 1);
    EXPECT_EQ(err, 0);

    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 3u);
    const std::uint16_t codes[] = {21, 22, 23};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(commands[i].header.Code, codes[i]);
        EXPECT_EQ(commands[i].header.Target(), 0xFFFF);
        EXPECT_EQ(commands[i].header.DataLen, 4);
        // The same for all three codes, so this is not the count of 1000 set above; that one
        // travels in the payload.
        EXPECT_EQ(commands[i].header.Param, 1000);
    }
    EXPECT_EQ(FieldAt<std::uint32_t>(commands[2].payload, 0), 1000u);

    // A failing command reads as no slaves, whatever its answer holds.
    fake.SetDspScript([](const DspCmdHdr&, std::span<std::byte> data) {
        // If the error were ignored, the answer would read as 0x33333333 slaves.
        std::memset(data.data(), 0x33, data.size());
        return ecErr_BoardNotServed;
    });
    EXPECT_EQ(ecNet_ScanSlaves(0, &err), 0);
    EXPECT_EQ(err, ecErr_BoardNotServed);
    EXPECT_EQ(ecNet_GetCfgSlaveCount(0, &err), 0);
    EXPECT_EQ(err, ecErr_BoardNotServed);
    EXPECT_EQ(ecNet_SetCfgSlaveCount(0, 2, &err), 0);
    EXPECT_EQ(err, ecErr_BoardNotServed);
}

TEST_F(NetStateExportsTest, SlaveCountBeyondTheSlaveTableIsRefused) {
    FakeDriver& fake = OpenOne();
    for (int count : {-1, 1001, 0x7FFFFFFF}) {
        int err = 0;
        EXPECT_EQ(ecNet_SetCfgSlaveCount(0, count, &err), 0) << count;
        EXPECT_EQ(err, ecErr_OutOfRange);
    }
    EXPECT_TRUE(fake.Seen().empty());
}

TEST_F(NetStateExportsTest, FwResetDropsCyclingAndHostTablesWhateverTheBoardAnswers) {
    // Run once with success and once with an error from the board, because the flags must drop in
    // both cases.
    for (const std::int32_t answer : {std::int32_t{0}, std::int32_t{ecErr_DrvNoAnswer}}) {
        SCOPED_TRACE(answer);
        FakeDriver& fake = Open({{0, 0xA552}});
        fake.SetDspScript([answer](const DspCmdHdr&, std::span<std::byte>) { return answer; });
        // Flags that have to survive the restart, among them a bit without a name here.
        constexpr std::uint32_t kOthers = vexo::NetFlags::RestartCheck | vexo::NetFlags::ErrCntPoll | 0x2;
        vexo::StoreShared(NetFlagsOf(0, 1), vexo::NetFlags::Cycling | vexo::NetFlags::HostTablesBuilt | kOthers);
        vexo::SetBits(NetFlagsOf(0, 0), vexo::NetFlags::HostTablesBuilt);
        const std::uint32_t otherBefore = vexo::LoadShared(NetFlagsOf(0, 0));
        // Makes sure that port 0 has both flags set; otherwise the later comparison could not show
        // that the restart left them alone.
        ASSERT_EQ(otherBefore & (vexo::NetFlags::Cycling | vexo::NetFlags::HostTablesBuilt),
                  vexo::NetFlags::Cycling | vexo::NetFlags::HostTablesBuilt);

        int err = 1;
        // The result is 1 even when the board reports an error, so a caller learns of the failure
        // only through the error code.
        EXPECT_EQ(ecNet_FwReset(1, &err), 1);
        EXPECT_EQ(err, answer);
        // Exact equality: Cycling and HostTablesBuilt are gone and no other bit has changed.
        EXPECT_EQ(vexo::LoadShared(NetFlagsOf(0, 1)), kOthers);
        EXPECT_EQ(vexo::LoadShared(NetFlagsOf(0, 0)), otherBefore) << "the other network of the board is untouched";

        const auto commands = Commands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].header.Code, 1100);
        EXPECT_EQ(commands[0].header.Target(), 0);
        EXPECT_EQ(commands[0].header.DataLen, 0);

        // From now on the network reports that it does not cycle.
        EXPECT_EQ(ecNet_GetAlState(1, &err), 0);
        EXPECT_EQ(err, ecErr_NetNotCycling);
        EXPECT_EQ(ecNet_IsBootCompt(1, &err), 0);
    }
}

}  // namespace
}  // namespace netstate_test
