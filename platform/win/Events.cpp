#include "Events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace win {

std::intptr_t CreateAutoResetEvent() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd < 0 ? kNoEvent : fd;
}

BOOL SetEvent(std::intptr_t event) {
  if (!IsEventHandle(event)) return kFalse;
  const std::uint64_t one = 1;
  // A counter at its maximum is signalled already: EAGAIN is success too.
  const ssize_t written = ::write(static_cast<int>(event), &one, sizeof one);
  return written == sizeof one || errno == EAGAIN ? kTrue : kFalse;
}

BOOL ResetEvent(std::intptr_t event) {
  if (!IsEventHandle(event)) return kFalse;
  std::uint64_t count = 0;
  const ssize_t got = ::read(static_cast<int>(event), &count, sizeof count);
  return got == sizeof count || errno == EAGAIN ? kTrue : kFalse;
}

void CloseEvent(std::intptr_t event) {
  if (IsEventHandle(event)) ::close(static_cast<int>(event));
}

WaitResult WaitForEvent(std::intptr_t event, int timeoutMs) {
  if (!IsEventHandle(event)) return WaitResult::Failed;
  pollfd entry{static_cast<int>(event), POLLIN, 0};
  const int ready = ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
  if (ready == 0) return WaitResult::TimedOut;
  if (ready < 0 || (entry.revents & POLLIN) == 0) return WaitResult::Failed;
  std::uint64_t count = 0;
  // Another waiter may have taken the signal first: then this wait saw none.
  return ::read(static_cast<int>(event), &count, sizeof count) == sizeof count ? WaitResult::Signalled
                                                                                : WaitResult::TimedOut;
}

}  // namespace win
