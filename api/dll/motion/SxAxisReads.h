#pragma once
// Reads of an axis's settings from the board, without a call trace: the
// unit distance and speed (commands 113, 115), a motion-I/O property (101)
// and the axis layout of a drive slave (61). A failed read gives 0 with the
// sender's error: the answer fields are sent as zero.

#include <cstdint>

#include "VexoEcatRecords.h"

namespace vexo {

double _ecmSxCfg_ReadUnitDist(int net, int axis, int* err);
double _ecmSxCfg_ReadUnitSpeed(int net, int axis, int* err);
std::int32_t _ecmSxCfg_ReadMioProp(int net, int axis, std::int32_t propId, int* err);
// Command 61 to the slave, answered into `layout`; false (nothing sent) for
// a null record.
bool _ecmGn_GetSlaveAxisLayout(int net, int slvIdx, TEcSlvAxisLayout* layout, int* err);

}  // namespace vexo
