#pragma once
// The position compare commands of the simulated firmware: the one-shot
// compare (900-906) and the continuous compare (920-928).
// Settings set on sub-operation 0 and answer in the same record on 1. An
// axis the board does not serve is refused with result::kBadIndex, as is a
// table index outside the table; a short payload or a value the board
// cannot take with result::kBadPayload.

#include <cstdint>

#include "firmware/MotionCommands.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kCmpOneEnable = 900;        // CmpBytePayload
inline constexpr std::uint16_t kCmpOneCondition = 901;     // CmpConditionPayload
inline constexpr std::uint16_t kCmpOneResult = 902;        // CmpResultPayload, answered
inline constexpr std::uint16_t kCmpOneClear = 903;         // CmpAxisPayload
inline constexpr std::uint16_t kCmpOneChannel = 904;       // CmpChannelPayload
inline constexpr std::uint16_t kCmpOneState = 905;         // CmpBytePayload
inline constexpr std::uint16_t kCmpOneManual = 906;        // uint8 axis
inline constexpr std::uint16_t kCmpContEnable = 920;       // CmpBytePayload
inline constexpr std::uint16_t kCmpContTableSize = 921;    // CmpTableIntPayload
inline constexpr std::uint16_t kCmpContEntry = 922;        // CmpEntryPayload
inline constexpr std::uint16_t kCmpContActiveIndex = 923;  // CmpTableIntPayload
inline constexpr std::uint16_t kCmpContResult = 924;
inline constexpr std::uint16_t kCmpContClear = 925;
inline constexpr std::uint16_t kCmpContChannel = 926;
inline constexpr std::uint16_t kCmpContState = 927;
inline constexpr std::uint16_t kCmpContManual = 928;
}  // namespace command

#pragma pack(push, 1)
struct CmpBytePayload {
  std::uint8_t axis;
  std::uint8_t subOp;
  std::uint8_t value;
};
struct CmpConditionPayload {
  std::uint8_t axis;
  std::uint8_t subOp;
  std::uint8_t counter;
  std::uint8_t method;
  double position;
};
struct CmpResultPayload {
  std::uint16_t axis;
  std::uint8_t reserved[2];
  std::int32_t count;
  double lastPosition;
};
struct CmpAxisPayload {
  std::uint16_t axis;
  std::uint8_t reserved[2];
};
struct CmpChannelPayload {
  std::uint8_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved[2];
  std::uint32_t logBitAddr;
  std::uint16_t logic;
  std::uint16_t onTime;
};
struct CmpTableIntPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  std::int32_t value;
};
struct CmpEntryPayload {
  std::uint8_t axis;
  std::uint8_t subOp;
  std::uint16_t index;
  std::uint16_t counter;
  std::uint16_t method;
  double position;
};
#pragma pack(pop)
static_assert(sizeof(CmpBytePayload) == 3);
static_assert(sizeof(CmpConditionPayload) == 12);
static_assert(sizeof(CmpResultPayload) == 16);
static_assert(sizeof(CmpAxisPayload) == 4);
static_assert(sizeof(CmpChannelPayload) == 12);
static_assert(sizeof(CmpTableIntPayload) == 8);
static_assert(sizeof(CmpEntryPayload) == 16);

void RegisterCompareCommands(CommandDispatch& commands, EngineOf engineOf);

}  // namespace sim
