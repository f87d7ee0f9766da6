#pragma once
// Window messages for a process without windows. The library's waits that
// keep a window responsive call PumpThreadMessages once per pass, where a
// Windows program would peek, translate and dispatch its queued messages; a
// thread that has something to do there installs a pump for itself. Posted
// messages go to the one target the application registers, or are dropped.

#include <cstdint>
#include <functional>

#include "WinTypes.h"

namespace win {

using HWND = void*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

using ThreadMessagePump = std::function<void()>;
// Installs the calling thread's pump; an empty one removes it.
void SetThreadMessagePump(ThreadMessagePump pump);
// Runs the calling thread's pump once; does nothing when none is installed.
void PumpThreadMessages();

// Receives posted messages. It runs on the posting thread and must return
// quickly, as posting never waits on Windows.
using PostedMessageTarget = std::function<void(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;
// Registers the process's target; an empty one makes posts be dropped.
void SetPostedMessageTarget(PostedMessageTarget target);
// Hands the message to the target: TRUE when one is registered, else FALSE
// and the message is dropped.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace win
