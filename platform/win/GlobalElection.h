#pragma once
// Elects one process of the instance for a duty, the way the library uses a
// global mutex created with initial ownership: whoever gets the name first
// holds it until it releases it (from any thread) or ends; everyone else is
// refused at once and tries again later.
//
// It is an exclusive flock on <root>/ipc/<name>.lock. The lock file itself is
// never removed (removing it would let two processes lock two different
// files); only the lock on it counts. It is shared with the group the
// folder passes on, as named objects are (NamedObjectFile.h). A process forked from the holder does
// not hold the name (its copy of the descriptor is closed in the child, so
// that the name frees when the holder gives it up or ends), and its copy of
// the object holds nothing. A descriptor the application closed, or took
// for a file of its own, is forgotten unclosed (HeldFd.h).

#include <sys/types.h>

#include <atomic>
#include <string>
#include <string_view>
#include <system_error>

namespace win {

class GlobalElection {
 public:
  explicit GlobalElection(std::string_view name);
  ~GlobalElection() { Release(); }
  GlobalElection(GlobalElection&& other) noexcept;
  GlobalElection& operator=(GlobalElection&& other) noexcept;
  GlobalElection(const GlobalElection&) = delete;
  GlobalElection& operator=(const GlobalElection&) = delete;

  // True when this object holds the name now (also when it already did).
  // False when another holder has it or the lock file cannot be used;
  // LastError() then tells which (EWOULDBLOCK for another holder).
  bool TryAcquire();
  bool IsHeld() const;
  // Gives the name up; another process can win it at once. Any thread may
  // call it, also while another thread tries to acquire.
  void Release();

  std::error_code LastError() const { return lastError_; }

 private:
  std::string name_;
  // What the lock file's descriptor names (HeldFd.h), set before fd_.
  std::atomic<dev_t> device_{0};
  std::atomic<ino_t> inode_{0};
  std::atomic<int> fd_{-1};
  std::atomic<pid_t> heldIn_{0};  // the process that acquired it
  std::error_code lastError_;
};

}  // namespace win
