#pragma once
// Auto-reset events. An event is an eventfd descriptor: its handle is the
// descriptor's number, which another process (the driver's host) can
// obtain and set, and which an application can wait on with poll. Setting
// adds to the counter; a wait that sees it signalled reads it back to 0, so
// signals that arrive while nobody waits merge into one wake-up.
//
// An event this process made is held (HeldFd.h): set, reset, waited on and
// closed only while its number is still that event. Every eventfd names
// the same inode, so the event's descriptor also carries a mark of its own
// (its owner is set to the maker's process, which an eventfd uses for
// nothing else): an eventfd the application made at the number after
// closing the event's is not taken for it.

#include <sys/types.h>

#include <cstdint>

#include "HeldFd.h"
#include "WinTypes.h"

namespace win {

inline constexpr std::intptr_t kNoEvent = -1;

// Sets an event the application gave by its handle; FALSE for a handle
// that is no event.
BOOL SetEvent(std::intptr_t event);

enum class WaitResult { Signalled, TimedOut, Failed };

class AutoResetEvent {
 public:
  AutoResetEvent() = default;
  // A new event, not signalled; one that holds none (Usable() false) when
  // none can be made.
  static AutoResetEvent Create();

  // Whether it holds an event whose number still names it.
  bool Usable() const { return Number() >= 0; }
  // Its handle for others (the driver); kNoEvent once it is not usable.
  std::intptr_t Handle() const;
  BOOL Set() const;
  BOOL Reset() const;
  // Waits until it is signalled and resets it; `timeoutMs` < 0 waits
  // without limit. Failed once it is not usable.
  WaitResult Wait(int timeoutMs) const;
  void Close() { fd_.Close(); }

 private:
  // The number while it is still this event, else -1 (and it is forgotten).
  int Number() const;

  HeldFd fd_;
  pid_t owner_ = 0;  // the mark its descriptor carries
};

}  // namespace win
