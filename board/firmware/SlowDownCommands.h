#pragma once
// The board commands of the sensor slow-downs (motion/SensorSlowDown.h):
// an axis's (940-945) and a map's path's (249-254), twins with the same
// records but for the map's offset, which brings a reference axis along:
// the sensor input, the slow-down speed, the offset, the latch mode, the
// enable and the restore of the speed. Settings set on sub-operation 0 and
// answer on 1 in the same record; an axis the board does not serve or a
// map index of 32 or more is refused with result::kBadIndex, another
// sub-operation, a point the board cannot read, a value the board cannot
// take or a short payload with result::kBadPayload.

#include <cstdint>

#include "firmware/CommandDispatch.h"
#include "firmware/MotionCommands.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kMapSlowDownInput = 249;    // SlowDownInputPayload
inline constexpr std::uint16_t kMapSlowDownSpeed = 250;    // SlowDownSpeedPayload
inline constexpr std::uint16_t kMapSlowDownOffset = 251;   // MapSlowDownOffsetPayload
inline constexpr std::uint16_t kMapSlowDownLatch = 252;    // SlowDownBytePayload
inline constexpr std::uint16_t kMapSlowDownEnable = 253;   // SlowDownBytePayload
inline constexpr std::uint16_t kMapSlowDownRestore = 254;  // uint16 map
inline constexpr std::uint16_t kSlowDownInput = 940;       // SlowDownInputPayload
inline constexpr std::uint16_t kSlowDownSpeed = 941;       // SlowDownSpeedPayload
inline constexpr std::uint16_t kSlowDownOffset = 942;      // SlowDownOffsetPayload
inline constexpr std::uint16_t kSlowDownLatch = 943;       // SlowDownBytePayload
inline constexpr std::uint16_t kSlowDownEnable = 944;      // SlowDownBytePayload
inline constexpr std::uint16_t kSlowDownRestore = 945;     // uint16 axis
}  // namespace command

// `index` is the axis or the map.
#pragma pack(push, 1)
struct SlowDownInputPayload {
  std::uint16_t index;
  std::uint8_t subOp;
  std::uint8_t invert;
  std::uint32_t logBitAddr;
  std::int32_t filterCount;
};
struct SlowDownSpeedPayload {
  std::uint16_t index;
  std::uint8_t subOp;
  std::uint8_t reserved;
  double speed;
};
struct SlowDownOffsetPayload {
  std::uint16_t index;
  std::uint8_t subOp;
  std::uint8_t offsetMode;
  double offset;
};
struct MapSlowDownOffsetPayload {
  std::uint16_t index;
  std::uint8_t subOp;
  std::uint8_t offsetMode;
  double offset;
  std::uint8_t refAxis;  // 255: none
  std::uint8_t reserved;
};
struct SlowDownBytePayload {
  std::uint16_t index;
  std::uint8_t subOp;
  std::uint8_t value;
};
#pragma pack(pop)
static_assert(sizeof(SlowDownInputPayload) == 12);
static_assert(sizeof(SlowDownSpeedPayload) == 12);
static_assert(sizeof(SlowDownOffsetPayload) == 12);
static_assert(sizeof(MapSlowDownOffsetPayload) == 14);
static_assert(sizeof(SlowDownBytePayload) == 4);

void RegisterSlowDownCommands(CommandDispatch& commands, EngineOf engineOf);

}  // namespace sim
