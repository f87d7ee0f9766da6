/*
 * Converts axis values between user units and counts with factors read from the shared axis table,
 * and rounds counts to 32-bit integers. The conversions look up their factor on each call and
 * discard lookup errors, so an unavailable network or axis converts with factor 1.0. They return
 * unrounded doubles; callers needing an integer pass the result to one of the two rounding
 * functions.
 */
#include "AxisUnits.h"

#include <cmath>
#include <limits>

#include "WdmMgr.h"

namespace vexo {
namespace {

double UnitCache(const CWdmMgr& mgr, int net, std::uint16_t axis, int* err, double TEcmAxisInfo::*unit) {
    const WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, err);
    // For an axis outside the table err gets no axis error; only the context lookup receives it.
    if (ctxt == nullptr || axis >= kMaxAxes) return 1.0;
    return LoadShared(ctxt->AxisTbl[axis].*unit);
}

double Divide(double value, double unit) { return unit == 0.0 ? value : value / unit; }

}  // namespace

double GetUnitDistCache(const CWdmMgr& mgr, int net, std::uint16_t axis, int* err) {
    return UnitCache(mgr, net, axis, err, &TEcmAxisInfo::UnitDist);
}
double GetUnitSpeedCache(const CWdmMgr& mgr, int net, std::uint16_t axis, int* err) {
    return UnitCache(mgr, net, axis, err, &TEcmAxisInfo::UnitSpeed);
}
double _ecmSxCfg_GetUnitDistCache(int net, std::uint16_t axis, int* err) {
    return GetUnitDistCache(WdmMgr(), net, axis, err);
}
double _ecmSxCfg_GetUnitSpeedCache(int net, std::uint16_t axis, int* err) {
    return GetUnitSpeedCache(WdmMgr(), net, axis, err);
}

double _ecmSx_DistToCnt(int net, std::uint16_t axis, double value) {
    return value * _ecmSxCfg_GetUnitDistCache(net, axis, nullptr);
}
double _ecmSx_CntToDist(int net, std::uint16_t axis, double value) {
    return Divide(value, _ecmSxCfg_GetUnitDistCache(net, axis, nullptr));
}
double _ecmSx_SpeedToCnt(int net, std::uint16_t axis, double value) {
    return value * _ecmSxCfg_GetUnitSpeedCache(net, axis, nullptr);
}
double _ecmSx_CntToSpeed(int net, std::uint16_t axis, double value) {
    return Divide(value, _ecmSxCfg_GetUnitSpeedCache(net, axis, nullptr));
}

std::optional<std::int32_t> WholeCount(double counts) {
    const double whole = std::round(counts);
    // The range is tested after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5
    // becomes 2147483648 and is refused. Both limits are exact as doubles.
    if (!std::isfinite(whole) || whole < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        whole > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(whole);
}

std::int32_t SaturatedWholeCount(double counts) {
    // Must come first, since NaN compares false with 0.0 and would otherwise end as the maximum.
    if (std::isnan(counts)) return 0;
    if (const auto whole = WholeCount(counts)) return *whole;
    return counts < 0.0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
}

}  // namespace vexo
