#pragma once
// The running "LogLevel" of the call trace: 0 traces nothing. It is tested
// inline by every trace step, so it is a plain constant-initialised atomic.

#include <atomic>
#include <cstdint>

namespace vexo {

inline constinit std::atomic<std::uint8_t> g_DlogLogLevel{0};

inline bool _ecDlog_IsTraceOn() { return g_DlogLogLevel.load(std::memory_order_relaxed) != 0; }

}  // namespace vexo
