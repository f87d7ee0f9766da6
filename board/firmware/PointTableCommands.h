#pragma once
// The point-table commands the simulated firmware serves: eight tables per
// network, each playing timed points on a group of up to eight axes (see
// motion/PointTable.h).
//
//   1000 begin: table index, the axis masks (axes 0-31, 32-63); 1-8 axes
//        the board serves (result::kBadIndex otherwise, kBadPayload for
//        none or more than eight), none of them in another table
//        (kAxisBusy). A table begun before starts afresh.
//   1001 end: the table stops and lets its axes go; also when not begun.
//   1002 hold: non-zero holds the table, 0 lets it play on.
//   1010 a batch of points (PointBatchHeader, then the items back to back).
//        Each item: a 32-bit head word (bits 0-1 kind, 0 for a timed point;
//        bit 2 positions are distances; bits 3-6 position count, at most
//        the table's axes; bits 7-31 the time from the point before, in
//        10 µs units), then one 64-bit float position per count. A batch
//        the table has no room for is refused whole (kPointTableFull), a
//        malformed one with kBadPayload.
//   1020 status: answers the table's state (TableState), the points played
//        since it was begun and the points waiting.
//   1021 step: answers the number of the point under way (from 1; 0 while
//        none) and the time spent on it in 10 µs units.
// Commands other than begin and end on a table that was not begun are
// refused with kPointTableNotBegun; batches on a failed table with
// kPointTableFailed. A table index outside 0-7 is refused with kBadIndex.

#include <cstdint>

#include "firmware/MotionCommands.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kTableBegin = 1000;
inline constexpr std::uint16_t kTableEnd = 1001;
inline constexpr std::uint16_t kTableHold = 1002;
inline constexpr std::uint16_t kTableBatch = 1010;
inline constexpr std::uint16_t kTableStatus = 1020;
inline constexpr std::uint16_t kTableStep = 1021;
}  // namespace command

#pragma pack(push, 1)
struct TableBeginPayload {
  std::int32_t table;
  std::uint32_t maskLow;
  std::uint32_t maskHigh;
};
struct TableHoldPayload {
  std::int32_t table;
  std::uint8_t hold;
  std::uint8_t reserved[3];
};
struct PointBatchHeader {
  std::uint8_t table;
  std::uint8_t items;
  std::uint16_t itemBytes;
};
struct TableStatusPayload {
  std::int32_t table;
  std::int32_t state;
  std::uint32_t pointsDone;
  std::uint32_t pointsWaiting;
};
struct TableStepPayload {
  std::int32_t table;
  std::uint32_t point;
  std::uint32_t elapsed;
};
#pragma pack(pop)
static_assert(sizeof(TableBeginPayload) == 12);
static_assert(sizeof(TableHoldPayload) == 8);
static_assert(sizeof(PointBatchHeader) == 4);
static_assert(sizeof(TableStatusPayload) == 16);
static_assert(sizeof(TableStepPayload) == 12);

// The head word of a timed point in a batch.
namespace point_item {
inline constexpr std::uint32_t kKindMask = 0x3;
inline constexpr std::uint32_t kKindTimed = 0;
inline constexpr std::uint32_t kRelative = 1u << 2;
inline constexpr int kCountShift = 3;
inline constexpr std::uint32_t kCountMask = 0xF;
inline constexpr int kTimeShift = 7;
constexpr std::uint32_t Head(std::uint32_t time, int count, bool relative) {
  return (time << kTimeShift) | ((static_cast<std::uint32_t>(count) & kCountMask) << kCountShift) |
         (relative ? kRelative : 0u) | kKindTimed;
}
}  // namespace point_item

void RegisterPointTableCommands(CommandDispatch& commands, EngineOf engineOf);

}  // namespace sim
