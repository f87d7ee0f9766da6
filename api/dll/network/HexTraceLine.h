#pragma once
// The continuation line of the slave exports that shows a byte buffer:
// "<name> = (HEX){b0 b1 ...}" with each byte as two hex digits.

#include <cstdint>

#include "ApiCallLog.h"

namespace vexo {

// Nothing while the trace is off, for a null buffer or a count below 1.
// `each` formats every byte after the first (" %02x", or " 0x%02x" in the
// SII reads); `prefix` comes before the name.
inline void TraceHexLine(TApiCallLog* log, const char* name, const void* data, int count, const char* each = " %02x",
                         const char* prefix = "") {
    if (log == nullptr || data == nullptr || count < 1) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    _ecDlog_LogParam(log, "%s%s = (HEX){%02x", prefix, name, bytes[0]);
    for (int i = 1; i < count; ++i) _ecDlog_LogText(log, each, bytes[i]);
    _ecDlog_LogText(log, "}\n");
}

}  // namespace vexo
