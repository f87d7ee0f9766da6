#pragma once
// Conversions between user units and counts of an axis, by the unit distance
// and unit speed cached in the shared axis table.

#include <cstdint>
#include <optional>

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

// A value in counts as a whole count: the nearest one, halves away from
// zero, as the board rounds the targets of moves. Every user-unit value
// that becomes a whole count (an offset, a position, a speed written to a
// drive) is rounded this way, so that the same value in user units is the
// same count wherever it goes. Nothing for a value that is not a number or
// lies beyond 32 bits.
std::optional<std::int32_t> WholeCount(double counts);
// The same, saturated: 0 for a value that is not a number, the range's end
// for one beyond it.
std::int32_t SaturatedWholeCount(double counts);

}  // namespace vexo
