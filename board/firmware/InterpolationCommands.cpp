// Interpolation maps, their settings, the path moves, the map's stop and
// the overrides of a running path.

#include "firmware/InterpolationCommands.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"

namespace sim {

namespace {

using motion::MapMotion;
using motion::PathGeometry;
using motion::PathPoint;
using motion::Refusal;

// Angles arrive in degrees while the path geometry takes radians: 90 becomes about 1.5708.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// No refusal becomes success; another verdict of the engine is translated to a board result code.
CommandReply Outcome(Refusal refusal) { return refusal == Refusal::None ? Done() : Refuse(ResultOf(refusal)); }

bool Finite(double value) { return std::isfinite(value); }

// The map a command names, with axes when `withAxes`.
MapMotion* MapNamed(NetworkModel& model, std::int64_t map, bool withAxes) {
  // The number is taken as 64 bits and checked before it is narrowed to int, so a large value
  // cannot wrap round to a valid map.
  if (map < 0 || map >= motion::InterpolationMaps::kMaps) return nullptr;
  MapMotion* engine = model.axes.Maps().Map(static_cast<int>(map));
  return withAxes && engine->AxisCount() == 0 ? nullptr : engine;
}

// A path move: `build(engine, start, path)` extends the path from where the
// map's axes stand; false refuses the command as a bad payload.
template <class Build>
CommandReply StartPath(NetworkModel& model, std::int64_t map, Build&& build) {
  MapMotion* engine = MapNamed(model, map, true);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  // The start point is taken once and given both to the path and to the builder, so relative
  // coordinates and the path's origin agree.
  const auto start = engine->CurrentPoint(model.axes);
  if (!start) return Refuse(result::kBadIndex);
  PathGeometry path(engine->AxisCount(), *start);
  // The engine is started only after the builder accepts the path, so a refused payload leaves the
  // map's motion alone.
  if (!build(*engine, *start, path)) return Refuse(result::kBadPayload);
  return Outcome(engine->Start(model.axes, std::move(path)));
}

// The doubles that follow a header, one per map axis; nothing when the
// payload does not hold exactly that many or one is not finite.
std::optional<PathPoint> AxisValues(std::span<const std::uint8_t> payload, std::size_t header, int count) {
  // The length must match exactly, not just suffice: a line on a 3-axis map has a 4-byte map
  // number and three doubles, so 28 bytes. A payload made for 2 or 4 axes is refused rather than
  // read in part.
  if (payload.size() != header + 8 * static_cast<std::size_t>(count)) return std::nullopt;
  PathPoint values{};
  for (int i = 0; i < count; ++i) {
    const auto value = RecordIn<double>(payload, header + 8 * static_cast<std::size_t>(i));
    if (!value || !Finite(*value)) return std::nullopt;
    values[static_cast<std::size_t>(i)] = *value;
  }
  return values;
}

// Gives a map its axes, one byte per axis number after the header. The axis numbers are checked
// before the engine is changed, and a running map keeps the axes it has.
CommandReply MapAxes(NetworkModel& model, const FirmwareCommand& command) {
  const auto header = RecordIn<MapAxesHeader>(command.payload);
  if (!header) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, header->map, false);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  // The count is bounded before it sizes the reads and indexes the array below. With a count of 3
  // the payload needs the header and at least 3 more bytes.
  if (header->count < MapMotion::kMinAxes || header->count > MapMotion::kMaxAxes ||
      command.payload.size() < sizeof(MapAxesHeader) + static_cast<std::size_t>(header->count)) {
    return Refuse(result::kBadPayload);
  }
  std::array<int, MapMotion::kMaxAxes> axes{};
  for (int i = 0; i < header->count; ++i) {
    axes[static_cast<std::size_t>(i)] = command.payload[sizeof(MapAxesHeader) + static_cast<std::size_t>(i)];
    if (model.axes.Motion(axes[static_cast<std::size_t>(i)]) == nullptr) return Refuse(result::kBadIndex);
  }
  if (engine->Running()) return Refuse(result::kAxisBusy);
  if (!engine->Assign(std::span(axes.data(), static_cast<std::size_t>(header->count)))) {
    return Refuse(result::kBadPayload);
  }
  return Done();
}

// Takes the axes from a map. A map that has none is accepted too, but a running one is refused as
// busy because its path still needs them.
CommandReply UnmapAxes(NetworkModel& model, const FirmwareCommand& command) {
  const auto map = RecordIn<std::int32_t>(command.payload);
  if (!map) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, *map, false);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  if (engine->Running()) return Refuse(result::kAxisBusy);
  engine->Release();
  return Done();
}

