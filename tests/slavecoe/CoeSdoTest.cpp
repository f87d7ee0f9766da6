// SDO uploads and downloads through library, driver and board: round trips
// of 0, 1, 4 and 400 bytes, the slave's aborts as the caller's error, the
// mailbox test below PRE-OP, a late (deferred) upload, and bad arguments
// that send nothing.

#include "SlaveNetFixture.h"

#include <array>
#include <string>

#include "EcCoePacket.h"
#include "firmware/BoardResults.h"
#include "network/OutputSync.h"
#include "slaves/CoeObject.h"

namespace slavecoe_test {
namespace {

// An abort reaches the caller as the SDO abort code with its sign turned. The codes here lie below
// 0x80000000, so the negated value still fits an int and cannot be mistaken for a positive byte
// count.
constexpr int kNoObject = -0x06020000;
constexpr int kTooShort = -0x06070013;
constexpr int kReadOnly = -0x06010002;

using CoeSdo = SlaveNetTest;

// Each case is written by slave index, checked directly in the virtual slave's dictionary, then
// read back by station address. A fault in one direction therefore cannot hide behind the same
// fault in the other, and both ways of naming a slave are covered.
TEST_F(CoeSdo, RoundTripsOfZeroOneFourAndFourHundredBytes) {
    Start();
    const std::uint16_t drive = StationAddress(kDrive2);
    struct Case {
        const char* what;
        std::uint16_t index;
        std::uint8_t sub;
        Bytes data;
    };
    // 400 bytes is the longest transfer accepted; 401 is refused in BadArgumentsSendNothing. The
    // letters repeat every 26 bytes (text[25] is 'z', text[26] is 'a' again), so data displaced by
    // any distance that is not a multiple of 26 fails the comparison.
    Bytes text(400);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>('a' + i % 26);
    const Case cases[] = {
        {"empty text", 0x2FF0, 0, {}},
        {"mode of operation", 0x6860, 0, {9}},
        {"target position", 0x607A, 0, BytesOf<std::int32_t>(-7654321)},
        {"long text", 0x2FF0, 0, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.data.size());
        // Starts at -1 so that the check for 0 proves the call stored its result.
        int err = -1;
        EXPECT_GT(ecSlv_WriteCoeSdo_A(0, kDrive2, c.index, c.sub, 0, n, c.data.data(), &err), 0);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(Held(kDrive2, c.index, c.sub), c.data);

        // The filler shows what the read does past the data. After the 4-byte case, back[4] to
        // back[399] must have turned from 0xEE to 0; after the 400-byte case that range is empty
        // and the check holds trivially.
        Bytes back(400, 0xEE);
        // The read always offers 400 bytes and returns how many the slave delivered. For the empty
        // text that is 0, the same value a failed read returns, so only err tells the two apart.
        EXPECT_EQ(ecSlv_ReadCoeSdo(0, drive, c.index, c.sub, 0, 400, back.data(), &err), n) << "by station address";
        EXPECT_EQ(err, 0);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + n), c.data);
        EXPECT_TRUE(std::all_of(back.begin() + n, back.end(), [](std::uint8_t b) { return b == 0; }));
    }
    // The display follows the mode; the byte count field holds n's low 8 bits.
    std::int8_t display = 0;
    int err = -1;
    // Relies on the loop above having left 9 in 0x6860.
    EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, kDrive2, 0x6861, 0, 0, 1, &display, &err), 1);
    EXPECT_EQ(display, 9);
    Board().Script().ClearRecord();
    ASSERT_GT(ecSlv_WriteCoeSdo(0, drive, 0x2FF0, 0, 0, 300, text.data(), &err), 0) << err;
    const auto writes = Sent(vexo::CoeCmd::SdoDownload);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].target, kDrive2);
    // Five bytes precede the data, the count field being the last of them: 5 + 300 = 305, and 300
    // - 256 = 44 in payload[4]. The full length has to come from dataLength, since the count field
    // alone would give 44 bytes.
    EXPECT_EQ(writes[0].dataLength, 305);
    EXPECT_EQ(writes[0].payload[4], 44);
    // The shorter write replaces the 400-byte text entirely; no tail of the old one remains.
    EXPECT_EQ(Held(kDrive2, 0x2FF0, 0), Bytes(text.begin(), text.begin() + 300));

    // The identity of every slave, as its description gives it.
    for (std::uint16_t s = 0; s < SlaveCount(); ++s) {
        std::uint32_t vendor = 0, serial = 0;
        EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, s, 0x1018, 1, 0, 4, &vendor, &err), 4);
        EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, s, 0x1018, 4, 0, 4, &serial, &err), 4);
        EXPECT_EQ(vendor, 0xE5Au);
        // Serial numbers follow the line order from 1, so this shows that index s reached that
        // very slave. The vendor is the same for all and could not show it.
        EXPECT_EQ(serial, s + 1u) << "slave " << s;
    }
}

