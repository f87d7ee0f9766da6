// The spline and multi-point line object pools of the interpolation maps,
// and the settings of spline objects.

#include <cmath>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/InterpolationCommands.h"

namespace sim {

namespace {

using motion::MapMotion;
using motion::PolylineObject;
using motion::SplineObject;

// A spline object takes at most this many coordinates per reference point.
constexpr int kMaxSplineAxes = 8;
// Settings a spline object keeps at most per kind.
constexpr std::size_t kMaxObjectSettings = 64;

// Range-checks the map number before the lookup, so a negative or too large number from a payload
// yields null instead of reaching Map.
MapMotion* MapNamed(NetworkModel& model, std::int32_t map) {
  return map >= 0 && map < motion::InterpolationMaps::kMaps ? model.axes.Maps().Map(map) : nullptr;
}

// Picks the pool at compile time. The two pools have different types, so the return type is
// deduced per instantiation, and if constexpr discards the other branch, whose type would conflict
// with it.
template <bool Spline>
auto& PoolOf(MapMotion& engine) {
  if constexpr (Spline) {
    return engine.Splines();
  } else {
    return engine.Polylines();
  }
}

template <bool Spline>
CommandReply ClearPool(NetworkModel& model, const FirmwareCommand& command) {
  const auto map = RecordIn<std::int32_t>(command.payload);
  if (!map) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, *map);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  PoolOf<Spline>(*engine).Clear();
  return Done();
}

// Reserves an object in the map's spline or polyline pool. The answer is the request record with
// the handle filled in; later commands name the object by map and handle together.
template <bool Spline>
CommandReply AddObject(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<AddObjectPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, payload->map);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  const auto handle = PoolOf<Spline>(*engine).Add(payload->capacity, payload->option);
  // An empty result from Add is reported as full storage, whatever capacity or option was asked
  // for.
  if (!handle) return Refuse(result::kStorageFull);
  payload->handle = *handle;
  return AnswerRecord(*payload);
}

// Finds the object that a command names. An unknown map and an unknown handle both give null and
// set refusal to kBadIndex; on success refusal is left untouched. A non-null result also proves
// that the map exists, which is why callers may then dereference Maps().Map(...) without another
// check.
template <bool Spline, class Object = std::conditional_t<Spline, SplineObject, PolylineObject>>
Object* ObjectNamed(NetworkModel& model, std::int32_t map, std::int32_t handle, std::int32_t& refusal) {
  MapMotion* engine = MapNamed(model, map);
  Object* object = engine != nullptr ? PoolOf<Spline>(*engine).Find(handle) : nullptr;
  if (object == nullptr) refusal = result::kBadIndex;
  return object;
}

// Stores one reference point of a spline, given as a header followed by one double per map axis.
CommandReply SplinePoints(NetworkModel& model, const FirmwareCommand& command) {
  const auto header = RecordIn<SplinePointsHeader>(command.payload);
  if (!header) return Refuse(result::kBadPayload);
  std::int32_t refusal = 0;
  SplineObject* object = ObjectNamed<true>(model, header->map, header->handle, refusal);
  if (object == nullptr) return Refuse(refusal);
  // One coordinate per map axis.
  const int axes = model.axes.Maps().Map(header->map)->AxisCount();
  // The payload size must match exactly, with no spare bytes. A map of 3 axes needs a count of 3
  // and 24 bytes after the header. The limit on axes also keeps the loop below from filling more
  // than kMaxSplineAxes coordinates.
  if (header->count != axes || axes > kMaxSplineAxes ||
      command.payload.size() != sizeof(SplinePointsHeader) + 8 * static_cast<std::size_t>(axes)) {
    return Refuse(result::kBadPayload);
  }
  motion::PathPoint point{};
  // The coordinates are gathered in a local point, so a NaN or infinity in a later one refuses the
  // command before the object has changed. Coordinates past the map's axes stay 0.
  for (int i = 0; i < axes; ++i) {
    const auto value = RecordIn<double>(command.payload, sizeof(SplinePointsHeader) + 8 * static_cast<std::size_t>(i));
    if (!value || !std::isfinite(*value)) return Refuse(result::kBadPayload);
    point[static_cast<std::size_t>(i)] = *value;
  }
  // The index is judged by SetObjectPoint; its refusal is answered as a bad payload, not as a bad
  // index.
  return motion::SetObjectPoint(*object, header->index, point) ? Done() : Refuse(result::kBadPayload);
}

