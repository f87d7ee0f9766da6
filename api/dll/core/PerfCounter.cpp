#include "PerfCounter.h"

#include "Clock.h"

namespace vexo {

void _ecUtl_GetPerfCount(std::int64_t* count) {
    win::LARGE_INTEGER now{};
    win::QueryPerformanceCounter(&now);
    if (count != nullptr) *count = now.QuadPart;
}

std::int32_t _ecUtl_GetPerfElapsed(std::int64_t start, int unit) {
    win::LARGE_INTEGER now{};
    win::LARGE_INTEGER frequency{};
    win::QueryPerformanceCounter(&now);
    win::QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart <= 0) return 0;
    const std::int64_t scale = unit == 0 ? 1000000 : unit == 1 ? 1000 : 1;
    // elapsed x scale / frequency without overflowing the product: the
    // quotient and remainder share the sign, so the sum truncates like the
    // single division would.
    const std::int64_t elapsed = now.QuadPart - start;
    const std::int64_t whole = elapsed / frequency.QuadPart;
    const std::int64_t rest = elapsed % frequency.QuadPart;
    const std::int64_t result = whole * scale + rest * scale / frequency.QuadPart;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
}

int _ecUtl_IsWow64() { return 0; }

}  // namespace vexo
