#pragma once
// Data lines of the slave-access exports: a caller's buffer in hex, as
// "<head>{xx" for the first byte, `each` for every further one and "}\n",
// written only while the call is traced, for a buffer that is not null and
// fewer than 128 bytes.

#include <cstdint>

#include "ApiCallLog.h"

namespace vexo {

inline constexpr int kMaxTracedSlvBytes = 128;

inline void TraceSlvBytes(TApiCallLog* log, const char* head, const char* each, const void* data, int count) {
    if (log == nullptr || data == nullptr || count <= 0 || count >= kMaxTracedSlvBytes) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    _ecDlog_LogParam(log, "%s(HEX){%02x", head, bytes[0]);
    for (int i = 1; i < count; ++i) _ecDlog_LogText(log, each, bytes[i]);
    _ecDlog_LogText(log, "}\n");
}

}  // namespace vexo
