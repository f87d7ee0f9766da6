#pragma once
// The checks every single-axis export makes before its work, in this order:
// the network number (-20), the network cycling unless a host-table build
// runs (-9), the axis 0-63 and configured (-30, whatever the axis check
// itself says).

#include <cmath>
#include <cstdint>
#include <limits>

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "IndexChecks.h"
#include "NetCtxtConst.h"
#include "VexoEcatErrCode.h"

namespace vexo {

// A floating-point result as an integer exit line shows it: cut toward
// zero, saturated.
inline int TraceInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Whether a value, cut toward zero, is a 32-bit integer: false for NaN, an
// infinity or a value beyond the range, which a setter refuses (-60) rather
// than send saturated or as 0.
inline bool FitsInt32(double value) {
    return std::isfinite(value) && value > static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0 &&
           value < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0;
}

// Ends a call whose exit line has its own text (two placeholders: the
// result, then the error).
template <class Result, class Shown>
Result ReturnWithText(CApiCallFrame& trace, Result result, Shown shown, int error, int* err, const char* text) {
    if (err != nullptr) *err = error;
    _ecDlog_LogExit(trace.Log(), text, shown, error);
    trace.SetError(error);
    return result;
}

inline int SxPrecheckCode(int net, int axis) {
    if (const int code = NetPrecheckCode(net)) return code;
    if (axis < 0 || axis >= static_cast<int>(kMaxAxes) || !_ecmSx_IsValidAxis(net, static_cast<std::uint16_t>(axis), nullptr))
        return ecErr_BadAxis;
    return ecErr_None;
}

}  // namespace vexo
