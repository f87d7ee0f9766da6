// Raw EtherCAT datagrams (board command 24) on the scripted driver: what
// each command kind carries, what comes back, and the limits.

#include <array>
#include <numeric>

#include "NetStateFixture.h"
#include "VexoEcatSdk.h"
#include "network/NetRawDgram.h"

namespace netstate_test {
namespace {

// Sends raw datagrams through the library and checks both directions: the payload that reaches the
// fake board and the caller's buffer afterwards. ScriptBoard installs a handler that saves the
// payload it gets and then overwrites the data part, so a test can tell sent bytes from returned
// ones. Refused calls are recognised by an empty request record. A board has to be opened before
// it is scripted, since opening builds a new fake driver.
constexpr std::size_t kHead = sizeof(vexo::TEcRawDgramHeader);

class RawDgramTest : public NetStateTest {
 protected:
    // The board answers every datagram with reply bytes 0xA0, 0xA1, ...
    // (and `result`), remembering the data it was sent.
    void ScriptBoard(std::int32_t result = 0) {
        // The handler works on the payload in place, so what it leaves in the span is the board's
        // reply.
        Fake().SetDspScript([this, result](const DspCmdHdr&, std::span<std::byte> data) {
            // The copy has to come before the loop, which overwrites the same bytes.
            sent_.assign(data.begin(), data.end());
            for (std::size_t i = kHead; i < data.size(); ++i) data[i] = static_cast<std::byte>(0xA0 + i - kHead);
            return result;
        });
    }
    // Payload of the latest command, with its 12-byte head included.
    std::vector<std::byte> sent_;
};

TEST_F(RawDgramTest, EveryKindButThePlainReadsCarriesTheCallersData) {
    struct Kind {
        std::uint16_t cmd;
        bool carriesData;
    };
    // Kinds 1, 4, 7 and 10 are the plain reads. The table covers the whole accepted range of 1 to
    // 14; a later test shows 0 and 15 refused.
    const Kind kinds[] = {{1, false}, {2, true},  {3, true},  {4, false}, {5, true},  {6, true},  {7, false},
                          {8, true},  {9, true},  {10, false}, {11, true}, {12, true}, {13, true}, {14, true}};
    OpenOne();
    ScriptBoard();
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.cmd);
        // Filled afresh for each kind, because the reply of the previous round has replaced the
        // contents.
        std::array<std::uint8_t, 6> buffer{1, 2, 3, 4, 5, 6};
        int err = -1;
        const int index = ecNet_SendRcvEcatCmd(0, kind.cmd, 0xFFFE, 0x0130, 6, buffer.data(), 3000, &err);
        EXPECT_GT(index, 0);
        EXPECT_EQ(err, 0);

