#include "motion/PathPools.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim::motion {

namespace {

// Turns below this (radians) count as straight on.
constexpr double kStraight = 1e-9;

// The rounding of the corner at `corner` between the path arriving from
// `from` and leaving for `to`, added to `path` (which stands at `from`);
// a line to the corner when it is not rounded.
void Corner(PathGeometry& path, const PathPoint& from, const PathPoint& corner, const PathPoint& to,
            const PolylinePoint& spec) {
  const double inX = corner[0] - from[0];
  const double inY = corner[1] - from[1];
  const double outX = to[0] - corner[0];
  const double outY = to[1] - corner[1];
  const double inLength = std::hypot(inX, inY);
  const double outLength = std::hypot(outX, outY);
  const bool rounded = spec.mode != kCornerSharp && std::isfinite(spec.value) && spec.value > 0.0;
  if (!rounded || inLength == 0.0 || outLength == 0.0) {
    path.LineTo(corner);
    return;
  }
  const double ux = inX / inLength, uy = inY / inLength;
  const double vx = outX / outLength, vy = outY / outLength;
  const double turn = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);  // signed, left positive
  const double angle = std::fabs(turn);
  if (angle < kStraight || angle > std::numbers::pi - kStraight) {
    path.LineTo(corner);
    return;
  }
  const double half = angle / 2.0;
  double radius = spec.value;
  if (spec.mode == kCornerDistance) {
    // The arc's middle passes the corner at the value: d = r (1/cos(half) - 1).
    radius = spec.value * std::cos(half) / (1.0 - std::cos(half));
  }
  double tangent = radius * std::tan(half);
  const double room = std::min(inLength, outLength) / 2.0;
  if (tangent > room) {
    tangent = room;
    radius = tangent / std::tan(half);
  }
  PathPoint enter = corner;
  enter[0] = corner[0] - ux * tangent;
  enter[1] = corner[1] - uy * tangent;
  const double leaveX = corner[0] + vx * tangent;
  const double leaveY = corner[1] + vy * tangent;
  // The centre lies on the inner side of the turn.
  const double side = turn > 0.0 ? 1.0 : -1.0;
  const double centreX = enter[0] - uy * radius * side;
  const double centreY = enter[1] + ux * radius * side;
  path.LineTo(enter);
  if (path.ArcAbout(centreX, centreY, turn, corner)) {
    path.SnapEnd(leaveX, leaveY);
  } else {
    path.LineTo(corner);
  }
}

}  // namespace

std::optional<PathGeometry> SplinePath(const SplineObject& object, const PathPoint& start, int axes, bool relative) {
  if (object.points.empty()) return std::nullopt;
  std::vector<PathPoint> points = object.points;
  if (relative) {
    for (PathPoint& point : points) {
      for (int i = 0; i < axes; ++i) point[static_cast<std::size_t>(i)] += start[static_cast<std::size_t>(i)];
    }
  }
  PathGeometry path(axes, start);
  path.SplineThrough(points);
  return path;
}

std::optional<double> SplinePointDistance(const SplineObject& object, const PathGeometry& path, std::size_t index,
                                          bool relative) {
  if (index >= object.points.size()) return std::nullopt;
  // The knots as the path took them: a point equal to the one before it
  // adds no piece and lies where that one does.
  const int axes = path.Axes();
  const PathPoint& start = path.Start();
  PathPoint knot = start;
  std::size_t pieces = 0;
  for (std::size_t k = 0; k <= index; ++k) {
    bool moved = false;
    for (int i = 0; i < axes; ++i) {
      const auto axis = static_cast<std::size_t>(i);
      const double coordinate = object.points[k][axis] + (relative ? start[axis] : 0.0);
      moved = moved || coordinate != knot[axis];
      knot[axis] = coordinate;
    }
    if (moved) ++pieces;
  }
  return pieces == 0 ? 0.0 : path.PieceEnd(pieces - 1);
}

std::optional<PathGeometry> PolylinePath(const PolylineObject& object, const PathPoint& start, int axes,
                                         bool relative) {
  if (object.points.empty() || axes < 2) return std::nullopt;
  std::vector<PathPoint> vertices;
  vertices.reserve(object.points.size());
  for (const PolylinePoint& point : object.points) {
    PathPoint vertex = start;
    vertex[0] = point.x + (relative ? start[0] : 0.0);
    vertex[1] = point.y + (relative ? start[1] : 0.0);
    vertices.push_back(vertex);
  }
  PathGeometry path(axes, start);
  for (std::size_t k = 0; k < vertices.size(); ++k) {
    if (k + 1 < vertices.size()) {
      Corner(path, path.End(), vertices[k], vertices[k + 1], object.points[k]);
    } else {
      path.LineTo(vertices[k]);
    }
  }
  return path;
}

}  // namespace sim::motion
