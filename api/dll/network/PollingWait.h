#pragma once
// The library's 1 ms polling waits: a 1 ms timer period for the life of the
// wait, a poll, and, until it gives an outcome, optionally one pass of the
// calling thread's message pump and a 1 ms sleep.

#include <optional>

#include "Clock.h"
#include "MessagePump.h"
#include "TimerResol.h"

namespace vexo {

enum class WaitMessages : bool { Blocked, Pumped };

// `poll` returns std::optional<R>: empty while the wait goes on.
template <class Poll>
auto WaitPolling(WaitMessages messages, Poll poll) {
    TimerResolScope period;
    for (;;) {
        if (auto outcome = poll()) return *outcome;
        if (messages == WaitMessages::Pumped) win::PumpThreadMessages();
        win::Sleep(1);
    }
}

// True while the network's context shows it cycling (NetFlags 0x8); a wait
// for something that only a cycling network brings ends when this fails.
bool IsNetCycling(int net);

// 0 while the network's input image comes every cycle; otherwise the code
// a wait for what the image shows ends with: -9 the network stopped
// cycling, -16 it exchanges no process data (below SAFE-OP).
int ImageWaitRefusal(int net);

}  // namespace vexo
