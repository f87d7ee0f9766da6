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

// Commands 160 (direction), 167 (count): axis and a 32-bit value.
struct SxAxisIntPayload {
    std::int32_t Axis;
    std::int32_t Value;
};
static_assert(sizeof(SxAxisIntPayload) == 8);

// Command 168: axis, counter, the counter's value answered.
struct SxCounterPayload {
    std::uint16_t Axis;
    std::uint16_t Counter;
    std::int32_t Value;
};
static_assert(sizeof(SxCounterPayload) == 8);

// Command 169: axis, the drive's displayed mode answered.
struct SxModeDisplayPayload {
    std::uint16_t Axis;
    std::uint8_t Mode;
    std::uint8_t Reserved;
};
static_assert(sizeof(SxModeDisplayPayload) == 4);

// Command 130: axis, on (non-zero) or off.
struct SxSvonPayload {
    std::uint16_t Axis;
    std::uint8_t On;
    std::uint8_t Reserved;
};
static_assert(sizeof(SxSvonPayload) == 4);

// Commands 131 (output value), 166 (stop mode): an 8-bit axis and a byte.
struct SxByteAxisPayload {
    std::uint8_t Axis;
    std::uint8_t Value;
};
static_assert(sizeof(SxByteAxisPayload) == 2);

// Commands 161, 162: axis, distance or position.
struct SxMovePayload {
    std::int32_t Axis;
    double Value;
};
static_assert(sizeof(SxMovePayload) == 12);

// Commands 180, 181: axis, distance or position, time.
struct SxMoveInTimePayload {
    std::int32_t Axis;
    double Value;
    double Time;
};
static_assert(sizeof(SxMoveInTimePayload) == 20);

// Commands 164, 165: axis, new distance or target, the board's ignored flag.
struct SxOverridePayload {
    std::int32_t Axis;
    double Value;
    std::uint8_t IsIgnored;
    std::uint8_t Reserved[3];
};
static_assert(sizeof(SxOverridePayload) == 16);

// Command 790: axis, sub-operation, torque (per mille of the rated torque).
struct SxTargTorqPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::int16_t Torque;
};
static_assert(sizeof(SxTargTorqPayload) == 6);

// Command 791: axis, sub-operation, velocity.
struct SxTargVelPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    double Velocity;
};
static_assert(sizeof(SxTargVelPayload) == 12);

}  // namespace vexo
#pragma pack(pop)
