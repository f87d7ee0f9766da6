#pragma once
// The host-table build: turns the configuration the board holds into the
// slave table, the axis table, the axis count and the per-axis object
// stride of the network's shared context, and marks the network configured
// (NetFlags 0x10) when every read succeeded.

#include <cstdint>

#include "VexoEcatRecords.h"

namespace vexo {

// Builds the tables of a cycling network whose tables are not built; no
// result, no error: a failed read leaves NetFlags 0x10 clear.
void _ecCfg_BuildHostTables(int net);

// The sub-axis a PDO object index of a drive slave belongs to, -1 when the
// index lies outside the slave's axis range; 0 for a single-axis drive.
std::int32_t _ecCfg_PdoIdxToAxis(std::uint16_t pdoIdx, const TEcSlvAxisLayout& layout);

}  // namespace vexo
