#pragma once
// The geometry of an interpolated path: a curve through the space of a
// map's axes (up to 32, in the axes' user units) as a function of the
// distance travelled along it. A path starts at a point and is extended
// piece by piece: straight lines, arcs and helices (a circle in the plane
// of the map's first two axes while the other axes move in proportion to
// the angle turned), and splines (uniform Catmull-Rom curves through their
// points, which they pass exactly).
//
// Building a path allocates; reading a point of it does not.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace sim::motion {

inline constexpr int kMaxPathAxes = 32;
using PathPoint = std::array<double, kMaxPathAxes>;

class PathGeometry {
 public:
  PathGeometry() = default;
  // An empty path of `axes` axes (1-32) standing at `start`.
  PathGeometry(int axes, const PathPoint& start);

  int Axes() const { return axes_; }
  double Length() const { return length_; }
  const PathPoint& Start() const { return start_; }
  const PathPoint& End() const { return end_; }
  bool Empty() const { return pieces_.empty(); }

  // A straight line to `end`.
  void LineTo(const PathPoint& end);
  // An arc about `centre` (axes 0 and 1) turning `sweep` radians
  // (positive: from axis 0 towards axis 1). The radius goes over evenly
  // from the present one to `endRadius` (the present one when nothing), so
  // that an end point a little off the circle is still met exactly. The
  // other axes move to their entries in `others`; the entries of axes 0
  // and 1 are not read. False (nothing added) for a start on the centre.
  bool ArcAbout(double centreX, double centreY, double sweep, const PathPoint& others,
                std::optional<double> endRadius = std::nullopt);
  // Puts the end of the last piece exactly on `end` (axes 0 and 1), for an
  // arc whose end point was given rather than computed.
  void SnapEnd(double x, double y);
  // A spline from the present end through `points` in order; a point equal
  // to the one before it is skipped.
  void SplineThrough(std::span<const PathPoint> points);
  // The part of `other` from distance `from` on, along the same curve; it
  // must start where this path ends (nothing is added otherwise).
  void AppendRest(const PathGeometry& other, double from);

  // The distance at which piece `piece` (in the order added) ends; the
  // length for a piece beyond the last.
  double PieceEnd(std::size_t piece) const;
  // The point at distance `s` along the path (clamped to the path); the
  // end exactly from the length on.
  void At(double s, PathPoint& out) const;
  // How far axis `axis` travels along the whole path, summed over its
  // changes of direction.
  double AxisTravel(int axis) const;

 private:
  enum class Kind { Line, Arc, Spline };
  struct Piece {
    Kind kind = Kind::Line;
    double start = 0.0;   // distance at which the piece begins
    double length = 0.0;
    PathPoint from{};
    PathPoint to{};
    // Arcs: centre, radius at both ends, start angle and sweep.
    double centre[2] = {0.0, 0.0};
    double startRadius = 0.0;
    double endRadius = 0.0;
    double startAngle = 0.0;
    double sweep = 0.0;
    // Splines: the Catmull-Rom points around the piece and, every
    // 1/kSplineSamples of the parameter, the distance from the piece's start.
    std::array<PathPoint, 4> controls{};
    std::vector<double> lengths;
    double skipped = 0.0;  // of the spline's length, before this piece begins
  };
  static constexpr int kSplineSamples = 64;

  void Add(Piece piece);
  // `piece` without its first `fraction` (0-1), starting at `from`.
  Piece Trimmed(const Piece& piece, double fraction, const PathPoint& from) const;
  void PointOf(const Piece& piece, double fraction, PathPoint& out) const;
  void SplinePoint(const Piece& piece, double t, PathPoint& out) const;

  int axes_ = 0;
  PathPoint start_{};
  PathPoint end_{};
  double length_ = 0.0;
  std::vector<Piece> pieces_;
};

// Distance between two points over the first `axes` axes.
double PathDistance(const PathPoint& a, const PathPoint& b, int axes);

}  // namespace sim::motion
