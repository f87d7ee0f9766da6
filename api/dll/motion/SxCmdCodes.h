/*
 * Numbers the board commands for an axis's moves, speed profile, units, servo and drive modes,
 * along with the target, time-outs and sub-operation bytes that go with them. The code tells the
 * board how to read the bytes that follow, so it must be sent with the payload struct documented
 * for its number. Some settings have separate set and get codes, while others use one code and
 * choose through the payload's SubOp byte.
 */
#pragma once
// Board commands of the single-axis family.

#include <cstdint>

namespace vexo::SxCmd {

inline constexpr std::uint16_t kGetSlaveAxisLayout = 61;
inline constexpr std::uint16_t kSetMioProp = 100;
inline constexpr std::uint16_t kGetMioProp = 101;
inline constexpr std::uint16_t kSetSpeedPatt = 102;
inline constexpr std::uint16_t kGetSpeedPatt = 103;
// Shares SxFloatPayload with 120 but leaves SubOp unused, because setting and reading have codes
// of their own.
inline constexpr std::uint16_t kSetJerkRatio = 104;
inline constexpr std::uint16_t kGetJerkRatio = 105;
inline constexpr std::uint16_t kSetUnitDist = 112;
inline constexpr std::uint16_t kGetUnitDist = 113;
inline constexpr std::uint16_t kSetUnitSpeed = 114;
inline constexpr std::uint16_t kGetUnitSpeed = 115;
inline constexpr std::uint16_t kSpeedRatio = 120;
inline constexpr std::uint16_t kMinAccDecTime = 121;
inline constexpr std::uint16_t kJerkMode = 128;
inline constexpr std::uint16_t kJerks = 129;
inline constexpr std::uint16_t kSetSvon = 130;
inline constexpr std::uint16_t kSetAlmRst = 131;
inline constexpr std::uint16_t kResetAlm = 132;
inline constexpr std::uint16_t kSecondaryAcc = 133;
inline constexpr std::uint16_t kSecondaryDec = 134;
// Takes the same 44-byte TEcmSxSpeedPatt as 102, but Acc and Dec are times here and rates there.
inline constexpr std::uint16_t kSetSpeedPattTimes = 135;
inline constexpr std::uint16_t kVMove = 160;
inline constexpr std::uint16_t kMoveRel = 161;
inline constexpr std::uint16_t kMoveAbs = 162;
inline constexpr std::uint16_t kOverrideSpeed = 163;
inline constexpr std::uint16_t kOverrideMove = 164;
inline constexpr std::uint16_t kOverrideMoveTo = 165;
inline constexpr std::uint16_t kStop = 166;
inline constexpr std::uint16_t kSetCount = 167;
inline constexpr std::uint16_t kGetCounter = 168;
inline constexpr std::uint16_t kGetOpModeDisp = 169;
inline constexpr std::uint16_t kMoveRelInTime = 180;
inline constexpr std::uint16_t kMoveAbsInTime = 181;
inline constexpr std::uint16_t kOperMode = 690;
inline constexpr std::uint16_t kVelCorrRatio = 699;
inline constexpr std::uint16_t kRdpOffset = 700;
inline constexpr std::uint16_t kTargTorq = 790;
inline constexpr std::uint16_t kTargVel = 791;

inline constexpr int kAxisTarget = 0;  // every single-axis command goes to target 0

// Time-outs of the servo command through the normal and the fast sender.
inline constexpr std::uint16_t kSvonTimeoutMs = 3000;
inline constexpr std::uint16_t kSvonFastTimeoutMs = 1000;

// The sub-operation byte of a setting command.
inline constexpr std::uint8_t kSubOpSet = 0;
// The answer to a read comes back over the payload that asked for it.
inline constexpr std::uint8_t kSubOpGet = 1;

// The motion-I/O property that holds the axis's status-record type.
inline constexpr std::int32_t kMioPropStsRecType = 60;

}  // namespace vexo::SxCmd
