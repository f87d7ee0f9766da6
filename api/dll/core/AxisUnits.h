#pragma once
// Conversions between user units and counts of an axis, by the unit distance
// and unit speed cached in the shared axis table.

#include <cstdint>

class CWdmMgr;

namespace vexo {

// The cached values; 1.0 without a mapped context (its lookup error through
// err) or for an axis outside the table.
double GetUnitDistCache(const CWdmMgr& mgr, int net, std::uint16_t axis, int* err);
double GetUnitSpeedCache(const CWdmMgr& mgr, int net, std::uint16_t axis, int* err);
double _ecmSxCfg_GetUnitDistCache(int net, std::uint16_t axis, int* err);
double _ecmSxCfg_GetUnitSpeedCache(int net, std::uint16_t axis, int* err);

// value x unit, and value / unit (the value unchanged when the unit is 0).
double _ecmSx_DistToCnt(int net, std::uint16_t axis, double value);
double _ecmSx_CntToDist(int net, std::uint16_t axis, double value);
double _ecmSx_SpeedToCnt(int net, std::uint16_t axis, double value);
double _ecmSx_CntToSpeed(int net, std::uint16_t axis, double value);

}  // namespace vexo
