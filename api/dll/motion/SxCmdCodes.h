#pragma once
// Board commands of the single-axis family used by routing and axis units.

#include <cstdint>

namespace vexo::SxCmd {

inline constexpr std::uint16_t kSetMioProp = 100;
inline constexpr std::uint16_t kGetMioProp = 101;
inline constexpr std::uint16_t kSetUnitDist = 112;
inline constexpr std::uint16_t kGetUnitDist = 113;
inline constexpr std::uint16_t kSetUnitSpeed = 114;
inline constexpr std::uint16_t kGetUnitSpeed = 115;
inline constexpr std::uint16_t kMoveRel = 161;
inline constexpr std::uint16_t kMoveAbs = 162;
inline constexpr std::uint16_t kOperMode = 690;
inline constexpr std::uint16_t kGetSlaveAxisLayout = 61;

inline constexpr int kAxisTarget = 0;  // every single-axis command goes to target 0

// The motion-I/O property that holds the axis's status-record type.
inline constexpr std::int32_t kMioPropStsRecType = 60;

}  // namespace vexo::SxCmd
