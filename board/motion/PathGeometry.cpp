/*
 * Builds a curve through up to 32 axes out of lines, arcs and splines, and answers where it is at
 * a given distance. The builders each fill a piece starting at the present end and pass it to Add,
 * which places it behind the path's length and moves the end. Pieces therefore lie in order
 * without gaps, and pieces of no length are left out. At depends on both: it searches the pieces
 * by their start, divides by the length to get a fraction, and lets PointOf evaluate the shape.
 */
#include "motion/PathGeometry.h"

#include <algorithm>
#include <cmath>

namespace sim::motion {

double PathDistance(const PathPoint& a, const PathPoint& b, int axes) {
  double sum = 0.0;
  for (int i = 0; i < axes; ++i) sum += (b[i] - a[i]) * (b[i] - a[i]);
  return std::sqrt(sum);
}

// The count is held to 1-32 so that loops over the axes stay within a point's array.
PathGeometry::PathGeometry(int axes, const PathPoint& start)
    : axes_(std::clamp(axes, 1, kMaxPathAxes)), start_(start), end_(start) {}

void PathGeometry::Add(Piece piece) {
  piece.start = length_;
  length_ += piece.length;
  end_ = piece.to;
  pieces_.push_back(std::move(piece));
}

void PathGeometry::LineTo(const PathPoint& end) {
  Piece piece;
  piece.kind = Kind::Line;
  piece.from = end_;
  piece.to = end_;
  // Entries beyond the path's axes keep the values of the present end.
  for (int i = 0; i < axes_; ++i) piece.to[i] = end[i];
  piece.length = PathDistance(piece.from, piece.to, axes_);
  if (piece.length > 0.0) Add(std::move(piece));
}

bool PathGeometry::ArcAbout(double centreX, double centreY, double sweep, const PathPoint& others,
                            std::optional<double> endRadius) {
  if (axes_ < 2 || !std::isfinite(centreX) || !std::isfinite(centreY) || !std::isfinite(sweep)) return false;
  Piece piece;
  piece.kind = Kind::Arc;
  piece.from = end_;
  piece.centre[0] = centreX;
  piece.centre[1] = centreY;
  const double dx = end_[0] - centreX;
  const double dy = end_[1] - centreY;
  piece.startRadius = std::hypot(dx, dy);
  // On the centre there is no direction to take the start angle from.
  if (!(piece.startRadius > 0.0)) return false;
  piece.endRadius = endRadius.value_or(piece.startRadius);
  if (!std::isfinite(piece.endRadius) || piece.endRadius < 0.0) return false;
  piece.startAngle = std::atan2(dy, dx);
  piece.sweep = sweep;
  piece.to = end_;
  for (int i = 2; i < axes_; ++i) piece.to[i] = others[i];
  const double endAngle = piece.startAngle + sweep;
  piece.to[0] = centreX + piece.endRadius * std::cos(endAngle);
  piece.to[1] = centreY + piece.endRadius * std::sin(endAngle);

  // The length joins three parts at right angles: mean radius times angle, change of radius, and
  // the other axes' travel. With radius 3, a sweep of 2 and a third axis moving 8, the turn is 6
  // and the length 10.
  const double turn = (piece.startRadius + piece.endRadius) / 2.0 * std::fabs(sweep);
  const double radial = piece.endRadius - piece.startRadius;
  double linear = 0.0;
  for (int i = 2; i < axes_; ++i) linear += (piece.to[i] - piece.from[i]) * (piece.to[i] - piece.from[i]);
  piece.length = std::sqrt(turn * turn + radial * radial + linear);
  // An arc that moves nothing adds no piece, yet still counts as success.
  if (piece.length > 0.0) Add(std::move(piece));
  return true;
}

// Only the stored end moves; length, radii and angles stay, so points before the end still follow
// the computed arc. That suits corrections of rounding size.
void PathGeometry::SnapEnd(double x, double y) {
  if (pieces_.empty() || axes_ < 2) return;
  pieces_.back().to[0] = x;
  pieces_.back().to[1] = y;
  end_[0] = x;
  end_[1] = y;
}

void PathGeometry::SplineThrough(std::span<const PathPoint> points) {
  // The knots: the present end, then every point that differs from the one before.
  std::vector<PathPoint> knots{end_};
  for (const PathPoint& point : points) {
    PathPoint knot = end_;
    for (int i = 0; i < axes_; ++i) knot[i] = point[i];
    // Compared with the last knot kept, so a run of equal points leaves one.
    if (PathDistance(knots.back(), knot, axes_) > 0.0) knots.push_back(knot);
  }
  const std::size_t count = knots.size();
  for (std::size_t k = 0; k + 1 < count; ++k) {
    Piece piece;
    piece.kind = Kind::Spline;
    piece.from = knots[k];
    piece.to = knots[k + 1];
    // The ends continue their first and last pieces straight on.
    PathPoint before = knots[k];
    PathPoint after = knots[k + 1];
    for (int i = 0; i < axes_; ++i) {
      // The missing neighbour is the next knot mirrored about this one: knots at 10 and 14 give 6.
      before[i] = k > 0 ? knots[k - 1][i] : 2.0 * knots[k][i] - knots[k + 1][i];
      after[i] = k + 2 < count ? knots[k + 2][i] : 2.0 * knots[k + 1][i] - knots[k][i];
    }
    piece.controls = {before, knots[k], knots[k + 1], after};
    piece.lengths.resize(kSplineSamples + 1, 0.0);
    PathPoint previous = piece.from;
    PathPoint point{};
    for (int n = 1; n <= kSplineSamples; ++n) {
      SplinePoint(piece, static_cast<double>(n) / kSplineSamples, point);
      // Chords between the samples add up to a table of rising distances, which PointOf reads
      // backwards to turn a distance into a parameter.
      piece.lengths[n] = piece.lengths[n - 1] + PathDistance(previous, point, axes_);
      previous = point;
    }
    piece.length = piece.lengths.back();
    if (piece.length > 0.0) Add(std::move(piece));
  }
}

PathGeometry::Piece PathGeometry::Trimmed(const Piece& piece, double fraction, const PathPoint& from) const {
  // Distance runs evenly with the fraction of a piece, so the rest keeps the
  // same share of the length and every point its distance from the end.
  Piece rest = piece;
  rest.from = from;
  rest.length = piece.length * (1.0 - fraction);
  if (piece.kind == Kind::Arc) {
    rest.startAngle = piece.startAngle + piece.sweep * fraction;
    rest.sweep = piece.sweep * (1.0 - fraction);
    rest.startRadius = piece.startRadius + (piece.endRadius - piece.startRadius) * fraction;
  } else if (piece.kind == Kind::Spline) {
    // Controls and table still describe the whole spline, so cuts add up: a length of 10 cut by
    // 0.4 skips 4 and keeps 6; cut again by half it skips 7 and keeps 3.
    rest.skipped = piece.skipped + piece.length * fraction;
  }
  return rest;
}

void PathGeometry::AppendRest(const PathGeometry& other, double from) {
  if (other.axes_ != axes_) return;
  PathPoint point{};
  other.At(from, point);
  // The match is exact, without tolerance.
  if (PathDistance(point, end_, axes_) > 0.0) return;
  for (const Piece& piece : other.pieces_) {
    const double pieceEnd = piece.start + piece.length;
    if (!(pieceEnd > from)) continue;
    // With pieces from 0 to 4 and 4 to 12 and a start at 6, the first is passed over and the
    // second loses 2/8; later ones are copied whole.
    const double fraction = from > piece.start ? std::clamp((from - piece.start) / piece.length, 0.0, 1.0) : 0.0;
    Piece rest = fraction > 0.0 ? Trimmed(piece, fraction, end_) : piece;
    if (rest.length > 0.0) Add(std::move(rest));
  }
}

void PathGeometry::SplinePoint(const Piece& piece, double t, PathPoint& out) const {
  const double t2 = t * t;
  const double t3 = t2 * t;
  const auto& [p0, p1, p2, p3] = piece.controls;
  for (int i = 0; i < axes_; ++i) {
    // At t = 0 this gives p1 and at t = 1 p2; the outer points only shape the direction there.
    out[i] = 0.5 * (2.0 * p1[i] + (p2[i] - p0[i]) * t + (2.0 * p0[i] - 5.0 * p1[i] + 4.0 * p2[i] - p3[i]) * t2 +
                    (3.0 * p1[i] - p0[i] - 3.0 * p2[i] + p3[i]) * t3);
  }
}

void PathGeometry::PointOf(const Piece& piece, double fraction, PathPoint& out) const {
  out = piece.from;
  switch (piece.kind) {
    case Kind::Line:
      for (int i = 0; i < axes_; ++i) out[i] = piece.from[i] + (piece.to[i] - piece.from[i]) * fraction;
      return;
    case Kind::Arc: {
      const double angle = piece.startAngle + piece.sweep * fraction;
      const double radius = piece.startRadius + (piece.endRadius - piece.startRadius) * fraction;
      out[0] = piece.centre[0] + radius * std::cos(angle);
      out[1] = piece.centre[1] + radius * std::sin(angle);
      for (int i = 2; i < axes_; ++i) out[i] = piece.from[i] + (piece.to[i] - piece.from[i]) * fraction;
      return;
    }
    case Kind::Spline: {
      // The parameter whose distance from the piece's start is the one asked.
      const double wanted = piece.skipped + fraction * piece.length;
      const auto above = std::upper_bound(piece.lengths.begin(), piece.lengths.end(), wanted);
      // At the full length the search runs past the table; the clamp brings it back to the last
      // interval.
      const auto n = std::clamp<std::ptrdiff_t>(above - piece.lengths.begin(), 1, kSplineSamples);
      const double low = piece.lengths[static_cast<std::size_t>(n - 1)];
      const double high = piece.lengths[static_cast<std::size_t>(n)];
      const double within = high > low ? std::clamp((wanted - low) / (high - low), 0.0, 1.0) : 0.0;
      SplinePoint(piece, (static_cast<double>(n - 1) + within) / kSplineSamples, out);
      return;
    }
  }
}

void PathGeometry::At(double s, PathPoint& out) const {
  // Written so that a NaN distance also gives the end. The stored end is returned rather than
  // evaluated, which makes a snapped end exact.
  if (pieces_.empty() || !(s < length_)) {
    out = end_;
    return;
  }
  if (!(s > 0.0)) {
    out = start_;
    return;
  }
  // Finds the last piece starting at or before the distance, so a joint belongs to the later
  // piece.
  const auto later = std::upper_bound(pieces_.begin(), pieces_.end(), s,
                                      [](double value, const Piece& piece) { return value < piece.start; });
  const Piece& piece = *(later == pieces_.begin() ? later : later - 1);
  PointOf(piece, std::clamp((s - piece.start) / piece.length, 0.0, 1.0), out);
}

// Indices count only pieces really added; SplinePointDistance leaves out repeated points for the
// same reason.
double PathGeometry::PieceEnd(std::size_t piece) const {
  return piece < pieces_.size() ? pieces_[piece].start + pieces_[piece].length : length_;
}

double PathGeometry::AxisTravel(int axis) const {
  if (axis < 0 || axis >= axes_) return 0.0;
  constexpr int kSamples = 64;
  double travel = 0.0;
  PathPoint point{};
  for (const Piece& piece : pieces_) {
    if (piece.kind == Kind::Line) {
      travel += std::fabs(piece.to[axis] - piece.from[axis]);
      continue;
    }
    double previous = piece.from[axis];
    // Curves may reverse within a piece, so small steps are summed: a full circle of radius 1 from
    // angle 0 gives 4 on the first axis, not 0. A reversal between samples comes out slightly
    // short.
    for (int n = 1; n <= kSamples; ++n) {
      PointOf(piece, static_cast<double>(n) / kSamples, point);
      travel += std::fabs(point[axis] - previous);
      previous = point[axis];
    }
  }
  return travel;
}

}  // namespace sim::motion
