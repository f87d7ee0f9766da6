/*
 * Adds up to two corrections to an axis position: one interpolated between rows over the axis's
 * own position, the other between the four surrounding points of a grid that also depends on a
 * reference axis. The setters check their input before storing it, so a refused call changes
 * nothing. Sizing comes first, since SetRowCount and SetGrid discard the old values and the single
 * setters only write inside the current size. Corrected applies the rows only while they are
 * enabled and in rising order, and the grid only while ReferenceAxis returns an axis.
 */
#include "motion/PositionCorrection.h"

#include <algorithm>
#include <cmath>

namespace sim::motion {

namespace {

constexpr int kAxes = 64;

// The cell of `position` on a grid axis of `count` points from `start`
// `step` apart: the lower point and the share of the way to the next one,
// held at the first and last point.
struct Cell {
  std::uint32_t index = 0;
  double share = 0.0;
};

Cell CellOf(double position, double start, double step, std::int32_t count) {
  // A single point, or a step that is not positive, has no cell to interpolate in, so the first
  // point applies.
  if (count <= 1 || !(step > 0.0)) return {};
  const double at = (position - start) / step;
  const double last = static_cast<double>(count - 1);
  // Written as a negation so that NaN also ends up at the first point and never reaches the
  // integer casts.
  if (!(at > 0.0)) return {};
  if (at >= last) return {static_cast<std::uint32_t>(count - 1), 0.0};
  const double lower = std::floor(at);
  // With start 10, step 5 and 4 points, position 22 gives 2.4, hence index 2 and share 0.4.
  // Position 30 gives 4, which is held at index 3 above.
  return {static_cast<std::uint32_t>(lower), at - lower};
}

}  // namespace

bool PositionCorrection::SetRowCount(std::uint32_t rows) {
  if (rows == 0 || rows > kMaxRows) return false;
  // The new rows are all alike, so two or more stay unusable until SetRow has put them in rising
  // order. A single row is usable at once.
  rows_.assign(rows, CorrectionRow{});
  CheckRows();
  return true;
}

bool PositionCorrection::SetRow(std::uint32_t index, const CorrectionRow& row) {
  if (index >= rows_.size()) return false;
  if (!std::isfinite(row.referencePosition) || !std::isfinite(row.motorPosition)) return false;
  rows_[index] = row;
  // Rows may be written in any order; while they are out of order, Corrected leaves the row
  // correction out.
  CheckRows();
  return true;
}

std::optional<CorrectionRow> PositionCorrection::Row(std::uint32_t index) const {
  if (index >= rows_.size()) return std::nullopt;
  return rows_[index];
}

void PositionCorrection::ClearRows() {
  rows_.clear();
  rowsUsable_ = false;
}

void PositionCorrection::CheckRows() {
  // Looks for a neighbouring pair that does not rise. References 10, 20, 20 are unusable:
  // RowCorrection needs sorted rows for its search and a gap above zero for its division.
  rowsUsable_ = !rows_.empty() &&
                std::adjacent_find(rows_.begin(), rows_.end(), [](const CorrectionRow& a, const CorrectionRow& b) {
                  return !(a.referencePosition < b.referencePosition);
                }) == rows_.end();
}

bool PositionCorrection::SetGrid(const CorrectionGrid& grid) {
  const auto validAxis = [](double start, float step, std::int32_t count) {
    // The step must be positive only when there is a second point to reach.
    return std::isfinite(start) && std::isfinite(step) && count >= 1 && (count == 1 || step > 0.0f);
  };
  if (!validAxis(grid.targetStart, grid.targetStep, grid.targetCount) ||
      !validAxis(grid.referenceStart, grid.referenceStep, grid.referenceCount) || grid.referenceAxis < 0 ||
      grid.referenceAxis >= kAxes) {
    return false;
  }
  // Multiplied in 64 bits, since 100000 by 100000 points would overflow 32 bits and could slip
  // under the limit.
  const std::uint64_t points = static_cast<std::uint64_t>(grid.targetCount) * static_cast<std::uint64_t>(grid.referenceCount);
  if (points > kMaxGridPoints) return false;
  grid_ = grid;
  // A new grid is all zeros and corrects nothing until values are set.
  gridValues_.assign(static_cast<std::size_t>(points), 0.0f);
  return true;
}

bool PositionCorrection::SetGridValue(std::uint32_t row, std::uint32_t column, float value) {
  if (row >= static_cast<std::uint32_t>(grid_.referenceCount) || column >= static_cast<std::uint32_t>(grid_.targetCount) ||
      !std::isfinite(value)) {
    return false;
  }
  // Rows follow the reference axis and lie one after another: with 5 target points, row 2 and
  // column 3 are at index 13.
  gridValues_[row * static_cast<std::size_t>(grid_.targetCount) + column] = value;
  return true;
}

std::optional<float> PositionCorrection::GridValue(std::uint32_t row, std::uint32_t column) const {
  if (row >= static_cast<std::uint32_t>(grid_.referenceCount) || column >= static_cast<std::uint32_t>(grid_.targetCount)) {
    return std::nullopt;
  }
  return gridValues_[row * static_cast<std::size_t>(grid_.targetCount) + column];
}

void PositionCorrection::ResetGrid() {
  grid_ = CorrectionGrid{};
  gridValues_.clear();
  gridEnabled_ = false;
}

std::optional<int> PositionCorrection::ReferenceAxis() const {
  if (!gridEnabled_ || gridValues_.empty()) return std::nullopt;
  return grid_.referenceAxis;
}

double PositionCorrection::Corrected(double position, double referencePosition) const {
  double corrected = position;
  // Both corrections are looked up at the uncorrected position, so neither shifts the other's
  // lookup.
  if (enabled_ && rowsUsable_) corrected += RowCorrection(position);
  if (ReferenceAxis()) corrected += GridCorrection(position, referencePosition);
  return corrected;
}

double PositionCorrection::RowCorrection(double position) const {
  const auto difference = [](const CorrectionRow& row) { return row.motorPosition - row.referencePosition; };
  // Needs at least one row, which rowsUsable_ ensures. Beyond either end the correction of the end
  // row is held, not extrapolated.
  if (position <= rows_.front().referencePosition) return difference(rows_.front());
  if (position >= rows_.back().referencePosition) return difference(rows_.back());
  // For a position strictly between the ends, this finds the first row above it, so a row below
  // exists too.
  const auto upper = std::upper_bound(rows_.begin(), rows_.end(), position,
                                      [](double value, const CorrectionRow& row) { return value < row.referencePosition; });
  const CorrectionRow& high = *upper;
  const CorrectionRow& low = *(upper - 1);
  const double share = (position - low.referencePosition) / (high.referencePosition - low.referencePosition);
  // With rows 100 to 101 and 200 to 203 the differences are 1 and 3, so position 150 is corrected
  // by 2.
  return difference(low) + share * (difference(high) - difference(low));
}

double PositionCorrection::GridCorrection(double position, double referencePosition) const {
  const Cell column = CellOf(position, grid_.targetStart, grid_.targetStep, grid_.targetCount);
  const Cell row = CellOf(referencePosition, grid_.referenceStart, grid_.referenceStep, grid_.referenceCount);
  const std::uint32_t lastColumn = static_cast<std::uint32_t>(grid_.targetCount - 1);
  const std::uint32_t lastRow = static_cast<std::uint32_t>(grid_.referenceCount - 1);
  const auto at = [&](std::uint32_t r, std::uint32_t c) {
    // The clamp keeps index + 1 inside the grid when a cell sits on the last point; its share is 0
    // there, so the repeated value adds nothing.
    return static_cast<double>(gridValues_[std::min(r, lastRow) * static_cast<std::size_t>(grid_.targetCount) +
                                           std::min(c, lastColumn)]);
  };
  const double low = at(row.index, column.index) + column.share * (at(row.index, column.index + 1) - at(row.index, column.index));
  const double high =
      at(row.index + 1, column.index) + column.share * (at(row.index + 1, column.index + 1) - at(row.index + 1, column.index));
  // If the lower row holds 0 and 1 and the upper row 2 and 4, a column share of 0.25 gives 0.25
  // and 2.5, and a row share of 0.5 then gives 1.375.
  return low + row.share * (high - low);
}

}  // namespace sim::motion
