#pragma once
// The position-correction tables of one axis as the board keeps them, in
// user units. The one-dimensional table pairs reference command positions
// with the motor positions measured for them: while it is enabled, the
// drive is sent the motor position interpolated linearly between the two
// rows around the command position (beyond the first or last row, that
// row's difference applies). The two-dimensional table holds a correction
// value for each point of a grid spanned by this axis (columns) and a
// reference axis (rows): while it is enabled, the value interpolated
// bilinearly at the two command positions (held at the grid's edge
// beyond it) is added. A table that is not complete for interpolation (no
// row, reference positions not strictly ascending) corrects nothing.
// Not thread-safe: the network's engine guards it.

#include <cstdint>
#include <optional>
#include <vector>

namespace sim::motion {

struct CorrectionRow {
  double referencePosition = 0.0;  // the command position of the row
  double motorPosition = 0.0;      // the motor position measured for it
};

struct CorrectionGrid {
  double targetStart = 0.0;  // this axis: first grid point, spacing, points (columns)
  float targetStep = 0.0f;
  std::int32_t targetCount = 0;
  std::int32_t referenceAxis = 0;
  double referenceStart = 0.0;  // the reference axis: rows
  float referenceStep = 0.0f;
  std::int32_t referenceCount = 0;
};

class PositionCorrection {
 public:
  static constexpr std::uint32_t kMaxRows = 10000;
  // Grid points of a two-dimensional table at most.
  static constexpr std::uint32_t kMaxGridPoints = 1u << 20;

  // --- One-dimensional table. Sizing starts a new table of zero rows.
  bool SetRowCount(std::uint32_t rows);
  std::uint32_t RowCount() const { return static_cast<std::uint32_t>(rows_.size()); }
  bool SetRow(std::uint32_t index, const CorrectionRow& row);
  std::optional<CorrectionRow> Row(std::uint32_t index) const;
  void SetEnabled(bool on) { enabled_ = on; }
  bool Enabled() const { return enabled_; }
  void ClearRows();

  // --- Two-dimensional table. A header starts a new grid of zeros.
  bool SetGrid(const CorrectionGrid& grid);
  const CorrectionGrid& Grid() const { return grid_; }
  bool SetGridValue(std::uint32_t row, std::uint32_t column, float value);
  std::optional<float> GridValue(std::uint32_t row, std::uint32_t column) const;
  void SetGridEnabled(bool on) { gridEnabled_ = on; }
  bool GridEnabled() const { return gridEnabled_; }
  void ResetGrid();

  // The reference axis whose command position the grid needs; nothing
  // while the two-dimensional correction is off.
  std::optional<int> ReferenceAxis() const;
  // What the drive is sent for command position `position` (the reference
  // axis at `referencePosition`), both in user units.
  double Corrected(double position, double referencePosition) const;
  // Whether any correction is on.
  bool Active() const { return (enabled_ && rowsUsable_) || ReferenceAxis().has_value(); }

 private:
  double RowCorrection(double position) const;
  double GridCorrection(double position, double referencePosition) const;
  void CheckRows();

  std::vector<CorrectionRow> rows_;
  bool rowsUsable_ = false;
  bool enabled_ = false;
  CorrectionGrid grid_;
  std::vector<float> gridValues_;  // row-major: reference index, then target index
  bool gridEnabled_ = false;
};

}  // namespace sim::motion
