#pragma once
// The interpolation commands the simulated firmware serves: maps of 2 to 32
// axes, their speed pattern, jerk ratio and master weights, the spline and
// multi-point line object pools, path moves (lines, arcs, helices, splines,
// multi-point lines, moves through a passing point with a new passing
// point while they run), the speed override and the map's stop.
//
// Every command names its map (0-31) first; a map index outside that is
// refused with result::kBadIndex, and so is a path move on a map that has
// no axes. Coordinates travel in the axes' user units, one value per map
// axis in the map's order; angles in degrees, positive turning from the
// map's first axis towards its second. Moves marked relative take their
// coordinates from where the map's axes stand.
//
//   230/231 line: the end point (distances / target).
//   232/233 arc by angle: the centre in the first two axes, the angle.
//   234/235 arc by end point: the centre and the end point in the first two
//           axes; direction 0 turns positive, any other value negative. An
//           end point off the start's circle by more than a count is refused.
//   236/237 arc through three points: a passing point and an end point; the
//           arc runs from the start through both. A non-zero angle runs that
//           far along the circle instead of stopping at the end point.
//   255     helix: the centre (relative) in the first two axes, the other
//           axes' distances; it turns by the angle while the other axes
//           move in proportion.
//   238/244 spline and multi-point line start: a built object's handle and
//           0 (its points are positions) or 1 (offsets from the start).
//   245     move through a passing point in the first two axes: the passing
//           and end points; a work speed and an acceleration (not above 0:
//           the map's pattern); 0 positions or 1 offsets; 0 straight to the
//           point and on, 1 on a curve through it.
//   246     a new passing point (and work speed, not above 0: unchanged) for
//           the running move through a point; answers 1 when ignored.
//   239     stop: 0 slow down along the path, 1 at once.
//   248     the running path takes the map's present speed pattern.
//
// Pools: 227/241 add an object (points it takes, 0 for the most; an
// option byte kept) answering its handle; 228 sets a spline reference
// point (its index, then one coordinate per map axis, at most 8); 242 a
// multi-point line point (index, x, y, corner value, corner mode 0-2); 229
// and 243 build, 243 answering the path's length from its first point and
// the time the map's pattern takes for it. The spline settings 800-802 and
// 820 are kept per object and answered back; 821 answers reference point
// (first selector)'s coordinate on map axis (second selector).

#include <cstdint>

#include "firmware/MotionCommands.h"

