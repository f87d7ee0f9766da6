#pragma once
// Auto-reset events. An event is an eventfd descriptor: its handle is the
// descriptor's number, which another process (the driver's host) can
// obtain and set, and which an application can wait on with poll. Setting
// adds to the counter; a wait that sees it signalled reads it back to 0, so
// signals that arrive while nobody waits merge into one wake-up.

#include <cstdint>

#include "WinTypes.h"

namespace win {

inline constexpr std::intptr_t kNoEvent = -1;

// A new event, not signalled; kNoEvent when none can be created.
std::intptr_t CreateAutoResetEvent();
// FALSE for a handle that is no event.
BOOL SetEvent(std::intptr_t event);
BOOL ResetEvent(std::intptr_t event);
// Whether `event` is a handle an event can have (not null, not kNoEvent).
constexpr bool IsEventHandle(std::intptr_t event) { return event > 0; }
void CloseEvent(std::intptr_t event);

enum class WaitResult { Signalled, TimedOut, Failed };
// Waits until the event is signalled and resets it; `timeoutMs` < 0 waits
// without limit.
WaitResult WaitForEvent(std::intptr_t event, int timeoutMs);

}  // namespace win