// Replaces the map's whole speed pattern, or leaves it untouched when a field is refused. The map
// needs no axes yet, so speeds may be set before the axes are assigned.
CommandReply SetSpeed(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<MapSpeedPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, payload->map, false);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  // NaN would slip through a plain test for negative values, since its comparisons are false,
  // hence the explicit finite test.
  const auto speed = [](float value) { return std::isfinite(value) && value >= 0.0f; };
  // A working speed (or ratio) of 0 moves no path.
  if (payload->kind > motion::kSpeedKindMasterRatio || payload->mode > motion::kSpeedModeLast ||
      !speed(payload->startSpeed) || !speed(payload->endSpeed) || !speed(payload->workSpeed) || payload->workSpeed == 0.0f ||
      !std::isfinite(payload->acceleration) || !std::isfinite(payload->deceleration)) {
    return Refuse(result::kBadPayload);
  }
  engine->Pattern() = {payload->kind,     payload->mode,         payload->startSpeed,  payload->endSpeed,
                       payload->workSpeed, payload->acceleration, payload->deceleration};
  return Done();
}

// Only the map number of the request is used; the rest of the record is overwritten from the
// stored pattern and sent back.
CommandReply GetSpeed(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<MapSpeedPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, payload->map, false);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  const motion::MapSpeedPattern& pattern = engine->Pattern();
  *payload = {payload->map,      pattern.kind,         pattern.mode,        pattern.startSpeed,
              pattern.endSpeed,  pattern.workSpeed,    pattern.acceleration, pattern.deceleration};
  return AnswerRecord(*payload);
}

// One body for both codes, chosen at compile time. A set takes a ratio from 0 to 1, both ends
// included; a get returns the stored ratio in the request's record.
template <bool Set>
CommandReply JerkRatio(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<MapFloatPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, payload->map, false);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  if constexpr (Set) {
    if (!std::isfinite(payload->value) || payload->value < 0.0f || payload->value > 1.0f) {
      return Refuse(result::kBadPayload);
    }
    engine->JerkRatio() = payload->value;
    return Done();
  } else {
    payload->value = engine->JerkRatio();
    return AnswerRecord(*payload);
  }
}

// Reads or sets the weights that belong to a map's axes, as the payload's sub-operation says. A
// get copies the whole stored array, while a set covers only as many weights as the map has axes.
CommandReply MasterWeights(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<MasterWeightsPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, payload->map, false);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  auto& weights = engine->Weights();
  if (payload->subOp == kSubOpGet) {
    std::copy(weights.begin(), weights.end(), payload->weights);
    return AnswerRecord(*payload);
  }
  if (payload->subOp != kSubOpSet) return Refuse(result::kBadPayload);
  const std::size_t count = static_cast<std::size_t>(engine->AxisCount());
  // Only the weights of assigned axes are checked and copied; those beyond keep their stored
  // values. On a map without axes the count is 0, so the test passes, nothing is copied and the
  // command still succeeds.
  if (!std::all_of(payload->weights, payload->weights + count, [](double weight) { return std::isfinite(weight); })) {
    return Refuse(result::kBadPayload);
  }
  std::copy(payload->weights, payload->weights + count, weights.begin());
  return Done();
}

