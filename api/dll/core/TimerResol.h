#pragma once
// Raising the system timer resolution around the library's 1 ms polling
// waits, while the option of ecGn_SetEnableTimerResolSet is on.

#include <cstdint>

namespace vexo {

// The option byte: on when the library is loaded.
void _ecUtl_SetTimerResolOption(bool on);
bool _ecUtl_GetTimerResolOption();

// Begins a period of `periodMs` clamped to what the system allows; returns
// the period begun, or 0 when the option is off or none was begun.
std::uint32_t _ecUtl_BeginTimerResol(std::uint32_t periodMs);
// Ends exactly the period that _ecUtl_BeginTimerResol returned; 0 ends nothing.
std::uint32_t _ecUtl_EndTimerResol(std::uint32_t period);

// A 1 ms period for the life of a wait.
class TimerResolScope {
 public:
    TimerResolScope() : period_(_ecUtl_BeginTimerResol(1)) {}
    ~TimerResolScope() { _ecUtl_EndTimerResol(period_); }
    TimerResolScope(const TimerResolScope&) = delete;
    TimerResolScope& operator=(const TimerResolScope&) = delete;

 private:
    std::uint32_t period_;
};

}  // namespace vexo