CommandReply PolylinePoint(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<PolylinePointPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  std::int32_t refusal = 0;
  PolylineObject* object = ObjectNamed<false>(model, payload->map, payload->handle, refusal);
  if (object == nullptr) return Refuse(refusal);
  // Checked before the point is stored, because a NaN or infinity would carry on into the path
  // length and duration that BuildPolyline computes.
  if (!std::isfinite(payload->x) || !std::isfinite(payload->y) || !std::isfinite(payload->value) ||
      payload->mode > motion::kCornerDistance) {
    return Refuse(result::kBadPayload);
  }
  const motion::PolylinePoint point{payload->x, payload->y, payload->value, payload->mode};
  return motion::SetObjectPoint(*object, payload->index, point) ? Done() : Refuse(result::kBadPayload);
}

// Marks a spline as built. No geometry is computed here; the one condition is that the object has
// at least one point.
CommandReply BuildSpline(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<ObjectPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  std::int32_t refusal = 0;
  SplineObject* object = ObjectNamed<true>(model, payload->map, payload->handle, refusal);
  if (object == nullptr) return Refuse(refusal);
  if (object->points.empty()) return Refuse(result::kBadPayload);
  object->built = true;
  return Done();
}

// Marks a polyline as built and answers its length and travel time. The object counts as built
// even when no path or motion profile can be made from it; the figures are then 0.
CommandReply BuildPolyline(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<PolylineBuildPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  std::int32_t refusal = 0;
  PolylineObject* object = ObjectNamed<false>(model, payload->map, payload->handle, refusal);
  if (object == nullptr) return Refuse(refusal);
  if (object->points.empty()) return Refuse(result::kBadPayload);
  object->built = true;
  // The path from the first point on, and the time the map's pattern takes for it.
  MapMotion& engine = *model.axes.Maps().Map(payload->map);
  // The path starts at the object's own first point, not at the present position of the axes, so
  // the length excludes any approach to it.
  motion::PathPoint first{};
  first[0] = object->points.front().x;
  first[1] = object->points.front().y;
  // A polyline point has an x and a y, so the path is made with at least two axes even on a map
  // that has fewer.
  const int axes = std::max(engine.AxisCount(), 2);
  const auto path = motion::PolylinePath(*object, first, axes, false);
  payload->length = path ? path->Length() : 0.0;
  payload->seconds = 0.0;
  // The time needs a path, a map of two or more axes, a pattern along the path and a profile that
  // covers the length. If one of these is absent, seconds stays 0 while the length is still
  // answered.
  if (path && engine.AxisCount() >= 2) {
    if (const auto pattern = engine.PatternAlong(model.axes, *path)) {
      if (const auto profile = motion::MotionProfile::ToDistance(path->Length(), pattern->startSpeed,
                                                                 pattern->workSpeed, pattern->endSpeed, pattern->shape)) {
        payload->seconds = profile->Duration();
      }
    }
  }
  return AnswerRecord(*payload);
}

// A setting kept in a map of numbered values.
bool Keep(std::map<std::uint16_t, double>& settings, std::uint16_t number, double value) {
  // The limit applies to new numbers only. With 64 settings stored, a number already present can
  // still be changed, but a 65th number is refused. Non-finite values are refused in either case.
  if (!std::isfinite(value) || (!settings.contains(number) && settings.size() >= kMaxObjectSettings)) return false;
  settings[number] = value;
  return true;
}

// Reads or sets the smoothing type. A set keeps the type as given, without a range check; a
// sub-operation other than get or set is refused.
CommandReply SmoothingType(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<SmoothingTypePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  std::int32_t refusal = 0;
  SplineObject* object = ObjectNamed<true>(model, payload->map, payload->handle, refusal);
  if (object == nullptr) return Refuse(refusal);
  if (payload->subOp == kSubOpGet) {
    payload->type = object->smoothingType;
    return AnswerRecord(*payload);
  }
  if (payload->subOp != kSubOpSet) return Refuse(result::kBadPayload);
  object->smoothingType = payload->type;
  return Done();
}

