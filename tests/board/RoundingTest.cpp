// The cycle's own rounding gives exactly what std::round gives: halves away
// from zero, the sign of a zero, the doubles just below a half, whole and
// huge values, infinities and values that are no number.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "slaves/Rounding.h"

namespace sim {
namespace {

TEST(Rounding, RoundsAsTheStandardLibraryDoes) {
  const double belowHalf = std::nextafter(0.5, 0.0);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values{0.0,        -0.0,       0.5,         -0.5,       1.5,          -1.5,        2.5,
                             -2.5,       belowHalf,  -belowHalf,  0.3,        -0.3,         0.7,         -0.7,
                             2147483647.4, 2147483647.5, -2147483648.5, -2147483647.5, 4503599627370495.5,
                             -4503599627370495.5, 4503599627370496.0, 9007199254740993.0, 1e300, -1e300,
                             std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                             inf, -inf};
  // Neighbours of the halves around a count of many turns.
  for (double half : {12345.5, -12345.5, 1048576.5, -1048576.5}) {
    values.push_back(std::nextafter(half, 0.0));
    values.push_back(std::nextafter(half, 2 * half));
  }
  for (const double value : values) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << value);
    const double expected = std::round(value);
    const double got = RoundHalfAway(value);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(std::signbit(got), std::signbit(expected));
  }
  EXPECT_TRUE(std::isnan(RoundHalfAway(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace sim
