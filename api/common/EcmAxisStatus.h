#pragma once
// Reading aids for the motion status section of the input image: the
// section header TEcmMotInPDOHeader and the per-axis TEcmAxisStatus record
// (both declared in the public header, since applications get pointers to
// them).

#include <cstddef>
#include <cstdint>

#include "SharedWord.h"
#include "VexoEcatRecords.h"

namespace vexo::MotHeader {
inline constexpr std::uint32_t kHwEmergency = 0x1;
inline constexpr std::uint32_t kSwEmergency = 0x2;
}  // namespace vexo::MotHeader

namespace vexo::AxisSts {

// Bytes of a status record by its type; 0 for an unknown type.
constexpr std::size_t RecordSize(unsigned recType) {
    switch (recType) {
        case 0: return offsetof(TEcmAxisStatus, Torq);
        case 1: return offsetof(TEcmAxisStatus, Tp0PosEdge);
        case 2: return offsetof(TEcmAxisStatus, Tp0NegEdge);
        case 3: return sizeof(TEcmAxisStatus);
        default: return 0;
    }
}
static_assert(RecordSize(0) == 24 && RecordSize(1) == 26 && RecordSize(2) == 30 && RecordSize(3) == 42);

// Offset of the motion state inside a record: the driver writes its
// move-posted mark there.
inline constexpr std::size_t kMstOffset = offsetof(TEcmAxisStatus, Mst);

// Bits of StsBits.
inline constexpr BitField Tp0Status{0, 3};
inline constexpr BitField Tp1Status{3, 3};
inline constexpr BitField SlowDownInput{6, 1};

// Bits of Flg.
inline constexpr std::uint16_t kFlgServoOn = 1u << 2;
inline constexpr std::uint16_t kFlgAlarm = 1u << 3;
inline constexpr std::uint16_t kFlgStateIsError = 1u << 8;  // Mst is an error whatever its sign
inline constexpr std::uint16_t kFlgHoming = 1u << 14;

// Motion states with a meaning of their own.
inline constexpr std::int16_t kMstIdle = 0;
inline constexpr std::int16_t kMstSlowDown = 6;
inline constexpr std::int16_t kMstHoming = 7;
inline constexpr std::int16_t kMstMsSlaveStarted = 13;
inline constexpr std::int16_t kMstMovePosted = 14;  // written by the driver until the board answers
// The drive is under velocity or torque control (operation mode 9, 10): busy
// while its drive is in operation, no motion of the board's own.
inline constexpr std::int16_t kMstVelocityControl = 9;
inline constexpr std::int16_t kMstTorqueControl = 10;
// A motion ended because its drive left operation (also when its slave was
// cut off or left OP).
inline constexpr std::int16_t kMstDriveLeftOp = -2;

}  // namespace vexo::AxisSts