TEST_F(CoeSdo, TheSlavesAbortReachesTheCaller) {
    Start(sim::al::kSafeOp);
    int err = 0;
    std::uint32_t value = 0xFFFFFFFF;
    EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, kInputs, 0x1234, 0, 0, 4, &value, &err), 0);
    EXPECT_EQ(err, kNoObject);
    const std::uint16_t word = 7;
    // Two bytes for an object that takes four.
    EXPECT_EQ(ecSlv_WriteCoeSdo_A(0, kDrive1, 0x607A, 0, 0, 2, &word, &err), 0);
    EXPECT_EQ(err, kTooShort);
    EXPECT_EQ(ecSlv_WriteCoeSdo_A(0, kDrive1, 0x1018, 1, 0, 4, &value, &err), 0);
    EXPECT_EQ(err, kReadOnly);

    // A transfer the board's script aborts: exactly the second one from now.
    Board().Sdo().AbortNthTransfer(0, 2, sim::coe::abort::kGeneral);
    const std::int32_t target = 1234;
    EXPECT_GT(ecSlv_WriteCoeSdo_A(0, kDrive1, 0x607A, 0, 0, 4, &target, &err), 0);
    // The write above was the first transfer and passed; this read is the second and takes the
    // abort. The next read succeeds, so the abort is spent after one transfer and the written 1234
    // was kept.
    EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, kDrive1, 0x607A, 0, 0, 4, &value, &err), 0);
    EXPECT_EQ(err, -0x08000000);
    EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, kDrive1, 0x607A, 0, 0, 4, &value, &err), 4);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(value, 1234u);

    // An upload the board answers late, as a deferred answer.
    Board().Sdo().DelayUploads(0, 20);
    // Still 1234 from the previous read; without the reset, a late answer that never reached the
    // buffer would pass unnoticed.
    value = 0;
    EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, kDrive1, 0x607A, 0, 0, 4, &value, &err), 4);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(value, 1234u);
}

TEST_F(CoeSdo, BelowPreOpTheMailboxTestSendsNothing) {
    Start(sim::al::kInit);
    int err = 0;
    std::uint32_t vendor = 0;
    const std::uint8_t mode = 8;
    EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, kDrive2, 0x1018, 1, 0, 4, &vendor, &err), 0);
    EXPECT_EQ(err, ecErr_CoeUnavailable);
    EXPECT_EQ(ecSlv_ReadCoeSdo(0, StationAddress(kOutputs), 0x1018, 1, 0, 4, &vendor, &err), 0);
    EXPECT_EQ(err, ecErr_CoeUnavailable);
    EXPECT_EQ(ecSlv_WriteCoeSdo_A(0, kDrive2, 0x6060, 0, 0, 1, &mode, &err), 0);
    EXPECT_EQ(err, ecErr_CoeUnavailable);
    EXPECT_TRUE(Sent(vexo::CoeCmd::SdoUpload).empty());
    EXPECT_TRUE(Sent(vexo::CoeCmd::SdoDownload).empty());

    // The _FF write leaves the test to the board, which finds no mailbox.
    EXPECT_EQ(ecSlv_WriteCoeSdo_A_FF(0, kDrive2, 0x6060, 0, 0, 1, &mode, &err), 0);
    // This code differs from ecErr_CoeUnavailable above, which tells the board's refusal from the
    // library's own. The single download recorded is this one, as the refused calls before it sent
    // none.
    EXPECT_EQ(err, sim::result::kMailboxUnavailable);
    EXPECT_EQ(Sent(vexo::CoeCmd::SdoDownload).size(), 1u);

    // PRE-OP opens the mailbox.
    SetState(sim::al::kPreOp);
    EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, kDrive2, 0x1018, 1, 0, 4, &vendor, &err), 4);
    EXPECT_EQ(vendor, 0xE5Au);
    EXPECT_GT(ecSlv_WriteCoeSdo_FF(0, StationAddress(kDrive2), 0x6060, 0, 0, 1, &mode, &err), 0);
}

