/*
 * Pins the byte layouts and number rules shared with the driver: the command header, the request
 * block, the reply buffer, the error codes that call for a pause, and the bounds of the process
 * image. Expected values are mostly written as literal numbers, so a changed constant or a moved
 * field fails here. The cases need no device, and none depends on another.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "DspCmdHdr.h"
#include "EcErrCode.h"
#include "EcmAxisInfo.h"
#include "EcmAxisStatus.h"
#include "NetCtxtConst.h"
#include "WdmRequest.h"

using namespace vexo;

// The header as the sender builds it, seen as the bytes the driver reads.
TEST(DspCmdHdr, NetworkCommandBytes) {
    // Zeroed first, so that bytes past the header compare equal to the zeros in `expected`.
    std::array<std::uint8_t, kDspCmdSendBufSize> buffer{};
    DspCmdHdr hdr{};
    hdr.SetTarget(kDspTargetNet);
    hdr.SetFlags(DspCmdFlag::NoWait);
    hdr.Seq = 0x1234;
    hdr.Code = 26;
    hdr.Param = kDspDefaultTimeoutMs;
    hdr.DataLen = 4;
    std::memcpy(buffer.data(), &hdr, sizeof hdr);

    // Multi-byte values lie low byte first: the flag 0x10 and the target 0xFFFF fill the first
    // four bytes, 0x1234 becomes 34 12, and the timeout of 1000 (0x03E8) becomes E8 03.
    const std::array<std::uint8_t, kDspCmdSendBufSize> expected{
        0x10, 0x00, 0xFF, 0xFF, 0x34, 0x12, 26, 0, 0xE8, 0x03, 4, 0, 0, 0, 0, 0};
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(hdr.Flags(), DspCmdFlag::NoWait);
    EXPECT_EQ(hdr.Target(), kDspTargetNet);
}

TEST(WdmReqBlock, ValuesFillLowHalfAddressesTheWholeSlot) {
    WdmReqBlock block{};
    // Filled with ones so that a 32-bit write which left the upper half alone would show.
    block.Slot[1] = ~0ull;
    block.SetReqCode(WdmReqCode::CommandToDsp);
    block.SetValue(1, 1);
    const DspCmdHdr hdr{};
    block.SetAddress(2, &hdr);

    EXPECT_EQ(block.ReqCode(), WdmReqCode::CommandToDsp);
    // The request code travels in slot 0.
    EXPECT_EQ(block.Slot[0], 500u);
    EXPECT_EQ(block.Slot[1], 1u);  // the upper half is cleared, not left over
    EXPECT_EQ(block.Address(2), reinterpret_cast<std::uintptr_t>(&hdr));
}

TEST(WdmReqBlock, ShortBlockRequests) {
    const struct {
        WdmReqCode code;
        bool shortBlock;
    } cases[] = {
        {WdmReqCode::SyncOPDO, true},     {WdmReqCode::RawWrite8, true},
        {WdmReqCode::RawRead32, true},    {WdmReqCode::RawRead16, true},
        {WdmReqCode::CommandToDsp, false}, {WdmReqCode::DiLtc_GetLogicInvert, false},
        {WdmReqCode::GetBoardId, false},
    };
    // A scoped enum has no stream output of its own, hence the cast.
    for (const auto& c : cases) EXPECT_EQ(SendsShortBlock(c.code), c.shortBlock) << static_cast<int>(c.code);
}

TEST(WdmReply, ResultAndDataFromTheReplyBuffer) {
    // The first four bytes hold the signed result, the rest is data: 8 - 4 leaves 4 bytes.
    std::array<std::byte, 8> reply{};
    const std::int32_t result = -5020;
    std::memcpy(reply.data(), &result, sizeof result);
    reply[4] = std::byte{0x7F};
    EXPECT_EQ(ReplyResult(reply), -5020);
    EXPECT_EQ(ReplyData(reply).size(), 4u);
    EXPECT_EQ(ReplyData(reply)[0], std::byte{0x7F});
    // A reply too short to hold a result reads as 0, and one of exactly four bytes has no data.
    EXPECT_EQ(ReplyResult(std::span<const std::byte>(reply).first(2)), 0);
    EXPECT_TRUE(ReplyData(std::span<const std::byte>(reply).first(4)).empty());
}

TEST(EcErrCode, DriverResultsThatCostAPause) {
    const struct {
        std::int32_t result;
        bool pause;
    } cases[] = {{ecErr_DrvNoAnswer, true}, {ecErr_DrvPendListFull, true}, {-5005, true},
                 {-5004, false},            {-5021, false},                {ecErr_DrvNoOutUnit, false},
                 {0, false},                {ecErr_BoardNotServed, false}};
    // The codes that pause are not one range: -5005 does, its neighbour -5004 does not.
    for (const auto& c : cases) EXPECT_EQ(CostsDrvPause(c.result), c.pause) << c.result;
}

TEST(NetCtxtConst, CountersSkipZeroOnWrap) {
    EXPECT_EQ(NextCounter16(0), 1);
    EXPECT_EQ(NextCounter16(0xFFFE), 0xFFFF);
    EXPECT_EQ(NextCounter16(0xFFFF), 1);
}

TEST(NetCtxtConst, ImageAddressBounds) {
    EXPECT_FALSE(IsInputAddr(9999));
    EXPECT_TRUE(IsInputAddr(10000));
    // Input addresses run from 10000 for 2048 bytes, so 12047 is the last, at offset 2047.
    EXPECT_EQ(InputAddrToOffset(12047), 2047u);
    EXPECT_TRUE(IsInputAddr(12047));
    EXPECT_FALSE(IsInputAddr(12048));
    // 2046 + 2 just reaches the end at 2048 and 2047 + 2 passes it. A length of 0 does not excuse
    // an offset beyond the end.
    EXPECT_TRUE(FitsInImage(2046, 2));
    EXPECT_FALSE(FitsInImage(2047, 2));
    EXPECT_FALSE(FitsInImage(4000, 0));
    // The driver's motion-state write at record offset + 2 must stay inside.
    EXPECT_TRUE(FitsInImage(kMaxAxisStsOfs + AxisSts::kMstOffset, 2));
    // One byte further must fail, which shows that the limit is exact.
    EXPECT_FALSE(FitsInImage(kMaxAxisStsOfs + 1 + AxisSts::kMstOffset, 2));
}
