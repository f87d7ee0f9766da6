#pragma once
// The point-table records: the point an application queues (the payload of
// the queued command 1011) and the batch block of board command 1010 into
// which the feeder packs the points.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vexo {

namespace PtmCmd {
inline constexpr int kTarget = 0;
inline constexpr std::uint16_t kBegin = 1000;
inline constexpr std::uint16_t kEnd = 1001;
inline constexpr std::uint16_t kSetHold = 1002;
inline constexpr std::uint16_t kBatch = 1010;
inline constexpr std::uint16_t kPoint = 1011;  // host queues only; never sent
inline constexpr std::uint16_t kRunSts = 1020;
inline constexpr std::uint16_t kRunStepInfo = 1021;
}  // namespace PtmCmd

inline constexpr int kMaxPtmPositions = 8;
// Point times are counted in 10 µs units and travel in 25 bits.
inline constexpr double kPtmUnitsPerSecond = 100000.0;
inline constexpr std::int32_t kPtmMaxTimeUnits = (1 << 25) - 1;
// A batch holds at most ten items and 475 bytes, head included.
inline constexpr int kPtmBatchMaxItems = 10;
inline constexpr std::size_t kPtmBatchMaxBytes = 475;
inline constexpr std::uint16_t kPtmBatchHeadBytes = 4;

#pragma pack(push, 1)
struct TEcmPtmPoint {
    std::uint16_t PtmIdx;
    std::uint8_t Option;
    std::uint8_t PosCount;  // 0-8
    std::int32_t TimeUnits;
    double Pos[kMaxPtmPositions];
};
// Head of the block of command 1010; the items follow back to back.
struct TEcmPtmBatch {
    std::uint8_t PtmIdx;
    std::uint8_t ItemCount;
    std::uint16_t ItemBytes;  // the payload's length less 4
};
#pragma pack(pop)
static_assert(sizeof(TEcmPtmPoint) == 72);
static_assert(offsetof(TEcmPtmPoint, TimeUnits) == 4 && offsetof(TEcmPtmPoint, Pos) == 8);
static_assert(sizeof(TEcmPtmBatch) == kPtmBatchHeadBytes);

// Head word of a position-time item: bits 0-1 kind (0), bit 2 the option's
// bit 0, bits 3-6 the position count, bits 7-31 the low 25 bits of the time.
constexpr std::uint32_t PtmItemHead(const TEcmPtmPoint& point) {
    return (static_cast<std::uint32_t>(point.TimeUnits) << 7) | ((point.PosCount & 0xFu) << 3) |
           ((point.Option & 1u) << 2);
}
constexpr std::size_t PtmItemBytes(int posCount) { return 4 + 8 * static_cast<std::size_t>(posCount); }

// The point a queued payload holds; nothing when it is not one (wrong
// length, a count above 8).
std::optional<TEcmPtmPoint> PtmPointOf(std::span<const std::byte> payload);
// Writes the point's item (head word and positions) at `out`, which has
// room for PtmItemBytes(point.PosCount) bytes.
void WritePtmItem(const TEcmPtmPoint& point, std::byte* out);

}  // namespace vexo
