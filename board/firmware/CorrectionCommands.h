#pragma once
// The position-correction commands of the simulated firmware: size, rows
// and switch of an axis's one-dimensional table, header, values and switch
// of its two-dimensional grid, and clearing both. Settings commands set on
// sub-operation 0 and answer in the same record on 1. An axis the board
// does not serve is refused with result::kBadIndex, as is a row or grid
// point outside the table; a short payload or a value the board cannot
// take with result::kBadPayload.

#include <cstdint>

#include "firmware/MotionCommands.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kCorrectionRowCount = 116;  // CorrectionSizePayload
inline constexpr std::uint16_t kCorrectionRow = 117;       // CorrectionRowPayload
inline constexpr std::uint16_t kCorrectionEnable = 118;    // CorrectionEnablePayload
inline constexpr std::uint16_t kCorrectionClear = 119;     // uint16 axis
inline constexpr std::uint16_t kGridReset = 124;           // int32 axis
inline constexpr std::uint16_t kGridHeader = 125;          // GridHeaderPayload
inline constexpr std::uint16_t kGridValue = 126;           // GridValuePayload
inline constexpr std::uint16_t kGridEnable = 127;          // CorrectionEnablePayload
}  // namespace command

#pragma pack(push, 1)
struct CorrectionSizePayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  std::uint16_t rows;
};
struct CorrectionRowPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  std::uint16_t row;
  std::uint8_t reserved2[2];
  double referencePosition;
  double motorPosition;
};
struct CorrectionEnablePayload {  // 118, 127
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t enable;
};
struct GridHeaderPayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  double targetStart;
  float targetStep;
  std::int32_t targetCount;
  std::int32_t referenceAxis;
  double referenceStart;
  float referenceStep;
  std::int32_t referenceCount;
};
struct GridValuePayload {
  std::uint16_t axis;
  std::uint8_t subOp;
  std::uint8_t reserved;
  std::uint16_t row;
  std::uint16_t column;
  float value;
};
#pragma pack(pop)
static_assert(sizeof(CorrectionSizePayload) == 6);
static_assert(sizeof(CorrectionRowPayload) == 24);
static_assert(sizeof(CorrectionEnablePayload) == 4);
static_assert(sizeof(GridHeaderPayload) == 40);
static_assert(sizeof(GridValuePayload) == 12);

void RegisterCorrectionCommands(CommandDispatch& commands, EngineOf engineOf);

}  // namespace sim
