/*
 * Lays out the byte images that are passed to the board senders together with their length. With
 * packing set to 1 each field starts right after the one before it, so field order and width are
 * the wire format, and the static asserts stop the build when an edit shifts a checked offset or
 * size. The sender writes the board's answer over the bytes it sent, so one struct serves as
 * request and reply. Fill bytes are declared as Reserved fields because packing inserts none.
 */
#pragma once
// Payloads of the interpolation commands, packed as the board reads them.
// Bytes no field names are zero.

#include <cstddef>
#include <cstdint>

#include "NetCtxtConst.h"

#pragma pack(push, 1)
namespace vexo {

// Commands 230, 231 (values), 255 (after a 32-bit float): one 64-bit float
// per map axis.
using IxAxisValues = double[kMaxIxMapAxes];

// Command 220: map, count, then one axis byte each.
struct IxMapAxesPayload {
    std::int32_t Map;
    std::int32_t Count;
    // The unused tail is not sent: three axes make 8 + 3 = 11 bytes.
    std::uint8_t Axes[kMaxIxMapAxes];
};
static_assert(offsetof(IxMapAxesPayload, Axes) == 8);

// Commands 222, 223.
struct IxSpeedPattPayload {
    std::int32_t Map;
    std::uint16_t IsVector;
    std::uint16_t SpdMode;
    float VIni;
    float VEnd;
    float VWork;
    float Acc;
    float Dec;
};
static_assert(sizeof(IxSpeedPattPayload) == 28);

// Commands 224, 225.
struct IxJerkRatioPayload {
    std::int32_t Map;
    float JerkRatio;
};
static_assert(sizeof(IxJerkRatioPayload) == 8);

// Command 247.
struct IxMastWeightPayload {
    std::int32_t Map;
    std::int32_t SubOp;
    // Starts at offset 8, so 8 + 32 x 8 gives the asserted 264 bytes; changing kMaxIxMapAxes
    // breaks the build here.
    double Weights[kMaxIxMapAxes];
};
static_assert(sizeof(IxMastWeightPayload) == 264);

// Commands 227, 241: the board answers the object handle.
struct IxAddObjPayload {
    std::int32_t Map;
    std::int32_t Value;
    std::uint8_t ByteValue;
    // Brings Handle to offset 12 (4 + 4 + 1 + 3). The caller finds the board's handle there only
    // after a direct send, since the list-motion feeder sends a copy of a queued payload.
    std::uint8_t Reserved[3];
    std::int32_t Handle;
};
static_assert(sizeof(IxAddObjPayload) == 16);

// Command 228: up to 8 points.
inline constexpr int kMaxSplineRefPoints = 8;
struct IxSplineRefPointPayload {
    std::int32_t Map;
    std::int32_t Handle;
    std::int32_t Value;
    std::int32_t Count;
    double Points[kMaxSplineRefPoints];
};
static_assert(offsetof(IxSplineRefPointPayload, Points) == 16 && sizeof(IxSplineRefPointPayload) == 80);

// Commands 226, 240 (map), 229 (map, handle).
struct IxObjPayload {
    std::int32_t Map;
    std::int32_t Handle;
};
static_assert(sizeof(IxObjPayload) == 8);

// Command 800.
struct IxJsTypePayload {
    std::int32_t Map;
    std::int32_t Handle;
    std::uint16_t SubOp;
    std::int16_t Type;
};
static_assert(sizeof(IxJsTypePayload) == 12);

// Commands 801, 802.
struct IxObjValuePayload {
    std::int32_t Map;
    std::int32_t Handle;
    std::uint16_t SubOp;
    std::uint16_t Number;
    // Sits at offset 12, off the natural 8-byte alignment of a double, so access it through the
    // packed struct and not through a plain double pointer.
    double Value;
};
static_assert(sizeof(IxObjValuePayload) == 20);

// Command 820.
struct IxTrgOutEnvPayload {
    std::int32_t Map;
    std::int32_t Handle;
    std::uint16_t SubOp;
    std::uint16_t First;
    std::uint16_t Second;
    std::uint16_t Reserved;
};
static_assert(sizeof(IxTrgOutEnvPayload) == 16);

// Command 821.
struct IxTrgOutPosPayload {
    std::int32_t Map;
    std::int32_t Handle;
    std::uint16_t First;
    std::uint16_t Second;
    double Position;
};
static_assert(sizeof(IxTrgOutPosPayload) == 20);

// Command 242.
struct IxMprRefPointPayload {
    std::int32_t Map;
    std::int32_t Handle;
    std::int32_t Value;
    double Point[2];
    // Offset 28 is 12 bytes of integers plus the 16 of Point; default alignment would pad before
    // Point and move this field to 32.
    double PointValue;
    std::uint8_t Mode;
    std::uint8_t Reserved[3];
};
static_assert(sizeof(IxMprRefPointPayload) == 40 && offsetof(IxMprRefPointPayload, PointValue) == 28);

// Command 243: the board answers two values.
struct IxMprBuildPayload {
    std::int32_t Map;
    std::int32_t Handle;
    double Answer[2];
};
static_assert(sizeof(IxMprBuildPayload) == 24);

// Commands 232, 233.
struct IxArcAngPayload {
    std::int32_t Map;
    double First;
    double Second;
    float Angle;
};
static_assert(sizeof(IxArcAngPayload) == 24);

// Commands 234, 235 (integer) and 236, 237 (32-bit float) after four coordinates.
template <class Last>
struct IxArc4Payload {
    std::int32_t Map;
    double Coord[4];
    // Both types in use are 4 bytes wide, so the integer and the float form share one 40-byte
    // layout and the length cannot tell them apart; the command code has to.
    Last Fifth;
};
static_assert(sizeof(IxArc4Payload<std::int32_t>) == 40 && sizeof(IxArc4Payload<float>) == 40);

// Command 255.
struct IxHelicalPayload {
    std::int32_t Map;
    float Value;
    IxAxisValues Positions;
};
static_assert(offsetof(IxHelicalPayload, Positions) == 8);

// Commands 230, 231.
struct IxLinePayload {
    std::int32_t Map;
    // Slot i lies at 4 + 8 x i, so the third axis value starts at byte 20.
    IxAxisValues Values;
};
static_assert(offsetof(IxLinePayload, Values) == 4);

// Commands 238, 244.
struct IxPathStartPayload {
    std::int32_t Map;
    std::int32_t Value;
    std::uint8_t ByteValue;
    std::uint8_t Reserved[3];
};
static_assert(sizeof(IxPathStartPayload) == 12);

// Command 245.
struct IxMoveViaPayload {
    std::uint32_t Map;
    double P2[2];
    double P3[2];
    double Value1;
    double Value2;
    // Follows 4 + 4 x 8 + 2 x 8 = 52 bytes; a field added above it would move both mode bytes.
    std::uint8_t Byte1;
    std::uint8_t Byte2;
    std::uint8_t Reserved[2];
};
static_assert(sizeof(IxMoveViaPayload) == 56 && offsetof(IxMoveViaPayload, Byte1) == 52);

// Command 246: the board answers the byte at 28.
struct IxOverrideTPPayload {
    std::uint32_t Map;
    double TPNew[2];
    double Value;
    std::uint8_t Answer;
    std::uint8_t Reserved[3];
};
static_assert(sizeof(IxOverrideTPPayload) == 32 && offsetof(IxOverrideTPPayload, Answer) == 28);

// Command 239.
struct IxStopPayload {
    std::int32_t Map;
    std::uint8_t StopMode;
    std::uint8_t Reserved[3];
};
static_assert(sizeof(IxStopPayload) == 8);

}  // namespace vexo
#pragma pack(pop)
