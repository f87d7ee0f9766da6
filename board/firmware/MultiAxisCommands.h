#pragma once
// The multi-axis commands the simulated firmware serves: moves and a stop
// of several single axes at once, each axis on its own profile (its own
// speed pattern), all of them taken before the same cycle.
//
// Every payload begins with two 32-bit axis masks, bit a of the first for
// axis a (0-31), bit a - 32 of the second for axis a (32-63).
//   200  velocity moves: two more masks of direction bits (set: negative).
//   201  relative moves, 202 absolute moves: one 64-bit float per masked
//        axis, in ascending axis order; values beyond those are ignored.
//   203  stop: a stop-mode byte (0 slow down, 1 at once) and 3 zero bytes.
// A start is all or nothing: when one axis refuses (result of the first
// refusal), none of them moves. An axis the board does not serve, or empty
// masks, are refused with result::kBadIndex.

#include <cstdint>

#include "firmware/MotionCommands.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kMultiVelocity = 200;
inline constexpr std::uint16_t kMultiRelative = 201;
inline constexpr std::uint16_t kMultiAbsolute = 202;
inline constexpr std::uint16_t kMultiStop = 203;
}  // namespace command

#pragma pack(push, 1)
struct AxisMasks {
  std::uint32_t low;
  std::uint32_t high;
};
struct MultiVelocityPayload {
  AxisMasks axes;
  AxisMasks negative;
};
struct MultiStopPayload {
  AxisMasks axes;
  std::uint8_t mode;
  std::uint8_t reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(AxisMasks) == 8);
static_assert(sizeof(MultiVelocityPayload) == 16);
static_assert(sizeof(MultiStopPayload) == 12);

inline bool HasAxis(const AxisMasks& masks, int axis) {
  return ((axis < 32 ? masks.low : masks.high) >> (axis % 32) & 1u) != 0;
}

void RegisterMultiAxisCommands(CommandDispatch& commands, EngineOf engineOf);

}  // namespace sim
