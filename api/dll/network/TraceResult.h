#pragma once
// Exit lines of exports whose result is not an int: the line shows every
// result as a signed 32-bit number, signed values sign-extended, unsigned
// ones zero-extended, a float cut to an integer and an address by its low
// 32 bits.

#include <cmath>
#include <concepts>
#include <limits>

#include "ApiCallFrame.h"

namespace vexo {

template <std::integral T>
int TraceResult(T value) {
    return static_cast<int>(value);
}

inline int TraceResult(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

inline int TraceResult(const void* address) { return static_cast<int>(TraceAddr(address)); }

namespace trace_result {
template <class Result>
Result Finish(CApiCallFrame& trace, Result result, int error, int* errorOut, const char* exitText) {
    if (errorOut != nullptr) *errorOut = error;
    if (trace.Log() != nullptr) [[unlikely]]
        _ecDlog_LogExit(trace.Log(), exitText, TraceResult(result), error);
    trace.SetError(error);
    return result;
}
}  // namespace trace_result

// CApiCallFrame::Return and ReturnEarly for such results; the conversion
// runs only while the call is traced.
template <class Result>
Result ReturnTraced(CApiCallFrame& trace, Result result, int error, int* errorOut) {
    return trace_result::Finish(trace, result, error, errorOut, "Ret=%d, Err=%d\n\n");
}

template <class Result>
Result ReturnEarlyTraced(CApiCallFrame& trace, Result result, int error, int* errorOut) {
    return trace_result::Finish(trace, result, error, errorOut, "Ret=%d, Err=%d\n");
}

}  // namespace vexo
