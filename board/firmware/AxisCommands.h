#pragma once
// The drive-axis family of board commands the simulated firmware serves so
// far: a drive slave's axis layout, the axes' motion-I/O properties and
// their unit distance and unit speed. Axes are the network's axes 0-63;
// another axis is refused with result::kBadIndex.

#include <cstdint>
#include <functional>

#include "firmware/CommandDispatch.h"
#include "firmware/NetworkEngine.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kGetSlaveAxisLayout = 61;  // target: slave index; answers TEcSlvAxisLayout
inline constexpr std::uint16_t kSetMioProperty = 100;     // AxisPropertyPayload
inline constexpr std::uint16_t kGetMioProperty = 101;     // AxisPropertyPayload, value answered
inline constexpr std::uint16_t kSetUnitDistance = 112;    // AxisUnitPayload
inline constexpr std::uint16_t kGetUnitDistance = 113;    // AxisUnitPayload, value answered
inline constexpr std::uint16_t kSetUnitSpeed = 114;
inline constexpr std::uint16_t kGetUnitSpeed = 115;
}  // namespace command

#pragma pack(push, 1)
struct AxisPropertyPayload {
  std::uint16_t axis;
  std::uint16_t property;
  std::int32_t value;
};
struct AxisUnitPayload {
  std::int32_t axis;
  double value;
};
#pragma pack(pop)
static_assert(sizeof(AxisPropertyPayload) == 8);
static_assert(sizeof(AxisUnitPayload) == 12);

void RegisterAxisCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf);

}  // namespace sim
