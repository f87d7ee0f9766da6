// The board-command sender, normal and fast.

#include <cstring>

#include "ChannelFixture.h"
#include "DspCmdSender.h"
#include "NetFlags.h"

namespace channel_test {
namespace {

using namespace std::chrono_literals;
using vexo::_ecGn_SendDspCmd;
using vexo::_ecGn_SendDspCmd_FF;

// Each test here opens this one entry. Networks 0 and 1 then exist and 2 does not, which the
// refusal cases rely on.
constexpr std::uint16_t kTwoPort = 0xA552;

using SenderTest = ChannelTest;

// The script changes only the first byte, so payload[0] shows that the answer came back and
// payload[5] that the rest was echoed unharmed.
TEST_F(SenderTest, FramesTheCommandAndCopiesTheAnswerBack) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    driver.SetDspScript([](const DspCmdHdr&, std::span<std::byte> data) {
        data[0] = std::byte{0x42};  // the board answers in place
        return 0;
    });
    std::uint8_t payload[6] = {1, 2, 3, 4, 5, 6};
    // Starts at a value other than 0, so a sender that never writes the error fails the check
    // below.
    int err = 1;
    const std::int32_t index = _ecGn_SendDspCmd(1, 7, 161, sizeof payload, payload, &err, 1500);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(payload[0], 0x42);
    EXPECT_EQ(payload[5], 6);

    const SeenRequest sent = driver.Seen().back();
    EXPECT_EQ(sent.block.Value(1), 1u);  // port
    // The output spans four bytes more than the data: 4 + 6 = 10 here, and 4 alone for the
    // zero-length command in the next test.
    EXPECT_EQ(sent.outputSize, 4u + sizeof payload);
    EXPECT_EQ(sent.header.Flags(), 0);
    EXPECT_EQ(sent.header.Target(), 7);
    EXPECT_EQ(sent.header.Code, 161);
    EXPECT_EQ(sent.header.Param, 1500);
    EXPECT_EQ(sent.header.DataLen, sizeof payload);
    EXPECT_EQ(sent.header.Result, 0);
    EXPECT_EQ(sent.payload[0], std::byte{1});
    EXPECT_EQ(sent.payload[6], std::byte{0});  // zeroed slack behind the data

    // Successive commands get successive driver indexes; after 65535 comes 1.
    driver.Net(0, 1).ctxt->DspCmdSeq = 65534;
    // A failed send returns 0, so the index passes over it: from 65534 the next is 65535, then 1.
    EXPECT_EQ(_ecGn_SendDspCmd(1, 0, 161, sizeof payload, payload, &err), 65535);
    EXPECT_EQ(_ecGn_SendDspCmd(1, 0, 161, sizeof payload, payload, &err), 1);
    const auto seen = driver.Seen(WdmReqCode::CommandToDsp);
    // Entry 0 is the first command above, 1 and 2 are the two just sent. Cut to 16 bits, the
    // difference stays 1 even if Seq wraps between them, as in 0 - 65535.
    EXPECT_EQ(static_cast<std::uint16_t>(seen[2].header.Seq - seen[1].header.Seq), 1);
}

TEST_F(SenderTest, ZeroLengthCommandSendsAnEmptyPayload) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    int err = 1;
    // A null payload is accepted only because the length is 0; with length 4 the same pointer
    // gives ecErr_OutOfRange in RefusalsSendNothing.
    EXPECT_EQ(_ecGn_SendDspCmd(0, 0xFFFF, 26, 0, nullptr, &err), 1);
    const SeenRequest sent = driver.Seen().back();
    EXPECT_EQ(sent.header.DataLen, 0);
    // Eight zero bytes still follow the header when there is no data.
    EXPECT_EQ(sent.payload, std::vector<std::byte>(8));
    EXPECT_EQ(sent.outputSize, 4u);
}

// A failed command returns index 0 and the board's error, yet the payload is copied back as on
// success, so callers must not expect their own bytes to survive.
TEST_F(SenderTest, ABoardErrorLeavesItsAnswerInThePayload) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    driver.SetDspScript([](const DspCmdHdr&, std::span<std::byte> data) {
        data[1] = std::byte{9};
        return ecErr_BoardNotServed;
    });
    std::uint8_t payload[4] = {};
    int err = 0;
    EXPECT_EQ(_ecGn_SendDspCmd(0, 0, 47, sizeof payload, payload, &err), 0);
    EXPECT_EQ(err, ecErr_BoardNotServed);
    EXPECT_EQ(payload[1], 9);
}

