/*
 * Lays out, byte for byte, the records that carry one-dimensional tables and two-dimensional grids
 * to the board, along with their command codes and timeout. Packing removes the compiler's
 * padding, so gaps are spelled out as reserved fields, and the size checks stop the build when an
 * edit shifts a record.
 */
#pragma once
// Board records of the position-correction commands, and the records the
// correction exports and the file loader use.

#include <cstddef>
#include <cstdint>

#include "VexoEcatRecords.h"

namespace vexo {

namespace PosCorrCmd {
inline constexpr std::uint16_t kTableSize = 116;
inline constexpr std::uint16_t kTableRow = 117;
inline constexpr std::uint16_t kEnable = 118;
inline constexpr std::uint16_t kClear = 119;
inline constexpr std::uint16_t kGridReset = 124;
inline constexpr std::uint16_t kGridHeader = 125;
inline constexpr std::uint16_t kGridValue = 126;
inline constexpr std::uint16_t kGridEnable = 127;
inline constexpr std::uint16_t kTimeoutMs = 1000;
}  // namespace PosCorrCmd

#pragma pack(push, 1)
// Rows has 16 bits, so 65535 is the largest table it can announce.
struct PosCorrSizePayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::uint16_t Rows;
};
// Reserved2 brings the fields before the doubles to 2+1+1+2+2 = 8 bytes, so RefCmdPos starts at
// offset 8, as asserted below.
struct PosCorrRowPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::uint16_t Row;
    std::uint8_t Reserved2[2];
    double RefCmdPos;
    double ActMotorPos;
};
struct PosCorrEnablePayload {  // 118, 127
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Enable;
};
struct PosCorrClearPayload {
    std::uint16_t Axis;
};
struct PosCorr2DResetPayload {
    std::int32_t Axis;
};
// 4 + 20 + 16 = 40 bytes: bytes 20-23 of the header record have no place here.
struct PosCorr2DHeaderPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::uint8_t TargetPart[20];     // the header record's bytes 0-19
    std::uint8_t ReferencePart[16];  // the header record's bytes 24-39
};
struct PosCorr2DValuePayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::uint16_t Row;
    std::uint16_t Column;
    float Value;
};
#pragma pack(pop)
static_assert(sizeof(PosCorrSizePayload) == 6);
static_assert(sizeof(PosCorrRowPayload) == 24);
static_assert(offsetof(PosCorrRowPayload, RefCmdPos) == 8);
static_assert(sizeof(PosCorrEnablePayload) == 4);
static_assert(sizeof(PosCorrClearPayload) == 2);
static_assert(sizeof(PosCorr2DResetPayload) == 4);
static_assert(sizeof(PosCorr2DHeaderPayload) == 40);
static_assert(sizeof(PosCorr2DValuePayload) == 12);

}  // namespace vexo
