#pragma once
// Payloads of the profile settings of a single axis, packed as the board
// reads them.

#include <cstdint>

#pragma pack(push, 1)

// Commands 102 (rates), 135 (times) and 103 (read): the speed pattern.
struct TEcmSxSpeedPatt {
    std::uint16_t Axis;
    std::uint16_t SpdMode;
    double VIni;
    double VEnd;
    double VWork;
    double Acc;  // rate (102), time (135)
    double Dec;
};
static_assert(sizeof(TEcmSxSpeedPatt) == 44);

namespace vexo {

// Commands 104, 105 (no sub-operation) and 120: a 32-bit float.
struct SxFloatPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;  // 120 only
    std::uint8_t Reserved;
    float Value;
};
static_assert(sizeof(SxFloatPayload) == 8);

// Command 121: minimum acceleration and deceleration times, low speed limit.
struct SxMinAccDecPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    float MinAccTime;
    float MinDecTime;
    double LowLimitVel;
};
static_assert(sizeof(SxMinAccDecPayload) == 20);

// Command 128: the jerk mode.
struct SxJerkModePayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    std::int32_t Mode;
};
static_assert(sizeof(SxJerkModePayload) == 8);

// Command 129: four jerk values.
struct SxJerksPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Reserved;
    double Jerk[4];
};
static_assert(sizeof(SxJerksPayload) == 36);

// Commands 133, 134: secondary acceleration or deceleration.
struct SxSecondaryPayload {
    std::uint16_t Axis;
    std::uint8_t SubOp;
    std::uint8_t Mode;
    double First;
    double Second;
};
static_assert(sizeof(SxSecondaryPayload) == 20);

// Commands 699, 700: an 8-bit axis and a 64-bit float.
struct SxByteAxisDoublePayload {
    std::uint8_t Axis;
    std::uint8_t SubOp;
    double Value;
};
static_assert(sizeof(SxByteAxisDoublePayload) == 10);

}  // namespace vexo
#pragma pack(pop)
