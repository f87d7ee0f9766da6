#pragma once
// Payloads of the single-axis commands, packed as the board reads them.

#include <cstdint>

#pragma pack(push, 1)
namespace vexo {

// Commands 112-115: axis and a unit value.
struct SxUnitPayload {
    std::int32_t Axis;
    double Value;
};
static_assert(sizeof(SxUnitPayload) == 12);

// Commands 100, 101: axis, property id, value.
struct SxMioPropPayload {
    std::uint16_t Axis;
    std::uint16_t PropId;
    std::int32_t Value;
};
static_assert(sizeof(SxMioPropPayload) == 8);

// Command 690: axis, sub-operation (0 set, 1 read), mode.
struct SxOperModePayload {
    std::uint8_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Mode;
};
static_assert(sizeof(SxOperModePayload) == 3);

}  // namespace vexo
#pragma pack(pop)
