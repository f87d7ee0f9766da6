#include "MessagePump.h"

#include <mutex>

namespace win {
namespace {

thread_local ThreadMessagePump threadPump;

std::mutex& TargetMutex() {
  static std::mutex mutex;
  return mutex;
}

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
  std::lock_guard lock(TargetMutex());
  Target() = std::move(target);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PostedMessageTarget target;
  {
    std::lock_guard lock(TargetMutex());
    target = Target();
  }
  if (!target) return kFalse;
  target(window, message, wParam, lParam);
  return kTrue;
}

}  // namespace win