// A straight move of all the map's axes. The axis count is known only once the map is found, so
// the end values are read inside the builder and not with the map number.
template <bool Relative>
CommandReply Line(NetworkModel& model, const FirmwareCommand& command) {
  const auto map = RecordIn<std::int32_t>(command.payload);
  if (!map) return Refuse(result::kBadPayload);
  return StartPath(model, *map, [&](const MapMotion& engine, const PathPoint& start, PathGeometry& path) {
    auto end = AxisValues(command.payload, sizeof(std::int32_t), engine.AxisCount());
    if (!end) return false;
    if (Relative) {
      // A relative end is turned into an absolute one: from 10, a value of 5 gives 15. The path
      // itself takes absolute points only.
      for (int i = 0; i < engine.AxisCount(); ++i) (*end)[static_cast<std::size_t>(i)] += start[static_cast<std::size_t>(i)];
    }
    path.LineTo(*end);
    return true;
  });
}

// An arc given by its centre and the angle to turn, whose sign sets the direction. In the relative
// form the centre is an offset from the start point: start (10, 0) and centre (5, 0) put it at
// (15, 0).
template <bool Relative>
CommandReply ArcByAngle(NetworkModel& model, const FirmwareCommand& command) {
  const auto arc = RecordIn<ArcAnglePayload>(command.payload);
  if (!arc) return Refuse(result::kBadPayload);
  return StartPath(model, arc->map, [&](const MapMotion&, const PathPoint& start, PathGeometry& path) {
    if (!Finite(arc->centreX) || !Finite(arc->centreY) || !std::isfinite(arc->angle)) return false;
    const double x = arc->centreX + (Relative ? start[0] : 0.0);
    const double y = arc->centreY + (Relative ? start[1] : 0.0);
    return path.ArcAbout(x, y, arc->angle * kRadiansPerDegree, start);
  });
}

// The sweep from angle `from` to angle `to` turning positive (in (0, 2 pi])
// or negative (in [-2 pi, 0)).
double Sweep(double from, double to, bool positive) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  // std::remainder brings the difference into [-pi, pi], and one turn is then added or taken if
  // the sign is wrong. From 0 to -pi/2 turning positive, -pi/2 becomes 3 pi/2. Equal angles give a
  // difference of 0 and so a full turn, never an empty arc.
  double sweep = std::remainder(to - from, kTurn);
  if (positive && sweep <= 0.0) sweep += kTurn;
  if (!positive && sweep >= 0.0) sweep -= kTurn;
  return sweep;
}

// The smaller unit distance of the map's first two axes: a count in user units is 1 / it.
double PlaneCount(NetworkModel& model, const MapMotion& engine) {
  double count = 0.0;
  for (int i = 0; i < 2; ++i) {
    const motion::AxisMotion* axis = model.axes.Motion(engine.Axes()[static_cast<std::size_t>(i)]);
    const double unit = axis != nullptr ? std::fabs(axis->UnitDistance()) : 0.0;
    // The larger of the two counts is kept, so the coarser axis decides: unit distances of 1000
    // and 500 give 0.001 and 0.002, and the result is 0.002. A missing axis, or a unit distance of
    // 0 or not finite, counts as 1.
    count = std::max(count, unit > 0.0 && std::isfinite(unit) ? 1.0 / unit : 1.0);
  }
  return count;
}

// An arc given by its centre and its end point, with the sweep worked out from the two angles seen
// from the centre. Centre and end are both offsets from the start in the relative form. An end
// equal to the start makes a full circle, as Sweep returns a whole turn for equal angles.
template <bool Relative>
CommandReply ArcByEnd(NetworkModel& model, const FirmwareCommand& command) {
  const auto arc = RecordIn<ArcEndPayload>(command.payload);
  if (!arc) return Refuse(result::kBadPayload);
  return StartPath(model, arc->map, [&](const MapMotion& engine, const PathPoint& start, PathGeometry& path) {
    if (!Finite(arc->centreX) || !Finite(arc->centreY) || !Finite(arc->endX) || !Finite(arc->endY)) return false;
    const double cx = arc->centreX + (Relative ? start[0] : 0.0);
    const double cy = arc->centreY + (Relative ? start[1] : 0.0);
    const double ex = arc->endX + (Relative ? start[0] : 0.0);
    const double ey = arc->endY + (Relative ? start[1] : 0.0);
    const double startRadius = std::hypot(start[0] - cx, start[1] - cy);
    const double endRadius = std::hypot(ex - cx, ey - cy);
    // The end must lie on the start's circle within a millionth of the radius plus one count, as
    // hosts round their points. With radius 100 and a count of 0.002 the limit is 0.0021: an end
    // radius of 100.002 passes and 100.003 is refused.
    if (std::fabs(endRadius - startRadius) > 1e-6 * startRadius + PlaneCount(model, engine)) return false;
    // Direction 0 turns positive; another value turns negative.
    const double sweep = Sweep(std::atan2(start[1] - cy, start[0] - cx), std::atan2(ey - cy, ex - cx),
                               arc->direction == 0);
    if (!path.ArcAbout(cx, cy, sweep, start, endRadius)) return false;
    // The end computed through angles carries rounding, so the path is set to finish on the
    // commanded point itself.
    path.SnapEnd(ex, ey);
    return true;
  });
}

