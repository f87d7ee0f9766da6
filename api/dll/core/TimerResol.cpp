#include "TimerResol.h"

#include <algorithm>
#include <atomic>

#include "Clock.h"

namespace vexo {
namespace {

std::atomic<bool> g_timerResolOption{true};

}  // namespace

void _ecUtl_SetTimerResolOption(bool on) { g_timerResolOption.store(on, std::memory_order_relaxed); }
bool _ecUtl_GetTimerResolOption() { return g_timerResolOption.load(std::memory_order_relaxed); }

std::uint32_t _ecUtl_BeginTimerResol(std::uint32_t periodMs) {
    if (!_ecUtl_GetTimerResolOption()) return 0;
    win::TIMECAPS caps{};
    if (win::timeGetDevCaps(&caps, sizeof caps) != win::TIMERR_NOERROR) return 0;
    const std::uint32_t period = std::min<std::uint32_t>(std::max<std::uint32_t>(periodMs, caps.wPeriodMin),
                                                         caps.wPeriodMax);
    return win::timeBeginPeriod(period) == win::TIMERR_NOERROR ? period : 0;
}

std::uint32_t _ecUtl_EndTimerResol(std::uint32_t period) {
    // A period that was begun is ended even when the option was switched off
    // meanwhile; otherwise the raised resolution would outlive the wait.
    if (period == 0) return 0;
    return win::timeEndPeriod(period);
}

}  // namespace vexo
