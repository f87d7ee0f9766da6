/*
 * Checks the bit fields of 32-bit words twice over: first their positions, by reading and writing
 * known words in one thread, then their behaviour when several threads change different bits of
 * one word. The threaded tests end each writer with a fixed last write, so the final word is known
 * however the threads interleave. Bits that no thread touches are set beforehand, to show that
 * they survive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "DspCmdHdr.h"
#include "EcChanMapBits.h"
#include "EcSlvEntry.h"
#include "EcmAxisInfo.h"
#include "NetFlags.h"
#include "SharedWord.h"

namespace {

using namespace vexo;

// `word` holds `value` at the field's place, in some rows beside bits of other fields, which the
// read must mask off.
struct FieldCase {
    const char* name;
    BitField field;
    std::uint32_t word;
    std::uint32_t value;
};

}  // namespace

// Reading a field of a known word and writing the same value into a word
// of all ones must agree with the documented bit positions.
TEST(BitField, FieldsSitWhereTheWordsPutThem) {
    // The two state rows share the word 0xA80: the byte from bit 4 up is 0xA8, and its low four
    // bits are 8. In the unit start row, 10005 is below 0x4000 and so passes the mask unchanged,
    // while 0x40000000 lies outside the field.
    const FieldCase cases[] = {
        {"slave axis type", SlvInfo::AxisType, 0x12340005u, 5},
        {"slave state byte", SlvInfo::State, 0x00000A80u, 0xA8},
        {"slave AL state", SlvInfo::AlState, 0x00000A80u, 0x8},
        {"slave axes mapped", SlvInfo::NumAxes, 0x0000C000u, 3},
        {"slave station address", SlvInfo::StaAddr, 0x10010000u, 0x1001},
        {"pdo unit start", PdoUnitDesc::LogStart, 0x40000000u | 10005u, 10005 & 0x3FFF},
        {"pdo unit length", PdoUnitDesc::Length, 0x3FFFu << 14, 0x3FFF},
        {"pdo unit kind", PdoUnitDesc::Kind, 0x20000000u, PdoUnitDesc::kKindOutput},
        {"axis pending stamp", AxisFlags::PendPdoIdx, 0x00FFFF00u, 0xFFFF},
        {"axis list-motion index", AxisFlags::LmIdx, 0x1F000000u, 0x1F},
        {"axis do mask set", AxisFlags::DoMaskSet, 0x80000000u, 1},
        {"analog bit length", AioBits::BitLength, 16u << 4, 16},
        {"analog scale type", AioBits::ScaleType, 0x6000u, 3},
        {"network count", NetFlags::NetCount, 0x22u, 2},
        {"command target", DspTargetField, 0xFFFF0010u, 0xFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field.get(c.word), c.value) << c.name;
        EXPECT_EQ(c.field.with(0xFFFFFFFFu, c.value) & c.field.mask(), c.field.mask() & (c.value << c.field.shift))
            << c.name;
        // Writing 0 into all ones must clear the field and leave the bits around it set.
        EXPECT_EQ(c.field.with(0xFFFFFFFFu, 0), ~c.field.mask()) << c.name;
    }
    // Shifting a 32-bit value by 32 is undefined in C++, so a field as wide as the word is an edge
    // case for computing the mask.
    EXPECT_EQ((BitField{0, 32}.mask()), 0xFFFFFFFFu);
}

TEST(BitField, ListMotionIndexReadsSigned) {
    // 0x1F stands for -1, while 7 reads as 7 even when all the bits around the field are set.
    EXPECT_EQ(AxisFlags::SignedLmIdx(AxisFlags::LmIdx.with(0, 0x1F)), -1);
    EXPECT_EQ(AxisFlags::SignedLmIdx(AxisFlags::LmIdx.with(0xFFFFFFFFu, 7)), 7);
    EXPECT_EQ(AxisFlags::SignedLmIdx(AxisFlags::LmIdx.with(0, 0)), 0);
}

// Writers of different bits of one shared word must never undo each other's
// change, as a plain read-modify-write would in a race.
TEST(SharedWord, ConcurrentBitWritersLoseNoUpdate) {
    alignas(4) std::uint32_t flags = NetFlags::RestartCheck;
    const std::uint32_t bits[] = {NetFlags::Cycling, NetFlags::HostTablesBuilt, NetFlags::CfgFileLoading,
                                  NetFlags::CfgStarted};
    std::vector<std::jthread> writers;
    for (std::uint32_t bit : bits) {
        // The word is captured by reference because the threads share it, the bit by value because
        // the loop variable ends with each round.
        writers.emplace_back([&flags, bit] {
            for (int i = 0; i < 100000; ++i) {
                SetBits(flags, bit);
                ClearBits(flags, bit);
            }
            SetBits(flags, bit);
        });
    }
    // Destroying a jthread joins it, so the word is read after the last write.
    writers.clear();
    EXPECT_EQ(LoadShared(flags), NetFlags::RestartCheck | NetFlags::Cycling | NetFlags::HostTablesBuilt |
                                     NetFlags::CfgFileLoading | NetFlags::CfgStarted);
}

// A field rewrite (list-motion owner) racing with bit changes of the driver
// (move pending and its stamp) keeps both writers' last values.
TEST(SharedWord, FieldRewriteKeepsOtherWritersBits) {
    alignas(4) std::uint32_t axisFlags = AxisFlags::kConfigured;
    std::jthread owner([&axisFlags] {
        for (std::uint32_t i = 0; i < 100000; ++i) StoreField(axisFlags, AxisFlags::LmIdx, i % 8);
        StoreField(axisFlags, AxisFlags::LmIdx, AxisFlags::kLmIdxNone);
    });
    std::jthread driver([&axisFlags] {
        for (std::uint32_t i = 0; i < 100000; ++i) {
            // The stamp wraps at 0x10000: the loop's last one is 99999 - 65536 = 34463, so the
            // 0x1234 expected below must come from the final store.
            StoreField(axisFlags, AxisFlags::PendPdoIdx, i & 0xFFFF);
            SetBits(axisFlags, AxisFlags::kMovePending);
            ClearBits(axisFlags, AxisFlags::kMovePending);
        }
        StoreField(axisFlags, AxisFlags::PendPdoIdx, 0x1234);
    });
    owner.join();
    driver.join();
    EXPECT_EQ(LoadField(axisFlags, AxisFlags::LmIdx), AxisFlags::kLmIdxNone);
    EXPECT_EQ(LoadField(axisFlags, AxisFlags::PendPdoIdx), 0x1234u);
    // Set at the start and written by neither thread, so a lost bit here would mean a rewrite
    // reached beyond its own field.
    EXPECT_EQ(LoadField(axisFlags, AxisFlags::Configured), 1u);
    EXPECT_FALSE(TestBits(axisFlags, AxisFlags::kMovePending));
}