// An arc from the start through a via point to an end point. The circle through the three points
// gives the centre, and the side on which the via point lies gives the direction. A non-zero angle
// replaces the sweep to the end point, which then serves only to fix the circle and the direction.
template <bool Relative>
CommandReply ArcThroughPoints(NetworkModel& model, const FirmwareCommand& command) {
  const auto arc = RecordIn<Arc3PPayload>(command.payload);
  if (!arc) return Refuse(result::kBadPayload);
  return StartPath(model, arc->map, [&](const MapMotion&, const PathPoint& start, PathGeometry& path) {
    if (!Finite(arc->viaX) || !Finite(arc->viaY) || !Finite(arc->endX) || !Finite(arc->endY) ||
        !std::isfinite(arc->angle)) {
      return false;
    }
    const double x1 = start[0], y1 = start[1];
    const double x2 = arc->viaX + (Relative ? x1 : 0.0), y2 = arc->viaY + (Relative ? y1 : 0.0);
    const double x3 = arc->endX + (Relative ? x1 : 0.0), y3 = arc->endY + (Relative ? y1 : 0.0);
    // Twice the signed area of the triangle start, via, end: positive when the points turn
    // counterclockwise, 0 when they are in line.
    const double cross = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
    // The limit grows with the square of the distances because the cross product is an area; at
    // distances of 10 it is 1e-10. The tiny floor keeps the scale above 0 when all three points
    // coincide, which the next test refuses.
    const double scale = std::max({std::hypot(x2 - x1, y2 - y1), std::hypot(x3 - x1, y3 - y1), 1e-300});
    if (std::fabs(cross) <= 1e-12 * scale * scale) return false;  // on one line: no circle
    const double d = 2.0 * cross;
    const double s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2, s3 = x3 * x3 + y3 * y3;
    // The centre is the point equally far from all three. For (0, 0), (1, 1), (2, 0) the cross
    // product is -2 and d is -4, which gives the centre (1, 0); the sweep is then -pi, over the
    // top through (1, 1).
    const double cx = (s1 * (y2 - y3) + s2 * (y3 - y1) + s3 * (y1 - y2)) / d;
    const double cy = (s1 * (x3 - x2) + s2 * (x1 - x3) + s3 * (x2 - x1)) / d;
    const bool positive = cross > 0.0;
    double sweep = Sweep(std::atan2(y1 - cy, x1 - cx), std::atan2(y3 - cy, x3 - cx), positive);
    // Only the size of the angle is used; the points set the sign. With a negative cross product
    // both 90 and -90 sweep -pi/2.
    if (arc->angle != 0.0f) sweep = (positive ? 1.0 : -1.0) * std::fabs(arc->angle * kRadiansPerDegree);
    if (!path.ArcAbout(cx, cy, sweep, start)) return false;
    // With an angle of its own the arc may finish elsewhere on the circle, so the end is fixed to
    // the commanded point only when the sweep was derived from it.
    if (arc->angle == 0.0f) path.SnapEnd(x3, y3);
    return true;
  });
}

