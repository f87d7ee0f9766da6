#pragma once
// Argument checks of the ecGn_ exports that address a board by its device
// index. Each gives 0 when the call may go on, else the code it reports.

namespace vexo {

inline constexpr int kNumBoardRegions = 4;

// -11 for a device index outside the loaded boards.
int _ecGn_DevIdxCheckCode(int dev);
// -11 as above, then -60 for a region other than 0-3 or a negative offset.
int _ecGn_BoardMemCheckCode(int dev, int region, int offset);

}  // namespace vexo
