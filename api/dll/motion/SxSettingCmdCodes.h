/*
 * Numbers the board commands for an axis's homing, touch probe, start synchronisation, in-position
 * check, torque features, ring positions, limits and drive outputs. It extends the same SxCmd
 * namespace as the motion commands, so a name used there cannot be defined again here. The
 * matching payloads are in SxSettingPayload.h.
 */
#pragma once
// Board commands of an axis's homing, supervision and drive features.

#include <cstdint>

namespace vexo::SxCmd {

inline constexpr std::uint16_t kSetTouchProbeFunc = 106;
inline constexpr std::uint16_t kGetTouchProbeFunc = 107;
inline constexpr std::uint16_t kSetSyncOtherEnv = 108;
inline constexpr std::uint16_t kGetSyncOtherEnv = 109;
inline constexpr std::uint16_t kSetSyncOtherEnable = 110;
inline constexpr std::uint16_t kGetSyncOtherEnable = 111;
inline constexpr std::uint16_t kMastInp = 122;
// Does the check of 122 with an integer range in counts, so its payload is 8 bytes instead of 12.
inline constexpr std::uint16_t kMastInpCnt = 123;
inline constexpr std::uint16_t kHomeStart = 300;
// The payload is a 32-bit count followed by 4-byte entries, so a full list of 64 axes takes 4 + 64
// x 4 = 260 bytes.
inline constexpr std::uint16_t kHomeStartList = 301;
inline constexpr std::uint16_t kSetHomeOption = 302;
inline constexpr std::uint16_t kGetHomeOption = 303;
inline constexpr std::uint16_t kSetHomeMode = 304;
inline constexpr std::uint16_t kGetHomeMode = 305;
inline constexpr std::uint16_t kSetHomeOffset = 306;
inline constexpr std::uint16_t kGetHomeOffset = 307;
inline constexpr std::uint16_t kSetHomeSpeedPatt = 308;
inline constexpr std::uint16_t kGetHomeSpeedPatt = 309;
inline constexpr std::uint16_t kHomeOffsetEx = 310;
inline constexpr std::uint16_t kAutoTorqValue = 600;
inline constexpr std::uint16_t kAutoTorqLimit = 601;
inline constexpr std::uint16_t kAutoTorqEnable = 602;
inline constexpr std::uint16_t kAutoTorqValMode = 603;
inline constexpr std::uint16_t kAutoTorqMultiVal = 604;
inline constexpr std::uint16_t kRingEnable = 680;
inline constexpr std::uint16_t kRingPosRange = 681;
inline constexpr std::uint16_t kRingDirMode = 682;
inline constexpr std::uint16_t kMaxTorqOfCV = 691;
inline constexpr std::uint16_t kMaxSpdOfCT = 692;
inline constexpr std::uint16_t kMaxProfSpdOfCT = 693;
inline constexpr std::uint16_t kExtStopEnable = 695;
inline constexpr std::uint16_t kExtStopEnv = 696;
inline constexpr std::uint16_t kSoftLimit = 697;
// Shares the 5-byte struct of 695 but has a length of 4, so sizeof is the wrong length here.
inline constexpr std::uint16_t kExtStopOfsDistMode = 698;
inline constexpr std::uint16_t kMulTorqStart = 788;
inline constexpr std::uint16_t kMulTorqStop = 789;
inline constexpr std::uint16_t kZvisEnable = 1070;
inline constexpr std::uint16_t kZvisParam = 1071;
inline constexpr std::uint16_t kDriveDoBit = 1073;
inline constexpr std::uint16_t kDriveDoWord = 1074;

}  // namespace vexo::SxCmd