namespace sim {

namespace command {
inline constexpr std::uint16_t kMapAxes = 220;
inline constexpr std::uint16_t kUnmapAxes = 221;
inline constexpr std::uint16_t kSetMapSpeed = 222;
inline constexpr std::uint16_t kGetMapSpeed = 223;
inline constexpr std::uint16_t kSetMapJerkRatio = 224;
inline constexpr std::uint16_t kGetMapJerkRatio = 225;
inline constexpr std::uint16_t kSplineClear = 226;
inline constexpr std::uint16_t kSplineAdd = 227;
inline constexpr std::uint16_t kSplinePoints = 228;
inline constexpr std::uint16_t kSplineBuild = 229;
inline constexpr std::uint16_t kLineRelative = 230;
inline constexpr std::uint16_t kLineAbsolute = 231;
inline constexpr std::uint16_t kArcAngleRelative = 232;
inline constexpr std::uint16_t kArcAngleAbsolute = 233;
inline constexpr std::uint16_t kArcEndRelative = 234;
inline constexpr std::uint16_t kArcEndAbsolute = 235;
inline constexpr std::uint16_t kArc3PRelative = 236;
inline constexpr std::uint16_t kArc3PAbsolute = 237;
inline constexpr std::uint16_t kSplineStart = 238;
inline constexpr std::uint16_t kMapStop = 239;
inline constexpr std::uint16_t kPolylineClear = 240;
inline constexpr std::uint16_t kPolylineAdd = 241;
inline constexpr std::uint16_t kPolylinePoint = 242;
inline constexpr std::uint16_t kPolylineBuild = 243;
inline constexpr std::uint16_t kPolylineStart = 244;
inline constexpr std::uint16_t kMoveVia = 245;
inline constexpr std::uint16_t kOverrideVia = 246;
inline constexpr std::uint16_t kMasterWeights = 247;
inline constexpr std::uint16_t kMapOverrideSpeed = 248;
inline constexpr std::uint16_t kHelical = 255;
inline constexpr std::uint16_t kSplineSmoothingType = 800;
inline constexpr std::uint16_t kSplineSmoothingProperty = 801;
inline constexpr std::uint16_t kSplineJerkThreshold = 802;
inline constexpr std::uint16_t kSplineTriggerSetup = 820;
inline constexpr std::uint16_t kSplineTriggerPosition = 821;
}  // namespace command

#pragma pack(push, 1)
struct MapAxesHeader {  // 220, followed by `count` axis bytes
  std::int32_t map;
  std::int32_t count;
};
struct MapSpeedPayload {  // 222, 223
  std::int32_t map;
  std::uint16_t kind;
  std::uint16_t mode;
  float startSpeed;
  float endSpeed;
  float workSpeed;
  float acceleration;
  float deceleration;
};
struct MapFloatPayload {  // 224, 225
  std::int32_t map;
  float value;
};
struct MasterWeightsPayload {  // 247
  std::int32_t map;
  std::int32_t subOp;
  double weights[32];
};
struct AddObjectPayload {  // 227, 241
  std::int32_t map;
  std::int32_t capacity;
  std::uint8_t option;
  std::uint8_t reserved[3];
  std::int32_t handle;  // answered
};
struct SplinePointsHeader {  // 228, followed by `count` doubles
  std::int32_t map;
  std::int32_t handle;
  std::int32_t index;
  std::int32_t count;
};
struct ObjectPayload {  // 229
  std::int32_t map;
  std::int32_t handle;
};
struct SmoothingTypePayload {  // 800
  std::int32_t map;
  std::int32_t handle;
  std::uint16_t subOp;
  std::int16_t type;
};
struct ObjectValuePayload {  // 801, 802
  std::int32_t map;
  std::int32_t handle;
  std::uint16_t subOp;
  std::uint16_t number;
  double value;
};
struct TriggerSetupPayload {  // 820
  std::int32_t map;
  std::int32_t handle;
  std::uint16_t subOp;
  std::uint16_t first;
  std::uint16_t second;
  std::uint16_t reserved;
};
struct TriggerPositionPayload {  // 821
  std::int32_t map;
  std::int32_t handle;
  std::uint16_t first;
  std::uint16_t second;
  double position;  // answered
};
struct PolylinePointPayload {  // 242
  std::int32_t map;
  std::int32_t handle;
  std::int32_t index;
  double x;
  double y;
  double value;
  std::uint8_t mode;
  std::uint8_t reserved[3];
};
struct PolylineBuildPayload {  // 243
  std::int32_t map;
  std::int32_t handle;
  double length;   // answered
  double seconds;  // answered
};
struct ArcAnglePayload {  // 232, 233
  std::int32_t map;
  double centreX;
  double centreY;
  float angle;
};
struct ArcEndPayload {  // 234, 235
  std::int32_t map;
  double centreX;
  double centreY;
  double endX;
  double endY;
  std::int32_t direction;
};
struct Arc3PPayload {  // 236, 237
  std::int32_t map;
  double viaX;
  double viaY;
  double endX;
  double endY;
  float angle;
};
struct HelicalHeader {  // 255, followed by one double per map axis
  std::int32_t map;
  float angle;
};
struct PathStartPayload {  // 238, 244
  std::int32_t map;
  std::int32_t handle;
  std::uint8_t relative;
  std::uint8_t reserved[3];
};
struct MoveViaPayload {  // 245
  std::uint32_t map;
  double viaX;
  double viaY;
  double endX;
  double endY;
  double workSpeed;
  double acceleration;
  std::uint8_t relative;
  std::uint8_t smooth;
  std::uint8_t reserved[2];
};
struct OverrideViaPayload {  // 246
  std::uint32_t map;
  double viaX;
  double viaY;
  double workSpeed;
  std::uint8_t ignored;  // answered
  std::uint8_t reserved[3];
};
struct MapStopPayload {  // 239
  std::int32_t map;
  std::uint8_t mode;
  std::uint8_t reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(MapAxesHeader) == 8);
static_assert(sizeof(MapSpeedPayload) == 28);
static_assert(sizeof(MapFloatPayload) == 8);
static_assert(sizeof(MasterWeightsPayload) == 264);
static_assert(sizeof(AddObjectPayload) == 16);
static_assert(sizeof(SplinePointsHeader) == 16);
static_assert(sizeof(ObjectPayload) == 8);
static_assert(sizeof(SmoothingTypePayload) == 12);
static_assert(sizeof(ObjectValuePayload) == 20);
static_assert(sizeof(TriggerSetupPayload) == 16);
static_assert(sizeof(TriggerPositionPayload) == 20);
static_assert(sizeof(PolylinePointPayload) == 40);
static_assert(sizeof(PolylineBuildPayload) == 24);
static_assert(sizeof(ArcAnglePayload) == 24);
static_assert(sizeof(ArcEndPayload) == 40);
static_assert(sizeof(Arc3PPayload) == 40);
static_assert(sizeof(HelicalHeader) == 8);
static_assert(sizeof(PathStartPayload) == 12);
static_assert(sizeof(MoveViaPayload) == 56);
static_assert(sizeof(OverrideViaPayload) == 32);
static_assert(sizeof(MapStopPayload) == 8);

// Maps, their settings, path moves, stops and overrides.
void RegisterInterpolationCommands(CommandDispatch& commands, EngineOf engineOf);
// The spline and multi-point line pools and the spline settings.
void RegisterPathPoolCommands(CommandDispatch& commands, EngineOf engineOf);

}  // namespace sim
