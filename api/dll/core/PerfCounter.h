#pragma once
// A stopwatch on the performance counter, and the 32-bit-on-64-bit test of
// the driver request path.

#include <cstdint>

namespace vexo {

void _ecUtl_GetPerfCount(std::int64_t* count);
// Time since `start` in microseconds (unit 0), milliseconds (1) or seconds
// (any other unit), truncated toward zero and cut to 32 bits.
std::int32_t _ecUtl_GetPerfElapsed(std::int64_t start, int unit);

// 1 when the process is a 32-bit one on a 64-bit system. The library is built
// for the machine's own word size only, so this is always 0.
int _ecUtl_IsWow64();

}  // namespace vexo
