/*
 * Keeps one pump per thread, which needs no lock, and one message target for the whole process,
 * guarded by a mutex. Posting runs the target synchronously on the caller's thread; nothing is
 * queued.
 */
#include "MessagePump.h"

#include <mutex>

#include "ForkSafeLock.h"

namespace win {
namespace {

thread_local ThreadMessagePump threadPump;

constinit ForkSafeMutex g_targetMutex{kPostedMessageTargetLock};

PostedMessageTarget& Target() {
  static PostedMessageTarget target;
  return target;
}

}  // namespace

void SetThreadMessagePump(ThreadMessagePump pump) { threadPump = std::move(pump); }

void PumpThreadMessages() {
  if (threadPump) threadPump();
}

void SetPostedMessageTarget(PostedMessageTarget target) {
  std::lock_guard lock(g_targetMutex);
  Target() = std::move(target);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PostedMessageTarget target;
  {
    std::lock_guard lock(g_targetMutex);
    // Copied so that the target runs unlocked and may itself post or register another target.
    target = Target();
  }
  if (!target) return kFalse;
  target(window, message, wParam, lParam);
  return kTrue;
}

}  // namespace win