TEST_F(SenderTest, RefusalsSendNothing) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    // Makes network 0 fail the ready test for the first case. Network 1 keeps its flags, so its
    // cases get past that test to the payload and memory checks.
    driver.Net(0, 0).ctxt->NetFlags = 0;
    std::uint8_t payload[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        int net;
        bool fast;
        std::uint16_t length;
        void* payload;
        // How many allocations succeed before one fails. With 0 the command buffer fails; with 1
        // that one is granted and the request buffer fails; 99 is more than a send uses.
        int allowedAllocations;
        int err;
    };
    const Case cases[] = {
        {"not cycling", 0, false, 4, payload, 99, ecErr_BoardNotReady},
        {"no network", 2, false, 4, payload, 99, ecErr_NoNetEntry},
        {"no network, fast", -1, true, 4, payload, 99, ecErr_NoNetEntry},
        {"null payload", 1, false, 4, nullptr, 99, ecErr_OutOfRange},
        {"no command buffer", 1, false, 4, payload, 0, ecErr_NoMemory},
        {"no request buffer", 1, true, 4, payload, 1, ecErr_NoMemory},
    };
    for (const Case& c : cases) {
        FailingAllocator allocator(c.allowedAllocations);
        int err = 0;
        // Default arguments do not apply through a function pointer, so the call below passes the
        // last parameter, which direct calls may omit.
        const auto send = c.fast ? _ecGn_SendDspCmd_FF : _ecGn_SendDspCmd;
        EXPECT_EQ(send(c.net, 0, 161, c.length, c.payload, &err, 1000), 0) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
    }
    // Checked once after the loop: no case may have reached the driver, and the caller's payload
    // must be unchanged.
    EXPECT_TRUE(driver.Seen().empty());
    EXPECT_EQ(payload[0], 1);

    // A network whose context view is missing.
    Mgr().MapNetCtxt(1, 0, nullptr);
    driver.ClearSeen();
    int err = 0;
    EXPECT_EQ(_ecGn_SendDspCmd(1, 0, 161, 4, payload, &err), 0);
    EXPECT_EQ(err, ecErr_NoNetCtxt);
    EXPECT_TRUE(driver.Seen().empty());
}

// With cycling off the normal sender would refuse; the fast one sends all the same. Fast type 0
// gives header flag 0x10, types 1 and 3 give 0x20.
TEST_F(SenderTest, FastSenderSkipsTheReadyTestAndFlagsByFastFunctionType) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    driver.SetCycling(false);
    struct Case {
        std::uint32_t fastType;
        std::uint16_t flags;
    };
    for (const Case c : {Case{0, 0x10}, Case{1, 0x20}, Case{3, 0x20}}) {
        // Flags also holds the board and port bits, so only this one field may be rewritten.
        vexo::StoreField(Mgr().GetNetEntry(0)->Flags, vexo::NetEntryFlags::FastFuncType, c.fastType);
        std::uint8_t payload[12] = {3};
        int err = 1;
        // The index grows with each pass of the loop, so only its sign is checked.
        EXPECT_GT(_ecGn_SendDspCmd_FF(0, 0, 161, sizeof payload, payload, &err), 0);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(driver.Seen().back().header.Flags(), c.flags);
        EXPECT_EQ(payload[0], 3);  // echoed
    }
    // The board and port bits of the entry are left as opening set them.
    EXPECT_EQ(Mgr().GetPortIdx(0), 0);
    EXPECT_EQ(Mgr().GetPortIdx(1), 1);
}

TEST_F(SenderTest, DriverBusyResultsArriveAfterThePause) {
    FakeDriver& driver = Open({{0, kTwoPort}});
    driver.ForceResult(WdmReqCode::CommandToDsp, ecErr_DrvNoAnswer);
    std::uint8_t payload[2] = {5, 6};
    int err = 0;
    // Starts at -1 so that the 0 expected below can only come from the call.
    std::int32_t index = -1;
    const auto took = TimeOf([&] { index = _ecGn_SendDspCmd(0, 0, 161, sizeof payload, payload, &err); });
    EXPECT_EQ(index, 0);
    EXPECT_EQ(err, ecErr_DrvNoAnswer);
    // Only a lower bound, since a loaded machine may take longer than the pause itself.
    EXPECT_GE(took, 500ms);
    EXPECT_EQ(payload[0], 0);  // the request was sent: its (empty) answer replaces the payload
}

}  // namespace
}  // namespace channel_test
