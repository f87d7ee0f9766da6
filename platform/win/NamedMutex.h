#pragma once
// A named mutex shared by all processes of the instance, with the Windows
// behaviour the library relies on: created or opened by name, recursive for
// the owning thread, waited for with a time-out, and handed to the next
// waiter as "abandoned" when its owner ends (thread or process) while holding
// it. The name lives while any process has it open.
//
// It is a process-shared, robust, recursive pthread mutex in a small file
// under <root>/ipc.

#include <filesystem>
#include <string_view>
#include <system_error>

#include "MappedRegion.h"
#include "NamedObjectFile.h"
#include "WinTypes.h"

namespace win {

class NamedMutex {
 public:
  // A time-out that never ends (the value of Windows' INFINITE).
  static constexpr DWORD kWaitForever = 0xFFFFFFFF;

  enum class WaitResult {
    Obtained,
    Abandoned,  // obtained; the previous owner ended while holding it
    TimedOut,
    Failed,     // not open, or the mutex can no longer be used
  };

  NamedMutex() = default;
  ~NamedMutex() { Close(); }
  NamedMutex(NamedMutex&&) noexcept = default;
  NamedMutex& operator=(NamedMutex&& other) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates the mutex, not owned, or opens the existing one of that name
  // (AlreadyExisted() then tells so). Closes what this object had open first.
  std::error_code Create(std::string_view name);

  bool IsOpen() const { return region_ && file_.IsOpen(); }
  bool AlreadyExisted() const { return alreadyExisted_; }

  // Waits at most timeoutMs (0 only tries, kWaitForever waits for good).
  // The owning thread obtains it again at once; each obtaining needs its own
  // Release.
  WaitResult Wait(DWORD timeoutMs);
  // Fails when the calling thread does not own it.
  bool Release();

  // Closing does not release a mutex a thread of this process still owns, as
  // on Windows: it stays owned until released or until the owner ends. Such a
  // mutex keeps its memory and its name for the rest of the process.
  void Close();

 private:
  NamedObjectFile file_;
  MappedRegion region_;
  bool alreadyExisted_ = false;
};

}  // namespace win
