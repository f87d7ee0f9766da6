// Network state, versions, raw datagrams and the ecGn_ exports against the
// real driver on simulated boards, served by an embedded host over the
// device sockets.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "hw/BoardLayout.h"
#include "EmbeddedHost.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

namespace netstate_host_test {
namespace {

using namespace std::chrono_literals;

// Exercises the exported calls from end to end on simulated boards that an embedded host serves
// within the test process. Start brings up the host, opens the boards through the process's
// manager and returns once the networks cycle, so the tests can issue commands at once. The tests
// then compare what the exports return with what the simulator holds or has recorded. State that
// changes in the background is polled with a time limit. TearDown closes the devices before the
// host goes away.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = 10s) {
    // The steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested ahead of the deadline, so it is evaluated at least once even with a
    // timeout of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The board-ID switch reports the board number with its bits reversed.
std::uint8_t IdSwitchFor(int boardNum) {
    // Only the low four bits take part, so board numbers run from 0 to 15. Board 5 (0101) gives 10
    // (1010), and board 1 gives 8.
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 4; ++bit)
        if (boardNum & (1 << bit)) reversed |= static_cast<std::uint8_t>(1 << (3 - bit));
    return reversed;
}

class NetStateHostTest : public ::testing::Test {
 protected:
    // Serves the boards, opens them in this process and waits until every
    // network cycles.
    void Start(const std::vector<sim::BoardDescription>& boards, bool boardNumbers) {
        // The boards must be served before the manager tries to open them.
        host_ = std::make_unique<fixtures::EmbeddedHost>(boards, fixtures::Cycling::FreeRunning);
        CWdmMgr& mgr = vexo::WdmMgr();
        ASSERT_TRUE(mgr.SetDeviceAccess(vexo::PlatformDeviceAccess()));
        // Set ahead of opening. It decides how networks are numbered: with board numbers, the
        // networks of board 5 are 5 and 6; otherwise counting starts at 0.
        mgr.SetBoardNumAddressing(boardNumbers);
        int err = 0, count = 0;
        ASSERT_TRUE(mgr.OpenDevices(&err, &count));
        for (const vexo::NetMapPair& pair : mgr.NetMap()) {
            ASSERT_TRUE(WaitFor([&] {
                // The context is fetched anew on each poll, and a null one simply counts as not
                // cycling yet.
                const WdmNetCtxt* ctxt = mgr.GetNetCtxt(pair.net, nullptr);
                return ctxt != nullptr && vexo::TestBits(ctxt->NetFlags, vexo::NetFlags::Cycling);
            })) << "network " << pair.net << " never cycled";
        }
    }
    void TearDown() override {
        // The manager lets go of the boards while the host still serves them; only then is the
        // host destroyed.
        vexo::WdmMgr().CloseDevices();
        host_.reset();
    }
    // Units count in the order the boards were served, which can differ from the library's device
    // index.
    sim::SimulatedBoard& Board(std::size_t unit = 0) { return host_->Board(unit); }

