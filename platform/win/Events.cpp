#include "Events.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace win {

BOOL SetEvent(std::intptr_t event) {
  if (event <= 0) return kFalse;
  const std::uint64_t one = 1;
  // A counter at its maximum is signalled already: EAGAIN is success too.
  const ssize_t written = ::write(static_cast<int>(event), &one, sizeof one);
  return written == sizeof one || errno == EAGAIN ? kTrue : kFalse;
}

AutoResetEvent AutoResetEvent::Create() {
  AutoResetEvent event;
  OwnedFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  const pid_t self = ::getpid();
  if (!fd.Valid() || ::fcntl(fd.Get(), F_SETOWN, self) != 0) return event;
  event.fd_ = HeldFd(std::move(fd));
  event.owner_ = self;
  return event;
}

int AutoResetEvent::Number() const {
  const int fd = fd_.Get();
  if (fd < 0 || ::fcntl(fd, F_GETOWN) == owner_) return fd;
  // Another eventfd at the number: the application's.
  fd_.Forget();
  errno = EBADF;
  return -1;
}

std::intptr_t AutoResetEvent::Handle() const {
  const int fd = Number();
  return fd < 0 ? kNoEvent : fd;
}

BOOL AutoResetEvent::Set() const {
  const int fd = Number();
  return fd >= 0 ? SetEvent(fd) : kFalse;
}

BOOL AutoResetEvent::Reset() const {
  const int fd = Number();
  if (fd < 0) return kFalse;
  std::uint64_t count = 0;
  const ssize_t got = ::read(fd, &count, sizeof count);
  return got == sizeof count || errno == EAGAIN ? kTrue : kFalse;
}

WaitResult AutoResetEvent::Wait(int timeoutMs) const {
  int fd = Number();
  if (fd < 0) return WaitResult::Failed;
  pollfd entry{fd, POLLIN, 0};
  const int ready = ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
  if (ready == 0) return WaitResult::TimedOut;
  // The number may have changed hands while the wait slept.
  if (ready < 0 || (entry.revents & POLLIN) == 0 || (fd = Number()) < 0) return WaitResult::Failed;
  std::uint64_t count = 0;
  // Another waiter may have taken the signal first: then this wait saw none.
  return ::read(fd, &count, sizeof count) == sizeof count ? WaitResult::Signalled : WaitResult::TimedOut;
}

}  // namespace win