// Serves the get and set commands of a spline's numbered settings. The template argument is a
// pointer to the map member to work on, so smoothing properties and jerk thresholds share this
// code.
template <std::map<std::uint16_t, double> SplineObject::*Settings>
CommandReply NumberedValue(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<ObjectValuePayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  std::int32_t refusal = 0;
  SplineObject* object = ObjectNamed<true>(model, payload->map, payload->handle, refusal);
  if (object == nullptr) return Refuse(refusal);
  auto& settings = object->*Settings;
  if (payload->subOp == kSubOpGet) {
    // Looked up with find, since operator[] would insert an entry and use up one of the limited
    // places. A number never set answers 0.
    const auto found = settings.find(payload->number);
    payload->value = found == settings.end() ? 0.0 : found->second;
    return AnswerRecord(*payload);
  }
  // Keep runs only for a set, because the sub-operation is tested first; an unknown sub-operation
  // therefore changes nothing.
  if (payload->subOp != kSubOpSet || !Keep(settings, payload->number, payload->value)) {
    return Refuse(result::kBadPayload);
  }
  return Done();
}

CommandReply TriggerSetup(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<TriggerSetupPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  std::int32_t refusal = 0;
  SplineObject* object = ObjectNamed<true>(model, payload->map, payload->handle, refusal);
  if (object == nullptr) return Refuse(refusal);
  if (payload->subOp == kSubOpGet) {
    payload->first = object->triggerFirst;
    payload->second = object->triggerSecond;
    return AnswerRecord(*payload);
  }
  // The output must be one the board has (or none).
  if (payload->subOp != kSubOpSet || payload->first > SplineObject::kTriggerOutputs) return Refuse(result::kBadPayload);
  // The range check above works on the payload's own value, before it is narrowed to a byte. Both
  // fields are stored only once the whole request has passed.
  object->triggerFirst = static_cast<std::uint8_t>(payload->first);
  object->triggerSecond = payload->second;
  return Done();
}

// Answers one coordinate of a stored reference point: first selects the point and second the axis.
// Both count from 0, so a spline of 4 points on a 3-axis map accepts 0 to 3 and 0 to 2. The spline
// need not be built.
CommandReply TriggerPosition(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<TriggerPositionPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  std::int32_t refusal = 0;
  SplineObject* object = ObjectNamed<true>(model, payload->map, payload->handle, refusal);
  if (object == nullptr) return Refuse(refusal);
  const int axes = model.axes.Maps().Map(payload->map)->AxisCount();
  if (payload->first >= object->points.size() || payload->second >= axes) return Refuse(result::kBadPayload);
  payload->position = object->points[payload->first][payload->second];
  return AnswerRecord(*payload);
}

}  // namespace

// Ties each command number to its handler. The pool commands use one template per action,
// instantiated with true for splines and false for polylines.
void RegisterPathPoolCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kSplineClear, &ClearPool<true>);
  RegisterModelWork(commands, engineOf, command::kSplineAdd, &AddObject<true>);
  RegisterModelWork(commands, engineOf, command::kSplinePoints, &SplinePoints);
  RegisterModelWork(commands, engineOf, command::kSplineBuild, &BuildSpline);
  RegisterModelWork(commands, engineOf, command::kPolylineClear, &ClearPool<false>);
  RegisterModelWork(commands, engineOf, command::kPolylineAdd, &AddObject<false>);
  RegisterModelWork(commands, engineOf, command::kPolylinePoint, &PolylinePoint);
  RegisterModelWork(commands, engineOf, command::kPolylineBuild, &BuildPolyline);
  RegisterModelWork(commands, engineOf, command::kSplineSmoothingType, &SmoothingType);
  RegisterModelWork(commands, engineOf, command::kSplineSmoothingProperty,
                    &NumberedValue<&SplineObject::smoothingProperties>);
  RegisterModelWork(commands, engineOf, command::kSplineJerkThreshold, &NumberedValue<&SplineObject::jerkThresholds>);
  RegisterModelWork(commands, engineOf, command::kSplineTriggerSetup, &TriggerSetup);
  RegisterModelWork(commands, engineOf, command::kSplineTriggerPosition, &TriggerPosition);
}

}  // namespace sim
