#pragma once
// The board commands of a map's sensor slow-down (motion/MapMotion.h): the
// sensor input, the slow-down speed, the offset with its reference axis,
// the latch mode, the enable and the restore of the path's speed. Settings
// set on sub-operation 0 and answer on 1 in the same record; a map index
// of 32 or more is refused with result::kBadIndex, another sub-operation,
// a value the board cannot take or a short payload with
// result::kBadPayload.

#include <cstdint>

#include "firmware/CommandDispatch.h"
#include "firmware/MotionCommands.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kMapSlowDownInput = 249;    // MapSlowDownInputPayload
inline constexpr std::uint16_t kMapSlowDownSpeed = 250;    // MapSlowDownSpeedPayload
inline constexpr std::uint16_t kMapSlowDownOffset = 251;   // MapSlowDownOffsetPayload
inline constexpr std::uint16_t kMapSlowDownLatch = 252;    // MapSlowDownBytePayload
inline constexpr std::uint16_t kMapSlowDownEnable = 253;   // MapSlowDownBytePayload
inline constexpr std::uint16_t kMapSlowDownRestore = 254;  // uint16 map
}  // namespace command

#pragma pack(push, 1)
struct MapSlowDownInputPayload {
  std::uint16_t map;
  std::uint8_t subOp;
  std::uint8_t invert;
  std::uint32_t logBitAddr;
  std::int32_t filterCount;
};
struct MapSlowDownSpeedPayload {
  std::uint16_t map;
  std::uint8_t subOp;
  std::uint8_t reserved;
  double speed;
};
struct MapSlowDownOffsetPayload {
  std::uint16_t map;
  std::uint8_t subOp;
  std::uint8_t offsetMode;
  double offset;
  std::uint8_t refAxis;  // 255: none
  std::uint8_t reserved;
};
struct MapSlowDownBytePayload {
  std::uint16_t map;
  std::uint8_t subOp;
  std::uint8_t value;
};
#pragma pack(pop)
static_assert(sizeof(MapSlowDownInputPayload) == 12);
static_assert(sizeof(MapSlowDownSpeedPayload) == 12);
static_assert(sizeof(MapSlowDownOffsetPayload) == 14);
static_assert(sizeof(MapSlowDownBytePayload) == 4);

void RegisterMapSlowDownCommands(CommandDispatch& commands, EngineOf engineOf);

}  // namespace sim
