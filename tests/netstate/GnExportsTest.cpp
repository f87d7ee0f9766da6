// The ecGn_ exports of device information, board memory, input data and
// debug data on the scripted driver.

#include <functional>
#include <string>

#include "ChannelFixture.h"
#include "GnDataTrace.h"
#include "NetStateFixture.h"
#include "TimerResol.h"
#include "VexoEcatSdk.h"

namespace netstate_test {
namespace {

// Drives the ecGn_ exports against a fake driver and compares each result with the error code
// written beside it. Tests open fake boards with Open or OpenOne, call an export, then look at the
// requests the fake recorded; where a refusal must come before any traffic, that list has to stay
// empty. ForceResult makes a driver request fail, and SetDspScript answers board commands. The
// network flags are shared state: a test that clears Cycling has to set it again before its later
// calls can reach the driver.
class GnExportsTest : public NetStateTest {};

TEST_F(GnExportsTest, CountsOfBoardsAndNetworks) {
    // The error starts at a value no successful call leaves, so a 0 afterwards proves that the
    // export wrote it.
    int err = -1;
    // Closes whatever may be open, so that the zero counts describe a state without boards.
    Mgr().CloseDevices();
    EXPECT_EQ(ecGn_GetNumDevices(&err), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecGn_GetNumNetworks(&err), 0);
    // The 0xA552 board has two ports and the 0xA550 board one, which gives 2 devices but 2 + 1 = 3
    // networks.
    Open({{3, 0xA552}, {1, 0xA550}});
    EXPECT_EQ(ecGn_GetNumDevices(&err), 2);
    EXPECT_EQ(ecGn_GetNumNetworks(&err), 3);
    EXPECT_EQ(err, 0);
}

// A device index is the position after sorting by board number, not the order of enumeration.
// NetIdx is the board's first network: counted on from the boards before it (board 2 takes 0, so
// board 5 starts at 1), or the board number itself when networks are numbered by board.
TEST_F(GnExportsTest, DevInfoOfEachBoardUnderBothNumberings) {
    for (const bool boardNumbers : {false, true}) {
        SCOPED_TRACE(boardNumbers);
        // Enumerated as board 5 (two ports), then board 2: sorted 2, 5.
        FakeDriver& fake = Open({{5, 0xA552}, {2, 0xA550}}, boardNumbers);
        // Both boards of the fake share one board memory; port 0's window is read.
        const std::uint16_t words[2] = {0x0026, 0x0002};
        // The two version words lie 8 bytes into the window, which starts at 0x2000 of region 1.
        std::memcpy(&fake.memory[1][0x2008], words, sizeof words);
        // Marks the same place 0x4000 further on, so a read from there would show up as 0xEEEE in
        // the version fields.
        std::memset(&fake.memory[1][0x6008], 0xEE, 4);

        struct Case {
            int dev;
            std::uint16_t prodId, phsyId, numNets, netIdx;
        };
        const Case cases[] = {{0, 0xA550, 2, 1, static_cast<std::uint16_t>(boardNumbers ? 2 : 0)},
                              {1, 0xA552, 5, 2, static_cast<std::uint16_t>(boardNumbers ? 5 : 1)}};
        for (const Case& c : cases) {
            TEcDevInfo info;
            // The fill makes a field that the export leaves unwritten fail its comparison instead
            // of passing by chance as zero.
            std::memset(&info, 0xCC, sizeof info);
            int err = -1;
            EXPECT_EQ(ecGn_GetDevInfo(c.dev, &info, &err), 1);
            EXPECT_EQ(err, 0);
            EXPECT_EQ(info.ProdId, c.prodId);
            EXPECT_EQ(info.PhsyId, c.phsyId);
            EXPECT_EQ(info.NumNets, c.numNets);
            EXPECT_EQ(info.NetIdx, c.netIdx);
            EXPECT_EQ(info.VerMJ, 0x0026) << "the word at window byte 8 as it lies";
            EXPECT_EQ(info.VerMN, 0x0002);
        }
    }
}

TEST_F(GnExportsTest, DevInfoRefusals) {
    FakeDriver& fake = OpenOne();
    TEcDevInfo info{};
    int err = 0;
    // With one board open only index 0 exists, so 1 is the first index past the end.
    for (int dev : {-1, 1, 4, 1000}) {
        EXPECT_EQ(ecGn_GetDevInfo(dev, &info, &err), 0);
        EXPECT_EQ(err, ecErr_BadDevIndex);
    }
    EXPECT_EQ(ecGn_GetDevInfo(0, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_TRUE(fake.Seen().empty());

    // The version read's result is the error; the identity is still given.
    fake.ForceResult(WdmReqCode::InpB, ecErr_OutOfRange);
    // The return value stays 1 although the error is set. A caller that needs the version has to
    // look at the error as well, since 1 vouches only for the identity.
    EXPECT_EQ(ecGn_GetDevInfo(0, &info, &err), 1);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(info.ProdId, 0xA550);
}

// Every export addressed by device index, as one call.
struct DevExport {
    const char* name;
    // The other arguments are fixed to valid ones, so the device index alone decides the outcome.
    // Results of 32 unsigned bits go through static_cast, because int{} rejects a narrowing
    // conversion.
    std::function<int(int dev, int* err)> call;
};

const std::vector<DevExport>& DevExports() {
    // Static storage lets the lambdas use the buffers without a capture and keeps them alive as
    // long as the table that refers to them.
    static std::uint8_t bytes[4];
    static std::uint16_t words[4];
    static std::uint32_t dwords[4];
    static const std::vector<DevExport> exports{
        {"GetDebugData", [](int d, int* e) { return static_cast<int>(ecGn_GetDebugData(d, e)); }},
        {"DbgTempCmd", [](int d, int* e) { return int{ecGn_DbgTempCmd(d, 1, 2, 3, e)}; }},
        {"OutpB", [](int d, int* e) { return int{ecGn_OutpB(d, 2, 0x10, 1, e)}; }},
        {"OutpW", [](int d, int* e) { return int{ecGn_OutpW(d, 2, 0x10, 1, e)}; }},
        {"OutpD", [](int d, int* e) { return int{ecGn_OutpD(d, 2, 0x10, 1, e)}; }},
        {"OutpsB", [](int d, int* e) { return int{ecGn_OutpsB(d, 2, 0x10, 4, bytes, e)}; }},
        {"OutpsW", [](int d, int* e) { return int{ecGn_OutpsW(d, 2, 0x10, 4, words, e)}; }},
        {"OutpsD", [](int d, int* e) { return int{ecGn_OutpsD(d, 2, 0x10, 4, dwords, e)}; }},
        {"InpB", [](int d, int* e) { return int{ecGn_InpB(d, 2, 0x10, e)}; }},
        {"InpW", [](int d, int* e) { return int{ecGn_InpW(d, 2, 0x10, e)}; }},
        {"InpD", [](int d, int* e) { return static_cast<int>(ecGn_InpD(d, 2, 0x10, e)); }},
        {"InpsB", [](int d, int* e) { return int{ecGn_InpsB(d, 2, 0x10, 4, bytes, e)}; }},
        {"InpsW", [](int d, int* e) { return int{ecGn_InpsW(d, 2, 0x10, 4, words, e)}; }},
        {"InpsD", [](int d, int* e) { return int{ecGn_InpsD(d, 2, 0x10, 4, dwords, e)}; }},
    };
    return exports;
}

TEST_F(GnExportsTest, DeviceIndexOutsideTheBoardsIsRefusedBeforeAnythingIsSent) {
    for (const DevExport& e : DevExports()) {
        SCOPED_TRACE(e.name);
        // The round before left two boards open; without closing them, device 0 would exist and
        // the check for no board would fail.
        Mgr().CloseDevices();
        int err = 0;
        EXPECT_EQ(e.call(0, &err), 0) << "no board before a load";
        EXPECT_EQ(err, ecErr_BadDevIndex);
        FakeDriver& fake = Open({{1, 0xA552}, {0, 0xA550}});
        // Two boards give indices 0 and 1, so 2 is the first one refused.
        for (int dev : {-1, 2, 4, 0x7FFFFFFF}) {
            EXPECT_EQ(e.call(dev, &err), 0) << dev;
            EXPECT_EQ(err, ecErr_BadDevIndex);
        }
        EXPECT_TRUE(fake.Seen().empty());
        // The result is ignored because a read may rightly return 0 from empty memory; only the
        // error tells success here. The board in the recorded request counts in enumeration order,
        // unlike the device index passed in.
        e.call(1, &err);
        EXPECT_EQ(err, 0);
        ASSERT_EQ(fake.Seen().size(), 1u);
        EXPECT_EQ(fake.Seen()[0].board, 0) << "device 1 is the second board by number, enumerated first";
    }
}

TEST_F(GnExportsTest, RegionsOffsetsCountsAndAddressesAreCheckedBeforeSending) {
    FakeDriver& fake = OpenOne();
    std::uint8_t bytes[4] = {};
    struct Case {
        const char* name;
        std::function<int(int* err)> call;
    };
    // Each case has one bad argument and is otherwise valid. Regions run from 0 to 3, so 4 is the
    // first beyond them. 0x10001 cut to 16 bits would be region 1, so the check has to see the
    // full int.
    const Case cases[] = {
        {"region -1", [](int* e) { return int{ecGn_OutpB(0, -1, 0, 1, e)}; }},
        {"region 4", [](int* e) { return int{ecGn_InpB(0, 4, 0, e)}; }},
        {"region 0x10001", [](int* e) { return int{ecGn_InpW(0, 0x10001, 0, e)}; }},
        {"offset -1", [](int* e) { return static_cast<int>(ecGn_InpD(0, 1, -1, e)); }},
        {"offset -4 multiple", [&](int* e) { return int{ecGn_OutpsB(0, 1, -4, 4, bytes, e)}; }},
        {"count -1 write", [&](int* e) { return int{ecGn_OutpsB(0, 1, 0, -1, bytes, e)}; }},
        {"count -1 read", [&](int* e) { return int{ecGn_InpsB(0, 1, 0, -1, bytes, e)}; }},
        {"null data", [](int* e) { return int{ecGn_OutpsW(0, 1, 0, 2, nullptr, e)}; }},
        {"null buffer", [](int* e) { return int{ecGn_InpsD(0, 1, 0, 2, nullptr, e)}; }},
    };
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_EQ(c.call(&err), 0) << c.name;
        EXPECT_EQ(err, ecErr_OutOfRange) << c.name;
    }
    EXPECT_TRUE(fake.Seen().empty());

    // What the driver refuses (past a region's end) comes back unchanged.
    fake.ForceResult(WdmReqCode::OutpD, ecErr_OutOfRange);
    int err = 0;
    // Region and offset pass the export's own checks, so the request goes out and the end of the
    // region is left to the driver. The forced result shows its refusal reaching the caller.
    EXPECT_EQ(ecGn_OutpD(0, 1, 0xFFFE, 1, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

// Offsets count bytes whatever the width of the access, and values lie low byte first. Writing
// with one width and reading with another pins down both rules.
TEST_F(GnExportsTest, BoardMemoryRoundTripsByWidth) {
    FakeDriver& fake = OpenOne();
    int err = -1;
    const std::uint16_t words[3] = {0x1111, 0x2222, 0x3333};
    EXPECT_EQ(ecGn_OutpsW(0, 3, 0x100, 3, words, &err), 1);
    EXPECT_EQ(err, 0);
    // Byte offset 0x102 is the second word of the three written from 0x100.
    EXPECT_EQ(ecGn_InpW(0, 3, 0x102, &err), 0x2222);
    EXPECT_EQ(ecGn_OutpD(0, 3, 0x200, 0xA1B2C3D4, &err), 1);
    // The highest byte of 0xA1B2C3D4 lies last, at 0x200 + 3.
    EXPECT_EQ(ecGn_InpB(0, 3, 0x203, &err), 0xA1);
    EXPECT_EQ(ecGn_InpD(0, 3, 0x200, &err), 0xA1B2C3D4u);
    std::uint32_t dwords[2] = {};
    EXPECT_EQ(ecGn_InpsD(0, 3, 0x100, 2, dwords, &err), 1);
    // The words 0x1111 and 0x2222 join into one dword with the first word in the low half.
    EXPECT_EQ(dwords[0], 0x22221111u);
    EXPECT_EQ(fake.memory[3][0x104], 0x33);

    // One read moves 128 bytes at most; the rest of the buffer reads as zeros.
    std::memset(&fake.memory[3][0x400], 0x5A, 200);
    std::uint8_t block[200];
    // The 0xFF fill tells zeros written by the call from bytes it never touched.
    std::memset(block, 0xFF, sizeof block);
    // The call reports success though only 128 of the 200 bytes were moved, and the other 72 are
    // zeroed. A caller that needs more has to split the read itself.
    EXPECT_EQ(ecGn_InpsB(0, 3, 0x400, 200, block, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(block[127], 0x5A);
    EXPECT_EQ(block[128], 0x00);
    EXPECT_EQ(block[199], 0x00);
}

TEST_F(GnExportsTest, DriverDebugHooks) {
    FakeDriver& fake = OpenOne();
    int err = -1;
    // No script is set, so 7 is the fake's own standing answer.
    EXPECT_EQ(ecGn_GetDebugData(0, &err), 7u);
    EXPECT_EQ(err, 0);
    // The three arguments travel as 32-bit values from slot 1 of the request block, so -1 arrives
    // as 0xFFFFFFFF.
    EXPECT_EQ(ecGn_DbgTempCmd(0, -1, 2, 3, &err), 1);
    const auto seen = fake.Seen(WdmReqCode::DbgTempCmd);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block.Value(1), 0xFFFFFFFFu);
    EXPECT_EQ(seen[0].block.Value(3), 3u);
    fake.ForceResult(WdmReqCode::DbgTempCmd, ecErr_BadBoardIndex);
    EXPECT_EQ(ecGn_DbgTempCmd(0, 1, 2, 3, &err), 0);
    EXPECT_EQ(err, ecErr_BadBoardIndex);
}

// The option needs no board and takes no device index. It is stored as a plain yes or no: 7 reads
// back as 1.
TEST_F(GnExportsTest, TimerResolutionOption) {
    int err = -1;
    EXPECT_EQ(ecGn_SetEnableTimerResolSet(0, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ecGn_GetEnableTimerResolSet(&err), 0);
    EXPECT_EQ(ecGn_SetEnableTimerResolSet(7, &err), 1);
    EXPECT_EQ(ecGn_GetEnableTimerResolSet(&err), 1);
    // The internal getter must agree with the export, which shows that both look at the same
    // option.
    EXPECT_TRUE(vexo::_ecUtl_GetTimerResolOption());
}

TEST_F(GnExportsTest, ReadInPdoAsksTheDriverForTheBoardsInputImage) {
    // A board with two ports makes network 1 the second port of board 0, so the port in the
    // request differs from the board's index.
    FakeDriver& fake = Open({{0, 0xA552}});
    std::uint8_t buffer[16];
    std::memset(buffer, 0xFF, sizeof buffer);
    int err = -1;
    EXPECT_EQ(ecGn_ReadInPDO(1, 100, 16, buffer, &err), 1);
    EXPECT_EQ(err, 0);
    const auto seen = fake.Seen(WdmReqCode::ReadInPDO);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].block.Value(1), 1u) << "port";
    EXPECT_EQ(seen[0].block.Value(2), 100u);
    EXPECT_EQ(seen[0].block.Value(3), 16u);
    EXPECT_NE(seen[0].block.Address(4), 0u);
    // The driver is given an intermediate buffer, which the export copies to the caller
    // afterwards. That is why the 0xFF fill above turns into zeros although the fake writes
    // nothing.
    EXPECT_NE(seen[0].block.Address(4), reinterpret_cast<std::uintptr_t>(buffer)) << "a buffer of the call's own";
    // The fake writes nothing: the caller gets the zeros of that buffer.
    for (std::uint8_t byte : buffer) EXPECT_EQ(byte, 0);

    fake.ForceResult(WdmReqCode::ReadInPDO, ecErr_OutOfRange);
    std::uint8_t wide[64];  // the call copies its buffer back even when the driver refuses
    // 0x7FF0 + 64 reaches 0x8030. The export does not judge the end of the image itself but passes
    // the request on and returns the driver's refusal.
    EXPECT_EQ(ecGn_ReadInPDO(1, 0x7FF0, sizeof wide, wide, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
}

TEST_F(GnExportsTest, ReadInPdoRefusals) {
    FakeDriver& fake = OpenOne();
    std::uint8_t buffer[4];
    struct Case {
        int net, offset, length;
        void* buffer;
        int error;
    };
    // Only network 0 exists here. Negative offsets and lengths are refused, and so is a null
    // buffer as long as there is something to read.
    const Case cases[] = {
        {1, 0, 4, buffer, ecErr_BadNet},       {-1, 0, 4, buffer, ecErr_BadNet},
        {0, -1, 4, buffer, ecErr_OutOfRange},  {0, 0, -4, buffer, ecErr_OutOfRange},
        {0, 0, 4, nullptr, ecErr_OutOfRange},
    };
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_EQ(ecGn_ReadInPDO(c.net, c.offset, c.length, c.buffer, &err), 0);
        EXPECT_EQ(err, c.error);
    }
    // The arguments of the next call are valid, so the missing Cycling flag is the only reason
    // left for a refusal.
    vexo::ClearBits(NetFlagsOf(0, 0), vexo::NetFlags::Cycling);
    int err = 0;
    EXPECT_EQ(ecGn_ReadInPDO(0, 0, 4, buffer, &err), 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    EXPECT_TRUE(fake.Seen().empty());

    // Without this the next call would stop at the cycling check and never reach the allocation.
    vexo::SetBits(NetFlagsOf(0, 0), vexo::NetFlags::Cycling);
    {
        // Allocations fail while this object lives, so the buffer the call makes for itself cannot
        // be had. The inner scope ends the failure before the last call of the test.
        channel_test::FailingAllocator noMemory(0);
        EXPECT_EQ(ecGn_ReadInPDO(0, 0, 4, buffer, &err), 0);
        EXPECT_EQ(err, ecErr_NoMemory);
    }
    // Still empty after the failed allocation: the buffer is obtained before the driver is asked.
    EXPECT_TRUE(fake.Seen().empty());
    // A null buffer is accepted when the length is 0, the counterpart of the refused null with
    // length 4 above.
    EXPECT_EQ(ecGn_ReadInPDO(0, 0, 0, nullptr, &err), 1) << "nothing to read is no error";
}

// The last two arguments of the trace call are the element count and the element width in bytes.
// Each element prints as two lower-case hex digits per byte, padded with zeros and followed by a
// space.
TEST(GnDataTraceTest, ElementsInHexOrOneLineForLongBlocks) {
    vexo::TApiCallLog log;
    const std::uint16_t words[3] = {0x0001, 0xBEEF, 0x1234};
    vexo::_ecGn_TraceData(&log, "pData", vexo::kSkipWriteDataLine, words, 3, 2);
    EXPECT_STREQ(log.text.data(), "   pData[] = 0001 beef 1234 \n");

    vexo::TApiCallLog dwords;
    const std::uint32_t values[2] = {0x1, 0xCAFEF00D};
    vexo::_ecGn_TraceData(&dwords, "pBuffer", vexo::kSkipReadDataLine, values, 2, 4);
    EXPECT_STREQ(dwords.text.data(), "   pBuffer[] = 00000001 cafef00d \n");

    std::uint8_t bytes[200] = {};
    vexo::TApiCallLog longBlock;
    // With one-byte elements 128 are still listed, while 129 are replaced as a whole by the given
    // line rather than cut short.
    vexo::_ecGn_TraceData(&longBlock, "pBuffer", vexo::kSkipReadDataLine, bytes, 129, 1);
    EXPECT_STREQ(longBlock.text.data(), vexo::kSkipReadDataLine);
    vexo::TApiCallLog exactly128;
    vexo::_ecGn_TraceData(&exactly128, "pData", vexo::kSkipWriteDataLine, bytes, 128, 1);
    EXPECT_EQ(std::string(exactly128.text.data()).substr(0, 16), "   pData[] = 00 ");

    vexo::TApiCallLog nothing;
    // Null data, a zero count and a negative count all write to the same log, so the one length
    // check below covers the three.
    vexo::_ecGn_TraceData(&nothing, "pData", vexo::kSkipWriteDataLine, nullptr, 3, 1);
    vexo::_ecGn_TraceData(&nothing, "pData", vexo::kSkipWriteDataLine, bytes, 0, 1);
    vexo::_ecGn_TraceData(&nothing, "pData", vexo::kSkipWriteDataLine, bytes, -5, 1);
    EXPECT_EQ(nothing.textLength, 0u);
    vexo::_ecGn_TraceData(nullptr, "pData", vexo::kSkipWriteDataLine, bytes, 3, 1);  // trace off
}

// The board's debug block: count at bytes 0-1, 32-bit values from byte 4,
// 64-bit values from byte 8.
class DspDbgTest : public NetStateTest {
 protected:
    // Scripts the board to answer with this count and a pattern in which every value byte holds
    // its own offset in the block, modulo 256. A copied byte thus tells where it was read from.
    // The count is captured by value because the script runs after this method has returned.
    void AnswerCount(std::uint16_t answered) {
        Fake().SetDspScript([answered](const DspCmdHdr& header, std::span<std::byte> data) {
            std::memcpy(data.data(), &answered, sizeof answered);
            // Code 57, the integer read, has its values from byte 4; the float read has them from
            // byte 8.
            const std::size_t from = header.Code == 57 ? 4 : 8;
            for (std::size_t i = from; i < data.size(); ++i) data[i] = static_cast<std::byte>(i);
            return 0;
        });
    }
};

TEST_F(DspDbgTest, ReadsCopyNoMoreThanAnsweredAskedAndTheBlockHolds) {
    OpenOne();
    struct Case {
        bool floats;
        std::uint16_t asked, answered;
        int copied;
    };
    // The copied number is the smallest of asked, answered and what fits the 492-byte block: (492
    // - 4) / 4 = 122 integers or (492 - 8) / 8 = 60 whole doubles. So 3 asked and 200 answered
    // gives 3, while 300 asked and answered gives 122.
    const Case cases[] = {
        {true, 4, 2, 2},     {false, 10, 10, 10}, {false, 3, 200, 3},  {false, 300, 300, 122},
        {true, 100, 100, 60}, {false, 0, 5, 0},   {true, 5, 0xFFFF, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.floats << " " << c.asked << " " << c.answered);
        AnswerCount(c.answered);
        // 3200 bytes are more than even 300 values need, so a copy that goes too far lands on the
        // marker bytes instead of outside the buffer.
        std::vector<std::byte> buffer(8 * 400, std::byte{0xEE});
        int err = -1;
        const int result =
            c.floats ? ecGn_ReadDspDbgData_F(0, 3, 0x1234, c.asked, reinterpret_cast<double*>(buffer.data()), &err)
                     : ecGn_ReadDspDbgData_I(0, 3, 0x1234, c.asked, reinterpret_cast<std::int32_t*>(buffer.data()), &err);
        EXPECT_EQ(result, c.copied);
        EXPECT_EQ(err, 0);
        const std::size_t width = c.floats ? 8 : 4, from = c.floats ? 8 : 4;
        const std::size_t copiedBytes = static_cast<std::size_t>(c.copied) * width;
        // Integer 1, for example, occupies buffer bytes 4 to 7 and must hold the pattern bytes 8
        // to 11.
        for (std::size_t i = 0; i < copiedBytes; ++i) ASSERT_EQ(buffer[i], static_cast<std::byte>(from + i)) << i;
        EXPECT_EQ(buffer[copiedBytes], std::byte{0xEE}) << "nothing past the copied values";

        const SeenRequest command = Commands().back();
        EXPECT_EQ(command.header.Code, c.floats ? 59 : 57);
        EXPECT_EQ(command.header.Target(), 0xFFFF);
        // The whole block is sent however few values are asked for.
        EXPECT_EQ(command.header.DataLen, 492);
        EXPECT_EQ(FieldAt<std::uint8_t>(command.payload, 0), 3);
        EXPECT_EQ(FieldAt<std::uint8_t>(command.payload, 1), 0);
        EXPECT_EQ(FieldAt<std::uint16_t>(command.payload, 2), 0x1234);
        // The count goes out as the caller gave it: 300 is sent as 300, and the limit applies only
        // when the answer is copied.
        EXPECT_EQ(FieldAt<std::uint16_t>(command.payload, 4), c.asked);
    }
}

TEST_F(DspDbgTest, WritesSendTheValuesAndReturnTheHandledCount) {
    OpenOne();
    // The board claims to have handled 2 values while 3 are sent below, which shows that the
    // export returns the board's count and not the caller's.
    AnswerCount(2);
    const std::int32_t ints[3] = {-1, 2, 3};
    int err = -1;
    EXPECT_EQ(ecGn_WriteDspDbgData_I(0, 9, 7, 3, ints, &err), 2);
    EXPECT_EQ(err, 0);
    SeenRequest command = Commands().back();
    EXPECT_EQ(command.header.Code, 58);
    EXPECT_EQ(FieldAt<std::uint16_t>(command.payload, 4), 3);
    // In a write the values start at byte 8 for both widths, unlike the integer read, whose values
    // start at byte 4.
    EXPECT_EQ(FieldAt<std::int32_t>(command.payload, 8), -1);
    EXPECT_EQ(FieldAt<std::int32_t>(command.payload, 16), 3);
    // Three integers end at byte 8 + 3 * 4 = 20, and what follows them is zero.
    EXPECT_EQ(FieldAt<std::int32_t>(command.payload, 20), 0);

    const double reals[2] = {1.5, -2.25};
    EXPECT_EQ(ecGn_WriteDspDbgData_F(0, 9, 7, 2, reals, &err), 2);
    command = Commands().back();
    EXPECT_EQ(command.header.Code, 60);
    EXPECT_EQ(FieldAt<double>(command.payload, 8), 1.5);
    EXPECT_EQ(FieldAt<double>(command.payload, 16), -2.25);

    // As many values as the block holds, not one more.
    std::vector<std::int32_t> many(122, 1);
    std::vector<double> manyReals(61, 1.0);
    EXPECT_NE(ecGn_WriteDspDbgData_I(0, 0, 0, 121, many.data(), &err), 0);
    EXPECT_NE(ecGn_WriteDspDbgData_F(0, 0, 0, 60, manyReals.data(), &err), 0);
    // Taken after the two full writes, so that the comparison at the end proves the three refused
    // ones sent nothing.
    const std::size_t sent = Commands().size();
    EXPECT_EQ(ecGn_WriteDspDbgData_I(0, 0, 0, 122, many.data(), &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecGn_WriteDspDbgData_F(0, 0, 0, 61, manyReals.data(), &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(ecGn_WriteDspDbgData_I(0, 0, 0, 1, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    EXPECT_EQ(Commands().size(), sent);
}

TEST_F(DspDbgTest, RefusalsAndBoardErrors) {
    FakeDriver& fake = OpenOne();
    double reals[4];
    int err = 0;
    EXPECT_EQ(ecGn_ReadDspDbgData_F(1, 0, 0, 4, reals, &err), 0);
    EXPECT_EQ(err, ecErr_BadNet);
    EXPECT_EQ(ecGn_ReadDspDbgData_F(0, 0, 0, 4, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_OutOfRange);
    vexo::ClearBits(NetFlagsOf(0, 0), vexo::NetFlags::Cycling);
    EXPECT_EQ(ecGn_WriteDspDbgData_F(0, 0, 0, 1, reals, &err), 0);
    EXPECT_EQ(err, ecErr_NetNotCycling);
    EXPECT_TRUE(fake.Seen().empty());

    vexo::SetBits(NetFlagsOf(0, 0), vexo::NetFlags::Cycling);
    // The answer claims four values and fails at the same time. The error has to win, so the
    // result is 0 and not the count.
    fake.SetDspScript([](const DspCmdHdr&, std::span<std::byte> data) {
        const std::uint16_t count = 4;
        std::memcpy(data.data(), &count, sizeof count);
        return ecErr_BoardNotServed;
    });
    std::memset(reals, 0, sizeof reals);
    EXPECT_EQ(ecGn_ReadDspDbgData_F(0, 0, 0, 4, reals, &err), 0);
    EXPECT_EQ(err, ecErr_BoardNotServed);
    EXPECT_EQ(reals[0], 0.0) << "nothing is copied from a refused command";
    // Zero values with a null pointer pass the argument checks and reach the board, so the error
    // is the board's and not ecErr_OutOfRange.
    EXPECT_EQ(ecGn_WriteDspDbgData_I(0, 0, 0, 0, nullptr, &err), 0);
    EXPECT_EQ(err, ecErr_BoardNotServed);
}

}  // namespace
}  // namespace netstate_test