// The exports refuse a network that stopped cycling with -9, except the
// read by station address, which leaves it to the mailbox test or the
// sender; the house-keeping's synchronisation refuses it too.
TEST_F(CoeSdo, ANetworkThatStoppedCycling) {
    Start();
    Board().CycleSourceOf(0).Stop();
    ASSERT_TRUE(host_->AwaitCyclingEnd(0, 0));
    // Cleared only once cycling has ended, so the count of 0 at the end covers just the calls
    // below.
    Board().Script().ClearRecord();
    int err = 0;
    std::uint32_t vendor = 0;
    EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, kDrive2, 0x1018, 1, 0, 4, &vendor, &err), 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    EXPECT_EQ(ecSlv_SdoInfo_GetODList_A(0, kDrive2, 1, &err), nullptr);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    EXPECT_EQ(ecSlv_ReadCoeSdo(0, StationAddress(kDrive2), 0x1018, 1, 0, 4, &vendor, &err), 0);
    EXPECT_TRUE(err == ecErr_BoardNotReady || err == ecErr_CoeUnavailable) << err;
    EXPECT_EQ(vexo::_ecSlv_SyncOPDO_A(0, kOutputs, &err), 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    EXPECT_EQ(Board().Script().CommandCount(), 0u);
    Board().CycleSourceOf(0).Start();
}

TEST_F(CoeSdo, BadArgumentsSendNothing) {
    Start();
    std::array<std::uint8_t, 400> buffer{};
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table capture nothing and get the buffer
        // and error from the loop.
        int (*call)(std::uint8_t* buffer, int* err);
        int error;
    };
    // Several cases sit right at a limit: 401 is one byte too many, and slave index 6 is the first
    // past the six slaves 0 to 5. The _FF writes appear too, because leaving out the mailbox test
    // does not spare them the argument checks.
    const Case cases[] = {
        {"read of -1 bytes", [](std::uint8_t* b, int* e) { return ecSlv_ReadCoeSdo_A(0, 0, 0x1018, 1, 0, -1, b, e); },
         ecErr_OutOfRange},
        {"read of 401 bytes", [](std::uint8_t* b, int* e) { return ecSlv_ReadCoeSdo_A(0, 0, 0x1018, 1, 0, 401, b, e); },
         ecErr_OutOfRange},
        {"write of 401 bytes",
         [](std::uint8_t* b, int* e) { return ecSlv_WriteCoeSdo_A(0, 0, 0x2FF0, 0, 0, 401, b, e); }, ecErr_OutOfRange},
        {"write from null", [](std::uint8_t*, int* e) { return ecSlv_WriteCoeSdo_A(0, 0, 0x607A, 0, 0, 4, nullptr, e); },
         ecErr_OutOfRange},
        {"_FF write from null",
         [](std::uint8_t*, int* e) { return ecSlv_WriteCoeSdo_FF(0, 1, 0x607A, 0, 0, 4, nullptr, e); },
         ecErr_OutOfRange},
        {"slave index past the table",
         [](std::uint8_t* b, int* e) { return ecSlv_ReadCoeSdo_A(0, 6, 0x1018, 1, 0, 4, b, e); }, ecErr_BadSlave},
        {"write to slave index 1000",
         [](std::uint8_t* b, int* e) { return ecSlv_WriteCoeSdo_A_FF(0, 1000, 0x1018, 1, 0, 4, b, e); },
         ecErr_BadSlave},
        {"unknown station address",
         [](std::uint8_t* b, int* e) { return ecSlv_ReadCoeSdo(0, 0x7777, 0x1018, 1, 0, 4, b, e); }, ecErr_BadSlave},
        {"write to an unknown station address",
         [](std::uint8_t* b, int* e) { return ecSlv_WriteCoeSdo(0, 0x7777, 0x607A, 0, 0, 4, b, e); },
         ecErr_BadSlave},
        {"network 7", [](std::uint8_t* b, int* e) { return ecSlv_ReadCoeSdo_A(7, 0, 0x1018, 1, 0, 4, b, e); },
         ecErr_BadNet},
        {"network 7 by address",
         [](std::uint8_t* b, int* e) { return ecSlv_ReadCoeSdo(7, 1, 0x1018, 1, 0, 4, b, e); }, ecErr_BadNet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int err = 0;
        // Refilled for each case. A successful read clears the bytes past its data, whereas a
        // refused one must not touch the buffer.
        buffer.fill(0xA5);
        EXPECT_EQ(c.call(buffer.data(), &err), 0);
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(buffer[0], 0xA5) << "the buffer is left alone";
    }
    // Start clears the record as its last step, so this covers the whole table and commands of
    // every kind.
    EXPECT_EQ(Board().Script().CommandCount(), 0u);

    // A read into no buffer is a transfer all the same.
    int err = -1;
    // Null is refused as the source of a write but accepted as the target of a read, which still
    // returns the object's four bytes as its count.
    EXPECT_EQ(ecSlv_ReadCoeSdo_A(0, 0, 0x1018, 1, 0, 4, nullptr, &err), 4);
    EXPECT_EQ(err, 0);
}

}  // namespace
}  // namespace slavecoe_test
