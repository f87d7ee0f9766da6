// The geometry of interpolated paths: splines meet their points exactly at
// the distances where their pieces join, arcs and helices keep their
// radius, lengths and travels add up, and the end is exact.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "motion/PathGeometry.h"
#include "motion/PathPools.h"

namespace sim::motion {
namespace {

PathPoint P(double x, double y, double z = 0.0) {
  PathPoint point{};
  point[0] = x;
  point[1] = y;
  point[2] = z;
  return point;
}

TEST(PathGeometry, ASplineMeetsEveryPointWhereItsPiecesJoin) {
  const std::vector<PathPoint> points = {P(1, 2, 0), P(3, 2, 1), P(3, 2, 1), P(5, -1, 4), P(0, 0, 0)};
  PathGeometry path(3, P(0, 0, 0));
  path.SplineThrough(points);
  PathPoint at{};
  std::size_t piece = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (k == 2) continue;  // a repeated point adds no piece
    path.At(path.PieceEnd(piece++), at);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], points[k][i], 1e-9) << "point " << k << " axis " << i;
  }
  // The pieces' lengths are their arc lengths: no shorter than the chords.
  EXPECT_GT(path.Length(), PathDistance(P(0, 0), points[0], 3) + PathDistance(points[0], points[1], 3));
  path.At(path.Length(), at);
  EXPECT_EQ(at, path.End());
}

TEST(PathGeometry, ArcsKeepTheirRadiusAndHelicesRiseEvenly) {
  PathGeometry path(3, P(2, 0, 0));
  ASSERT_TRUE(path.ArcAbout(0, 0, 3 * std::numbers::pi, P(0, 0, 6)));
  EXPECT_NEAR(path.Length(), std::hypot(2 * 3 * std::numbers::pi, 6.0), 1e-9);
  PathPoint at{};
  for (int n = 0; n <= 100; ++n) {
    path.At(path.Length() * n / 100, at);
    EXPECT_NEAR(std::hypot(at[0], at[1]), 2.0, 1e-9);
    EXPECT_NEAR(at[2], 6.0 * n / 100, 1e-9);
  }
  EXPECT_NEAR(path.AxisTravel(2), 6.0, 1e-9);
  EXPECT_NEAR(path.AxisTravel(0), 2.0 * 6, 0.05) << "one and a half turns: three sweeps of the diameter";
  EXPECT_FALSE(PathGeometry(2, P(1, 1)).ArcAbout(1, 1, 1.0, P(0, 0))) << "a start on the centre has no circle";
}

TEST(PathGeometry, TheRestOfAPathFromAnyDistanceFollowsTheSameCurveToTheSameEnd) {
  // A line, an arc whose radius changes while a third axis rises, and a spline.
  PathGeometry whole(3, P(0, 0, 0));
  whole.LineTo(P(2, 0, 1));
  ASSERT_TRUE(whole.ArcAbout(2, 1, std::numbers::pi / 2, P(0, 0, 3), 1.5));
  const std::vector<PathPoint> points = {P(4, 3, 2), P(5, 1, 0), P(7, 2, 1)};
  whole.SplineThrough(points);
  for (const double share : {0.0, 0.1, 0.3, 0.55, 0.8, 0.999}) {
    SCOPED_TRACE(share);
    const double from = whole.Length() * share;
    PathPoint start{};
    whole.At(from, start);
    PathGeometry rest(3, start);
    rest.AppendRest(whole, from);
    EXPECT_NEAR(rest.Length(), whole.Length() - from, 1e-9);
    PathPoint expected{};
    PathPoint at{};
    for (int n = 0; n <= 50; ++n) {
      const double s = rest.Length() * n / 50;
      whole.At(from + s, expected);
      rest.At(s, at);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], expected[i], 1e-9) << n << " axis " << i;
    }
    EXPECT_EQ(rest.End(), whole.End());
  }
  PathGeometry elsewhere(3, P(9, 9, 9));
  elsewhere.AppendRest(whole, 1.0);
  EXPECT_TRUE(elsewhere.Empty()) << "the rest is added only where the path stands at it";
}

TEST(PathGeometry, APolylineRoundsCornersWithinHalfOfEitherSide) {
  PolylineObject object;
  object.capacity = 8;
  // A corner of radius 5 on sides of 2 is cut to radius 1 (half of the sides).
  object.points = {{2, 0, 5.0, kCornerRadius}, {2, 2, 0, kCornerSharp}};
  const auto path = PolylinePath(object, P(0, 0), 2, false);
  ASSERT_TRUE(path);
  EXPECT_NEAR(path->Length(), 1 + std::numbers::pi / 2 + 1, 1e-9);
  // Rounded so that the path passes the corner at 0.1.
  object.points[0] = {2, 0, 0.1, kCornerDistance};
  const auto close = PolylinePath(object, P(0, 0), 2, false);
  PathPoint middle{};
  close->At(close->Length() / 2, middle);
  EXPECT_NEAR(std::hypot(middle[0] - 2, middle[1]), 0.1, 1e-9);
}

}  // namespace
}  // namespace sim::motion