// An arc in the plane of the first two axes while the others move along. The first two values are
// the centre as an offset from the start, and the rest are distances for the remaining axes, so
// there is no absolute form.
CommandReply Helical(NetworkModel& model, const FirmwareCommand& command) {
  const auto header = RecordIn<HelicalHeader>(command.payload);
  if (!header) return Refuse(result::kBadPayload);
  return StartPath(model, header->map, [&](const MapMotion& engine, const PathPoint& start, PathGeometry& path) {
    const auto values = AxisValues(command.payload, sizeof(HelicalHeader), engine.AxisCount());
    if (!values || !std::isfinite(header->angle)) return false;
    PathPoint others = start;
    // From the third axis on, the distances are added to the start. The result goes where the
    // plane arcs pass the start point itself, which is how the other axes get an end that differs
    // from their start.
    for (int i = 2; i < engine.AxisCount(); ++i) others[static_cast<std::size_t>(i)] += (*values)[static_cast<std::size_t>(i)];
    return path.ArcAbout(start[0] + (*values)[0], start[1] + (*values)[1], header->angle * kRadiansPerDegree, others);
  });
}

// Starts a path from a spline or polyline stored in the map under a handle. It does not go through
// StartPath, because an unknown handle must be refused as a bad index and a builder there can only
// report a bad payload.
template <bool Spline>
CommandReply StartObject(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<PathStartPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, payload->map, true);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  const auto start = engine->CurrentPoint(model.axes);
  if (!start) return Refuse(result::kBadIndex);
  std::optional<PathGeometry> path;
  std::optional<double> triggerAt;
  std::uint8_t triggerOutputs = 0;
  if constexpr (Spline) {
    const motion::SplineObject* object = engine->Splines().Find(payload->handle);
    if (object == nullptr) return Refuse(result::kBadIndex);
    // An object that exists but has not been built has no path to run yet, so it is told apart
    // from an unknown handle by its result.
    if (!object->built) return Refuse(result::kBadPayload);
    path = motion::SplinePath(*object, *start, engine->AxisCount(), payload->relative != 0);
    if (path && object->triggerFirst != 0) {
      // The distance is measured on the finished path, so it has to be taken here, before the path
      // is moved into the engine.
      triggerAt = motion::SplinePointDistance(*object, *path, object->triggerSecond, payload->relative != 0);
      // The output number counts from 1, with 0 meaning no trigger: number 3 sets bit 2, a mask of
      // 4.
      triggerOutputs = static_cast<std::uint8_t>(1u << (object->triggerFirst - 1));
    }
  } else {
    const motion::PolylineObject* object = engine->Polylines().Find(payload->handle);
    if (object == nullptr) return Refuse(result::kBadIndex);
    if (!object->built) return Refuse(result::kBadPayload);
    path = motion::PolylinePath(*object, *start, engine->AxisCount(), payload->relative != 0);
  }
  if (!path) return Refuse(result::kBadPayload);
  const motion::Refusal refusal = engine->Start(model.axes, std::move(*path));
  // The trigger is set only after the start succeeds, so a refused command does not put one on a
  // path that is already running.
  if (refusal == motion::Refusal::None && triggerAt) engine->SetTrigger(*triggerAt, triggerOutputs);
  return Outcome(refusal);
}

// A move to an end point by way of a via point. In the relative form both points are offsets from
// the start, not the end from the via point: start (10, 10), via (5, 0), end (5, 5) gives (15, 10)
// and (15, 15).
CommandReply MoveVia(NetworkModel& model, const FirmwareCommand& command) {
  const auto move = RecordIn<MoveViaPayload>(command.payload);
  if (!move) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, move->map, true);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  const auto start = engine->CurrentPoint(model.axes);
  if (!start) return Refuse(result::kBadIndex);
  const double dx = move->relative != 0 ? (*start)[0] : 0.0;
  const double dy = move->relative != 0 ? (*start)[1] : 0.0;
  // A working speed or acceleration that is not finite is handed on as 0 and does not refuse the
  // move.
  const motion::PathSpeedOverride speed{Finite(move->workSpeed) ? move->workSpeed : 0.0,
                                        Finite(move->acceleration) ? move->acceleration : 0.0};
  return Outcome(engine->StartVia(model.axes, move->viaX + dx, move->viaY + dy, move->endX + dx, move->endY + dy,
                                  move->smooth != 0, speed));
}

