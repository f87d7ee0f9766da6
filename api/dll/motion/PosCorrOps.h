#pragma once
// The position-correction commands without trace or checks, for the
// exports of the same names and the file loaders. Each writes the board
// command's error through `err` (may be null) and returns whether it is 0.

#include <cstdint>

#include "VexoEcatRecords.h"

namespace vexo {

bool _ecmSxCfg_PosCorr_SetTableSize(int net, int axis, int count, int* err);
bool _ecmSxCfg_PosCorr_SetTableData(int net, int axis, int row, double refCmdPos, double actMotorPos, int* err);
bool _ecmSxCfg_PosCorr_SetEnable(int net, int axis, std::uint8_t enable, int* err);
bool _ecmSxCfg_PosCorr2D_Reset(int net, int axis, int* err);
bool _ecmSxCfg_PosCorr2D_SetTableHeader(int net, int axis, const TPosCorr2DHeader& header, int* err);
bool _ecmSxCfg_PosCorr2D_SetTableData(int net, int axis, int row, int column, float value, int* err);
bool _ecmSxCfg_PosCorr2D_SetEnable(int net, int axis, std::uint8_t enable, int* err);

}  // namespace vexo