        const SeenRequest command = Commands().back();
        EXPECT_EQ(command.header.Code, 24);
        EXPECT_EQ(command.header.Target(), 0xFFFF);
        // Param stays 1000 although the caller passed 3000; the caller's figure travels in the
        // datagram head at offset 8.
        EXPECT_EQ(command.header.Param, 1000);
        EXPECT_EQ(command.header.DataLen, kHead + 6);
        EXPECT_EQ(FieldAt<std::uint16_t>(command.payload, 0), kind.cmd);
        EXPECT_EQ(FieldAt<std::uint16_t>(command.payload, 2), 0xFFFE);
        EXPECT_EQ(FieldAt<std::uint16_t>(command.payload, 4), 0x0130);
        EXPECT_EQ(FieldAt<std::uint16_t>(command.payload, 6), 6);
        EXPECT_EQ(FieldAt<std::uint32_t>(command.payload, 8), 3000u);
        for (std::size_t i = 0; i < 6; ++i) {
            // Kind 2 must send 1 to 6 as they stand in the buffer, while kind 1 must send six
            // zeros instead.
            const auto expected = kind.carriesData ? static_cast<std::byte>(i + 1) : std::byte{0};
            EXPECT_EQ(command.payload[kHead + i], expected) << i;
        }
        // The reply data come back for every kind.
        EXPECT_EQ(buffer, (std::array<std::uint8_t, 6>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
    }
}

TEST_F(RawDgramTest, LengthLimitsAndEmptyDatagrams) {
    FakeDriver& fake = OpenOne();
    ScriptBoard();
    // One byte more than the 400 allowed, which serves both as a guard behind the reply and as
    // room for the refused length.
    std::vector<std::uint8_t> buffer(401, 0x11);
    int err = -1;
    EXPECT_GT(ecNet_SendRcvEcatCmd(0, 2, 0, 0x1000, 400, buffer.data(), 1000, &err), 0);
    EXPECT_EQ(sent_.size(), kHead + 400);
    // The pattern wraps at 256: 0xA0 + 399 is 559, which leaves 0x2F.
    EXPECT_EQ(buffer[399], static_cast<std::uint8_t>(0xA0 + 399));
    EXPECT_EQ(buffer[400], 0x11) << "nothing past Len is touched";

    // Drops the accepted 400-byte request, so that the empty record below speaks for the two
    // refused calls alone.
    fake.ClearSeen();
    EXPECT_EQ(ecNet_SendRcvEcatCmd(0, 2, 0, 0x1000, 401, buffer.data(), 1000, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(vexo::_ecNet_SendRcvEcatCmd(0, 1, 0, 0, 401, buffer.data(), 1000, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(fake.Seen().empty());

    // No data: a 12-byte payload, with or without a buffer.
    EXPECT_GT(ecNet_SendRcvEcatCmd(0, 4, 0x1001, 0x0010, 0, buffer.data(), 1000, &err), 0);
    EXPECT_EQ(Commands().back().header.DataLen, kHead);
    EXPECT_GT(ecNet_SendRcvEcatCmd(0, 5, 0x1001, 0x0010, 0, nullptr, 1000, &err), 0);
    EXPECT_EQ(buffer[0], 0xA0) << "untouched by empty datagrams";
}

TEST_F(RawDgramTest, UnknownKindsAndWritesWithoutDataAreRefused) {
    FakeDriver& fake = OpenOne();
    std::uint8_t data[2] = {};
    struct Case {
        std::uint16_t cmd, len;
        void* buffer;
    };
    // Kinds 0 and 15 lie just outside the range, and 0xFFFF is refused even without data. Kinds 2
    // and 12 are valid but have bytes to send and no buffer to take them from.
    const Case cases[] = {{0, 2, data}, {15, 2, data}, {0xFFFF, 0, nullptr}, {2, 2, nullptr}, {12, 1, nullptr}};
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_EQ(ecNet_SendRcvEcatCmd(0, c.cmd, 0, 0, c.len, c.buffer, 1000, &err), 0) << c.cmd;
        EXPECT_EQ(err, ecErr_OutOfRange) << c.cmd;
    }
    EXPECT_TRUE(fake.Seen().empty());

    // A read may go without a buffer.
    int err = -1;
    EXPECT_GT(ecNet_SendRcvEcatCmd(0, 1, 0, 0x130, 2, nullptr, 1000, &err), 0);
    EXPECT_EQ(err, 0);
}

TEST_F(RawDgramTest, AFailureNeverOverwritesDataToBeWritten) {
    OpenOne();
    // The board fails each command and leaves the payload as it was, so a change in the buffer
    // comes from the library.
    Fake().SetDspScript([](const DspCmdHdr&, std::span<std::byte>) { return ecErr_BoardNotServed; });
    struct Case {
        std::uint16_t cmd;
        std::uint8_t expectedAfter;
    };
    // Writes keep their data; a failed read yields zeros.
    const Case cases[] = {{1, 0x00}, {2, 0x77}, {3, 0x77}, {10, 0x00}, {12, 0x77}};
    for (const Case& c : cases) {
        std::array<std::uint8_t, 4> buffer;
        // 0x77 is neither zero nor a reply byte, so kept data and cleared data can be told apart.
        buffer.fill(0x77);
        int err = 0;
        EXPECT_EQ(ecNet_SendRcvEcatCmd(0, c.cmd, 0, 0x0910, 4, buffer.data(), 1000, &err), 0);
        EXPECT_EQ(err, ecErr_BoardNotServed);
        for (std::uint8_t byte : buffer) EXPECT_EQ(byte, c.expectedAfter) << c.cmd;
    }
}

}  // namespace
}  // namespace netstate_test
