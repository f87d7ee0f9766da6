#pragma once
// A referenced event of a client process: the client's auto-reset event is
// an eventfd, which the client passes to the host with the request that
// names it (UserProcess::ReferenceEvent). Setting writes 1 to it; releasing the
// reference closes the duplicate. Set() never blocks and may be called at
// raised level (from the DPC).

#include <memory>

namespace wdm {

class EventReference {
 public:
  // Takes ownership of `eventFd`; returns null (and closes the fd) when it
  // is not an eventfd.
  static std::unique_ptr<EventReference> FromEventFd(int eventFd);

  ~EventReference();
  EventReference(const EventReference&) = delete;
  EventReference& operator=(const EventReference&) = delete;

  void Set();
  int Fd() const { return fd_; }

 private:
  explicit EventReference(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace wdm
