#pragma once
// The objects an interpolation map prepares before it runs them: spline
// objects (reference points in the map's axes, passed through by a
// Catmull-Rom curve) and two-axis multi-point line objects (a polyline in
// the map's first two axes whose corners may be rounded). Each map keeps a
// pool of each kind; an object is named by the handle its pool gave it
// (1, 2, ... since the pool was last cleared). Points may be set and
// replaced until the object is built; setting a point unbuilds it.
//
// Multi-point line corners by the point's mode: 0 sharp; 1 rounded with
// the point's value as radius; 2 rounded so that the path passes the
// corner at the point's value as distance. A radius is cut so that the
// rounding takes at most half of either side of the corner.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "motion/PathGeometry.h"

namespace sim::motion {

struct SplineObject {
  std::int32_t capacity = 0;  // reference points it takes
  std::uint8_t option = 0;
  std::vector<PathPoint> points;
  bool built = false;
  // Settings the board keeps and answers back.
  std::int16_t smoothingType = 0;
  std::map<std::uint16_t, double> smoothingProperties;
  std::map<std::uint16_t, double> jerkThresholds;
  // Trigger output: `triggerFirst` names one of the board's own digital
  // outputs (1 to kTriggerOutputs; 0 none), switched on in the cycle a path
  // of the object reaches its reference point `triggerSecond`.
  static constexpr std::uint8_t kTriggerOutputs = 8;
  std::uint8_t triggerFirst = 0;
  std::uint16_t triggerSecond = 0;
};

inline constexpr std::uint8_t kCornerSharp = 0;
inline constexpr std::uint8_t kCornerRadius = 1;
inline constexpr std::uint8_t kCornerDistance = 2;

struct PolylinePoint {
  double x = 0.0;
  double y = 0.0;
  double value = 0.0;
  std::uint8_t mode = kCornerSharp;
};

struct PolylineObject {
  std::int32_t capacity = 0;
  std::uint8_t option = 0;
  std::vector<PolylinePoint> points;
  bool built = false;
};

template <class Object>
class ObjectPool {
 public:
  static constexpr std::size_t kMaxObjects = 64;
  // Points an object takes at most, and when its add asked for none.
  static constexpr std::int32_t kMaxPoints = 1024;

  // The new object's handle; nothing when the pool is full.
  std::optional<std::int32_t> Add(std::int32_t capacity, std::uint8_t option) {
    if (objects_.size() >= kMaxObjects) return std::nullopt;
    Object object;
    object.capacity = capacity > 0 && capacity < kMaxPoints ? capacity : kMaxPoints;
    object.option = option;
    const std::int32_t handle = next_++;
    objects_.emplace(handle, std::move(object));
    return handle;
  }
  Object* Find(std::int32_t handle) {
    const auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : &found->second;
  }
  void Clear() {
    objects_.clear();
    next_ = 1;
  }

 private:
  std::map<std::int32_t, Object> objects_;
  std::int32_t next_ = 1;
};

// Sets point `index` (replacing one, or one past the last appending);
// false beyond that or beyond the object's capacity.
template <class Object, class Point>
bool SetObjectPoint(Object& object, std::int32_t index, const Point& point) {
  if (index < 0 || index >= object.capacity || static_cast<std::size_t>(index) > object.points.size()) return false;
  if (static_cast<std::size_t>(index) == object.points.size()) {
    object.points.push_back(point);
  } else {
    object.points[static_cast<std::size_t>(index)] = point;
  }
  object.built = false;
  return true;
}

// The path of a built object from `start` (`axes` axes); `relative`: the
// points are offsets from the start. Nothing for an object without points.
std::optional<PathGeometry> SplinePath(const SplineObject& object, const PathPoint& start, int axes, bool relative);
// Where along `path`, the path SplinePath built of `object` from `start`,
// the object's reference point `index` lies; nothing for a point it lacks.
std::optional<double> SplinePointDistance(const SplineObject& object, const PathGeometry& path, std::size_t index,
                                          bool relative);
std::optional<PathGeometry> PolylinePath(const PolylineObject& object, const PathPoint& start, int axes,
                                         bool relative);

}  // namespace sim::motion
