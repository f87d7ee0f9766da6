#include "EventReference.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace wdm {

std::unique_ptr<EventReference> EventReference::FromEventFd(int eventFd) {
  if (eventFd < 0) return nullptr;
  char target[64] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(eventFd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0 || std::string(target, static_cast<std::size_t>(length)) != "anon_inode:[eventfd]") {
    ::close(eventFd);
    return nullptr;
  }
  // Setting must never block the DPC, even on a counter near its limit.
  const int flags = ::fcntl(eventFd, F_GETFL);
  if (flags >= 0) ::fcntl(eventFd, F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<EventReference>(new EventReference(eventFd));
}

EventReference::~EventReference() { ::close(fd_); }

void EventReference::Set() {
  const std::uint64_t one = 1;
  // A full counter means the event is already set; nothing to do then.
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

}  // namespace wdm