    std::unique_ptr<fixtures::EmbeddedHost> host_;
};

sim::BoardDescription TwoPortBoard(int boardNum) {
    sim::BoardDescription board;
    board.idSwitch = IdSwitchFor(boardNum);
    board.networkCount = 2;
    return board;
}

TEST_F(NetStateHostTest, IdentityPlacementAndVersionsOfATwoPortBoard) {
    // Board numbering is on, so the first network is 5 and the second 6.
    Start({TwoPortBoard(5)}, true);
    int err = -1;
    EXPECT_EQ(ecGn_GetNumDevices(&err), 1);
    EXPECT_EQ(ecGn_GetNumNetworks(&err), 2);

    TEcDevInfo info{};
    ASSERT_EQ(ecGn_GetDevInfo(0, &info, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(info.ProdId, 0xA552);
    EXPECT_EQ(info.PhsyId, 5);
    EXPECT_EQ(info.NumNets, 2);
    EXPECT_EQ(info.NetIdx, 5);
    EXPECT_EQ(info.VerMJ, 38) << "the firmware's minor, as it lies at window byte 8";
    EXPECT_EQ(info.VerMN, 2);
    // Network 6 is the second port of the only board: device index 0, local index 1.
    EXPECT_EQ(ecNet_GetDevIdx(6, &err), 0);
    EXPECT_EQ(ecNet_GetLocNetIdx(6, &err), 1);

    TEcVerInfo sdk{}, wdm{}, fw{};
    EXPECT_EQ(ecNet_GetVerInfo(5, &sdk, &wdm, &fw, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(wdm.CurVer[0], 2);
    EXPECT_EQ(wdm.CurVer[1], 3);
    EXPECT_EQ(wdm.CurVer[2], 1);
    EXPECT_EQ(fw.CurVer[0], 2);
    EXPECT_EQ(fw.CurVer[1], 38);
    EXPECT_EQ(fw.CompVer1[2], 1) << "the library version the firmware needs, from its block";

    // A firmware too old for this library on the second network only.
    sim::FirmwareInfo old;
    // Only the minor number changes. 2.37 is below the 2.38 the library needs but above the
    // driver's 2.36.
    old.minor = 37;
    Board().Network(1).SetFirmwareInfo(old);
    EXPECT_EQ(ecNet_GetVerInfo(6, &sdk, &wdm, &fw, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(sdk.nCompResult2, -1);
    EXPECT_EQ(fw.nCompResult1, -2);
    EXPECT_EQ(fw.nCompResult2, 1) << "new enough for the driver (2.36)";
    // The first network still fits, so the firmware's version is kept for each network and not for
    // the whole board.
    EXPECT_EQ(ecNet_GetVerInfo(5, nullptr, nullptr, nullptr, &err), 1);

    sim::FirmwareInfo ancient;
    // Firmware 1.8 is too old for library and driver alike, and it is also too old to state needs
    // of its own, so both of its results are -2.
    ancient.major = 1;
    ancient.minor = 8;
    Board().Network(1).SetFirmwareInfo(ancient);
    EXPECT_EQ(ecNet_GetVerInfo(6, &sdk, &wdm, &fw, &err), 0);
    EXPECT_EQ(fw.nCompResult1, -2);
    EXPECT_EQ(fw.nCompResult2, -2);
    EXPECT_EQ(wdm.nCompResult2, -1);
}

TEST_F(NetStateHostTest, BoardMemoryByDeviceIndexWithinTheRegions) {
    // Devices are ordered by board number, not by the order served: device 0 is Board(1) and
    // device 1 is Board(0).
    Start({TwoPortBoard(3), TwoPortBoard(1)}, false);
    const int plain = sim::layout::kPlainWindow;
    const auto end = static_cast<int>(Board(0).Hardware().WindowSize(plain));
    // Makes sure that the offsets used below, which reach up to 0x2C8, lie inside the window.
    ASSERT_GT(end, 0x400);
    int err = -1;

    // Device 0 is the board numbered 1, the second one served.
    const std::uint32_t dwords[3] = {0x11111111, 0x22222222, 0x33333333};
    // The three values go to 0x100, 0x104 and 0x108. The second is looked up on both boards to
    // show that only the addressed one has changed.
    EXPECT_EQ(ecGn_OutpsD(0, plain, 0x100, 3, dwords, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Board(1).Hardware().Read32(plain, 0x104), 0x22222222u);
    EXPECT_EQ(Board(0).Hardware().Read32(plain, 0x104), 0u);
    // A 16-bit read returns the low half of the third value.
    EXPECT_EQ(ecGn_InpW(0, plain, 0x108, &err), 0x3333);
    EXPECT_EQ(ecGn_OutpB(1, plain, 0x20, 0x7E, &err), 1);
    EXPECT_EQ(Board(0).Hardware().Read8(plain, 0x20), 0x7E);

    // The target starts as 0xFF, so the zero at index 128 shows that the rest of the buffer is
    // cleared and not left as it was. The call still returns 1.
    std::vector<std::uint8_t> ones(200, 1), back(200, 0xFF);
    EXPECT_EQ(ecGn_OutpsB(0, plain, 0x200, 200, ones.data(), &err), 1);
    EXPECT_EQ(ecGn_InpsB(0, plain, 0x200, 200, back.data(), &err), 1);
    EXPECT_EQ(back[127], 1);
    EXPECT_EQ(back[128], 0) << "one read moves 128 bytes";

    // The driver refuses what passes a region's end; the library what names none.
    EXPECT_EQ(ecGn_InpD(0, plain, end - 2, &err), 0u);
    EXPECT_EQ(err, ecErr_OutOfRange);
    // Three words are six bytes, so starting four before the end also passes it by two.
    EXPECT_EQ(ecGn_OutpsW(0, plain, end - 4, 3, reinterpret_cast<const std::uint16_t*>(dwords), &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecGn_InpB(0, 4, 0, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    // Two boards are open, so device indexes end at 1.
    EXPECT_EQ(ecGn_InpB(2, plain, 0, &err), 0);
    EXPECT_EQ(err, ecErr_BadDevIndex);

    EXPECT_EQ(ecGn_GetDebugData(0, &err), 0u) << "no command waits for an answer";
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecGn_DbgTempCmd(1, 1, 2, 3, &err), 1);
}

TEST_F(NetStateHostTest, ReadInPdoReadsThePortsInputAreaOnTheBoard) {
    Start({TwoPortBoard(0)}, false);
    constexpr std::uint32_t kOffset = 0x7000;  // beyond what the cycle rewrites
    for (std::uint32_t i = 0; i < 32; ++i) {
        Board().Hardware().Write8(sim::layout::kProcessDataWindow, kOffset + i, static_cast<std::uint8_t>(i));
        // The second port's area follows the first one's in the same window. Its bytes start at
        // 0x80, so a read from the wrong port would show at once.
        Board().Hardware().Write8(sim::layout::kProcessDataWindow, sim::layout::kProcessDataAreaSize + kOffset + i,
                                  static_cast<std::uint8_t>(0x80 + i));
    }
    std::uint8_t buffer[32] = {};
    int err = -1;
    EXPECT_EQ(ecGn_ReadInPDO(1, kOffset, 32, buffer, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(buffer[0], 0x80);
    EXPECT_EQ(buffer[31], 0x80 + 31);
    // The offset counts within the port's own area, so four bytes further on the first value is 4.
    EXPECT_EQ(ecGn_ReadInPDO(0, kOffset + 4, 4, buffer, &err), 1);
    EXPECT_EQ(buffer[0], 4);

    // 0x7FF0 + 0x20 is 0x8010, past the end of the area. For port 0 the bytes behind it belong to
    // port 1, so the read is refused as a whole.
    EXPECT_EQ(ecGn_ReadInPDO(0, 0x7FF0, 0x20, buffer, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange) << "the driver keeps a read inside the port's area";
    EXPECT_EQ(ecGn_ReadInPDO(2, 0, 4, buffer, &err), 0);
    EXPECT_EQ(err, ecErr_BadNet);
}

TEST_F(NetStateHostTest, AlStateRequestsAndScanOnTheDefaultBoard) {
    Start({sim::DefaultBoardDescription()}, false);
    int err = -1;
    // Taken from the simulator, so the test does not depend on how many slaves the default board
    // has.
    const int slaves = static_cast<int>(Board().Network(0).SlaveCount());
    ASSERT_GT(slaves, 0);
    EXPECT_EQ(ecNet_ScanSlaves(0, &err), slaves);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecNet_ScanSlaves(1, &err), 0) << "port 1 has no slaves";
    EXPECT_EQ(err, 0);
    Board().Network(0).SetSlavePresent(0, false);
    EXPECT_EQ(ecNet_ScanSlaves(0, &err), slaves - 1);
    // Puts the slave back, so that the state requests below run on the full network.
    Board().Network(0).SetSlavePresent(0, true);

    EXPECT_EQ(ecNet_GetAlState(0, &err), 1);
    const int first = ecNet_SetAlState(0, 2, &err);
    EXPECT_GT(first, 0);
    EXPECT_EQ(err, 0);
    // The call returns a command index and does not wait for the new state, so the state is
    // polled.
    EXPECT_TRUE(WaitFor([] { return ecNet_GetAlState(0, nullptr) == 2; }));
    // The index rises by exactly one, which also shows that the state polls in between used none.
    EXPECT_EQ(ecNet_SetAlState(0, 8, &err), first + 1) << "the next command index";
    EXPECT_TRUE(WaitFor([] { return ecNet_GetAlState(0, nullptr) == 8; }));

    // The fast form only posts the command; the state follows.
    EXPECT_GT(ecNet_SetAlState_FF(0, 1, &err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(WaitFor([] { return ecNet_GetAlState(0, nullptr) == 1; }));
    EXPECT_EQ(ecNet_IsBootCompt(0, &err), 0) << "cycling, but no host tables";
    EXPECT_EQ(err, 0);
}

TEST_F(NetStateHostTest, RawDatagramsCarryTheCallersDataAndBringTheReplyBack) {
    Start({TwoPortBoard(0)}, false);
    constexpr std::uint16_t kLen = 6;
    // The board's reply: the head as sent, then the data the datagram brought back.
    std::vector<std::uint8_t> reply(12 + kLen, 0);
    // The data start behind the 12-byte head, the place from which the library copies them to the
    // caller.
    for (std::uint16_t i = 0; i < kLen; ++i) reply[12 + i] = static_cast<std::uint8_t>(0xB0 + i);
    // Set once and used for all kinds in the loop; clearing the record there does not remove the
    // scripted reply.
    Board().Script().ScriptReply(24, sim::CommandReply::AtOnce(sim::Answer::Completed(0, reply)));

    struct Case {
        std::uint16_t cmd;
        bool carriesData;
    };
    for (const Case& c : {Case{4, false}, Case{5, true}, Case{6, true}, Case{12, true}, Case{7, false}}) {
        SCOPED_TRACE(c.cmd);
        // Leaves just the command of this round in the record, as the count of one below expects.
        Board().Script().ClearRecord();
        std::uint8_t data[kLen] = {1, 2, 3, 4, 5, 6};
        int err = -1;
        EXPECT_GT(ecNet_SendRcvEcatCmd(1, c.cmd, 0x1001, 0x0130, kLen, data, 3000, &err), 0);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(data[0], 0xB0);
        EXPECT_EQ(data[kLen - 1], 0xB0 + kLen - 1);

        const auto commands = Board().Script().Commands();
        ASSERT_EQ(commands.size(), 1u);
        const sim::RecordedCommand& command = commands[0];
        EXPECT_EQ(command.network, 1);
        EXPECT_EQ(command.code, 24);
        EXPECT_EQ(command.target, 0xFFFF);
        EXPECT_EQ(command.dataLength, 12 + kLen);
        // The recorded payload may be longer than the stated data length, so only a minimum is
        // required.
        ASSERT_GE(command.payload.size(), 12u + kLen);
        // Four words cover the first 8 of the head's 12 bytes; the last four are not compared
        // here.
        std::uint16_t head[4];
        std::memcpy(head, command.payload.data(), sizeof head);
        EXPECT_EQ(head[0], c.cmd);
        EXPECT_EQ(head[1], 0x1001);
        EXPECT_EQ(head[2], 0x0130);
        EXPECT_EQ(head[3], kLen);
        for (std::uint16_t i = 0; i < kLen; ++i)
            EXPECT_EQ(command.payload[12 + i], c.carriesData ? i + 1 : 0) << i;
    }

    // A datagram the board refuses leaves data to be written alone.
    Board().Script().ScriptReply(24, sim::CommandReply::AtOnce(sim::Answer::Failed(-21001)));
    std::uint8_t data[kLen] = {9, 9, 9, 9, 9, 9};
    int err = 0;
    // Kind 5 carries data to be written, so the nines must survive the failure.
    EXPECT_EQ(ecNet_SendRcvEcatCmd(1, 5, 0x1001, 0x0010, kLen, data, 1000, &err), 0);
    EXPECT_EQ(err, -21001);
    EXPECT_EQ(data[0], 9);
}

TEST_F(NetStateHostTest, DspDebugDataThroughTheMailbox) {
    Start({TwoPortBoard(0)}, false);
    // The board handles 3 values of 64 bits.
    std::vector<std::uint8_t> answer(492, 0);
    // The count of values handled lies at the start of the answer, and the values themselves begin
    // at byte 8.
    answer[0] = 3;
    const double values[3] = {0.5, -1.0, 42.0};
    std::memcpy(&answer[8], values, sizeof values);
    Board().Script().ScriptReply(59, sim::CommandReply::AtOnce(sim::Answer::Completed(0, answer)));

    double buffer[8] = {};
    int err = -1;
    // Eight values are asked for but the board reports three, and the return value follows the
    // board.
    EXPECT_EQ(ecGn_ReadDspDbgData_F(0, 2, 7, 8, buffer, &err), 3);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(buffer[2], 42.0);
    EXPECT_EQ(buffer[3], 0.0);

    // A code the board does not serve.
    std::int32_t ints[2] = {1, 2};
    // No reply is scripted for this command, so the board itself turns it down.
    EXPECT_EQ(ecGn_WriteDspDbgData_I(0, 0, 0, 2, ints, &err), 0);
    EXPECT_EQ(err, ecErr_BoardNotServed);
    const auto commands = Board().Script().Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().code, 58);
    // The refused command did reach the board. The low byte of the first integer at offset 8 shows
    // where the data to be written begin.
    EXPECT_EQ(commands.back().payload[8], 1);
}

}  // namespace
}  // namespace netstate_host_test