CommandReply OverrideVia(NetworkModel& model, const FirmwareCommand& command) {
  auto payload = RecordIn<OverrideViaPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, payload->map, false);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  // An override the engine does not take is no refusal: the command still succeeds, and the host
  // learns of it from the ignored field, 1 when nothing was changed.
  payload->ignored = engine->OverrideVia(model.axes, payload->viaX, payload->viaY, payload->workSpeed) ? 0 : 1;
  return AnswerRecord(*payload);
}

// Passes the stop mode on to the engine, whose verdict becomes the answer. A map without axes is
// not refused here.
CommandReply Stop(NetworkModel& model, const FirmwareCommand& command) {
  const auto payload = RecordIn<MapStopPayload>(command.payload);
  if (!payload) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, payload->map, false);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  return Outcome(engine->Stop(model.axes, payload->mode));
}

// The command carries only the map number and no speed of its own, so the engine works from what
// the map already holds. It reports success for a valid map, whether or not a path is running.
CommandReply OverrideSpeed(NetworkModel& model, const FirmwareCommand& command) {
  const auto map = RecordIn<std::int32_t>(command.payload);
  if (!map) return Refuse(result::kBadPayload);
  MapMotion* engine = MapNamed(model, *map, false);
  if (engine == nullptr) return Refuse(result::kBadIndex);
  engine->OverrideSpeed(model.axes);
  return Done();
}

}  // namespace

// Ties each command code to its handler. The relative and absolute codes share one body and differ
// only in the template argument, as do the jerk ratio's set and get and the spline and polyline
// starts, so a swapped argument here would compile and quietly change what a code does.
void RegisterInterpolationCommands(CommandDispatch& commands, EngineOf engineOf) {
  RegisterModelWork(commands, engineOf, command::kMapAxes, &MapAxes);
  RegisterModelWork(commands, engineOf, command::kUnmapAxes, &UnmapAxes);
  RegisterModelWork(commands, engineOf, command::kSetMapSpeed, &SetSpeed);
  RegisterModelWork(commands, engineOf, command::kGetMapSpeed, &GetSpeed);
  RegisterModelWork(commands, engineOf, command::kSetMapJerkRatio, &JerkRatio<true>);
  RegisterModelWork(commands, engineOf, command::kGetMapJerkRatio, &JerkRatio<false>);
  RegisterModelWork(commands, engineOf, command::kMasterWeights, &MasterWeights);
  RegisterModelWork(commands, engineOf, command::kLineRelative, &Line<true>);
  RegisterModelWork(commands, engineOf, command::kLineAbsolute, &Line<false>);
  RegisterModelWork(commands, engineOf, command::kArcAngleRelative, &ArcByAngle<true>);
  RegisterModelWork(commands, engineOf, command::kArcAngleAbsolute, &ArcByAngle<false>);
  RegisterModelWork(commands, engineOf, command::kArcEndRelative, &ArcByEnd<true>);
  RegisterModelWork(commands, engineOf, command::kArcEndAbsolute, &ArcByEnd<false>);
  RegisterModelWork(commands, engineOf, command::kArc3PRelative, &ArcThroughPoints<true>);
  RegisterModelWork(commands, engineOf, command::kArc3PAbsolute, &ArcThroughPoints<false>);
  RegisterModelWork(commands, engineOf, command::kHelical, &Helical);
  RegisterModelWork(commands, engineOf, command::kSplineStart, &StartObject<true>);
  RegisterModelWork(commands, engineOf, command::kPolylineStart, &StartObject<false>);
  RegisterModelWork(commands, engineOf, command::kMoveVia, &MoveVia);
  RegisterModelWork(commands, engineOf, command::kOverrideVia, &OverrideVia);
  RegisterModelWork(commands, engineOf, command::kMapStop, &Stop);
  RegisterModelWork(commands, engineOf, command::kMapOverrideSpeed, &OverrideSpeed);
}

}  // namespace sim
