/*
 * Names the 16-bit command codes that callers hand to the board senders together with a payload
 * struct from IxPayload.h, where a comment above each struct gives its codes by number. The codes
 * run without a gap from 220 to 248 and then jump to 255, 800 to 802, 820 and 821, so a range test
 * on the first block misses the rest. Speed pattern and jerk ratio have separate codes for writing
 * and reading.
 */
#pragma once
// Board commands of the interpolation family. Every one goes to target 0.

#include <cstdint>

namespace vexo::IxCmd {

inline constexpr int kTarget = 0;
inline constexpr std::uint16_t kMapAxes = 220;
inline constexpr std::uint16_t kUnmapAxes = 221;
inline constexpr std::uint16_t kSetSpeedPatt = 222;
inline constexpr std::uint16_t kGetSpeedPatt = 223;
inline constexpr std::uint16_t kSetJerkRatio = 224;
inline constexpr std::uint16_t kGetJerkRatio = 225;
inline constexpr std::uint16_t kSplineClearPool = 226;
inline constexpr std::uint16_t kSplineAddObj = 227;
inline constexpr std::uint16_t kSplineRefPoint = 228;
inline constexpr std::uint16_t kSplineBuildObj = 229;
inline constexpr std::uint16_t kLine = 230;
inline constexpr std::uint16_t kLineTo = 231;
inline constexpr std::uint16_t kArcAngR = 232;
inline constexpr std::uint16_t kArcAngA = 233;
inline constexpr std::uint16_t kArcPosR = 234;
inline constexpr std::uint16_t kArcPosA = 235;
inline constexpr std::uint16_t kArc3PR = 236;
inline constexpr std::uint16_t kArc3PA = 237;
inline constexpr std::uint16_t kSplineStart = 238;
inline constexpr std::uint16_t kStop = 239;
inline constexpr std::uint16_t kMprClearPool = 240;
inline constexpr std::uint16_t kMprAddObj = 241;
inline constexpr std::uint16_t kMprRefPoint = 242;
inline constexpr std::uint16_t kMprBuildObj = 243;
inline constexpr std::uint16_t kMprStart = 244;
inline constexpr std::uint16_t kMoveVia = 245;
inline constexpr std::uint16_t kOverrideVia = 246;
inline constexpr std::uint16_t kMastWeight = 247;
inline constexpr std::uint16_t kLineOverrideSpeed = 248;
inline constexpr std::uint16_t kHelical = 255;
inline constexpr std::uint16_t kSplineJsType = 800;
inline constexpr std::uint16_t kSplineJsProp = 801;
inline constexpr std::uint16_t kSplineJerkThresh = 802;
inline constexpr std::uint16_t kSplineTrgOutEnv = 820;
inline constexpr std::uint16_t kSplineTrgOutPos = 821;

// Goes into the SubOp field of the payloads that have one; that field is 32 bits wide in
// IxMastWeightPayload and 16 bits in the others.
inline constexpr std::uint16_t kSubOpSet = 0;
inline constexpr std::uint16_t kSubOpGet = 1;

}  // namespace vexo::IxCmd
