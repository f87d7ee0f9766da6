#pragma once
// The continuation line of the slave exports that shows a byte buffer:
// "<name> = (HEX){b0 b1 ...}" with each byte as two hex digits.

#include <cstdint>

#include "ApiCallLog.h"

namespace vexo {

// Nothing while the trace is off, for a null buffer or a count below 1.
inline void TraceHexLine(TApiCallLog* log, const char* name, const void* data, int count) {
    if (log == nullptr || data == nullptr || count < 1) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    _ecDlog_LogParam(log, "%s = (HEX){%02x", name, bytes[0]);
    for (int i = 1; i < count; ++i) _ecDlog_LogText(log, " %02x", bytes[i]);
    _ecDlog_LogText(log, "}\n");
}

}  // namespace vexo
