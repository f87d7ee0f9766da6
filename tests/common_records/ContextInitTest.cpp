#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include "NetCtxtInit.h"
#include "SharedWord.h"
#include "WdmNetCtxt.h"

namespace {

using namespace vexo;

// The context as the bytes another process sees through its mapping.
const std::uint8_t* Bytes(const WdmNetCtxt& ctx) { return reinterpret_cast<const std::uint8_t*>(&ctx); }

// What a device does to a fresh (zeroed) context when it creates it.
void ApplyCreationValues(WdmNetCtxt& ctx) {
    ctx.InPDOSize = kInitInPDOSize;
    ctx.OutPDOSize = kInitOutPDOSize;
    ctx.NetFlags = kInitNetFlags;
    for (auto& axis : ctx.AxisTbl) StoreField(axis.Flags, AxisFlags::LmIdx, kInitAxisLmIdx);
    for (auto& lm : ctx.LmCtl) lm.HostQueDepth = kInitLmHostQueDepth;
    for (auto& ptm : ctx.PtmCtl) ptm.HostQueDepth = kInitPtmHostQueDepth;
}

// Every non-zero byte of the block, by offset.
std::map<std::size_t, std::uint8_t> NonZeroBytes(const WdmNetCtxt& ctx) {
    std::map<std::size_t, std::uint8_t> found;
    for (std::size_t i = 0; i < sizeof ctx; ++i)
        if (Bytes(ctx)[i] != 0) found[i] = Bytes(ctx)[i];
    return found;
}

void ExpectLe32(std::map<std::size_t, std::uint8_t>& expected, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i, value >>= 8)
        if (value & 0xFF) expected[offset + i] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

// A fresh context holds exactly the creation values, at the byte positions
// the driver and every process agree on, and nothing else.
TEST(NetCtxtInit, FreshContextHoldsOnlyTheCreationValues) {
    auto ctx = std::make_unique<WdmNetCtxt>();
    ApplyCreationValues(*ctx);

    std::map<std::size_t, std::uint8_t> expected;
    ExpectLe32(expected, 61256, 0x20);              // NetFlags
    ExpectLe32(expected, 61260, 2048 | 2048u << 16);  // InPDOSize, OutPDOSize
    for (std::size_t k = 0; k < 64; ++k) ExpectLe32(expected, 58568 + 24 * k, 0x1Fu << 24);
    for (std::size_t k = 0; k < 8; ++k) ExpectLe32(expected, 61264 + 84 * k + 4, 50000);
    for (std::size_t k = 0; k < 8; ++k) ExpectLe32(expected, 61936 + 84 * k + 4, 100000);

    EXPECT_EQ(NonZeroBytes(*ctx), expected);
    for (const auto& axis : ctx->AxisTbl) EXPECT_EQ(AxisFlags::SignedLmIdx(axis.Flags), -1);
}

// Start bits go on top of the creation values without disturbing them.
TEST(NetCtxtInit, DeviceStartAddsRefreshPollLostAndNetCount) {
    auto ctx = std::make_unique<WdmNetCtxt>();
    ApplyCreationValues(*ctx);

    SetBits(ctx->NetFlags, kStartNetFlags);
    StoreField(ctx->NetFlags, NetFlags::NetCount, 2);
    for (auto& slave : ctx->SlvTbl) SetBits(slave.Info, kStartSlvInfoBits);
    ctx->DevSubsysId = kTwoPortDevSubsysId;

    EXPECT_EQ(ctx->NetFlags, 0x2A2u);
    EXPECT_EQ(NetFlags::NetCount.get(ctx->NetFlags), 2u);
    EXPECT_TRUE(TestBits(ctx->NetFlags, NetFlags::RestartCheck));
    for (std::size_t s = 0; s < 1000; ++s) {
        ASSERT_EQ(Bytes(*ctx)[2280 + 44 * s + 1], 0x10) << "slave " << s;
        ASSERT_EQ(SlvInfo::Lost.get(ctx->SlvTbl[s].Info), 1u);
        ASSERT_EQ(SlvInfo::AlState.get(ctx->SlvTbl[s].Info), 0u);
    }
    std::uint16_t subsys = 0;
    std::memcpy(&subsys, Bytes(*ctx) + 100750, sizeof subsys);
    EXPECT_EQ(subsys, 0xA552);
}
