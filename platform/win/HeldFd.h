#pragma once
// A descriptor the library opened and keeps beyond the call that opened
// it, with the identity (device and inode) of what it named then.
//
// The numbers belong to the application's process. Daemons, and programs a
// service manager starts, close every descriptor above 2 that they did not
// open themselves and then open files and folders of their own, which take
// the freed numbers. So a held descriptor is used only while its number
// still names what was opened: a use first reads the number's status (one
// fstat, which many uses make anyway) and compares. A number found closed,
// or naming something else, is forgotten and never closed: it is the
// application's now. Closing makes the same check.
//
// Descriptors whose kind shares one inode among all of its kind (every
// eventfd names the same one) are told apart from files, folders, sockets
// and memory files this way, not from another of their kind.

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>

#include "OwnedFd.h"

namespace win {

// What a descriptor names, as its status tells.
struct FdIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  static FdIdentity Of(const struct stat& info) { return {info.st_dev, info.st_ino}; }
  bool Names(const struct stat& info) const { return info.st_dev == device && info.st_ino == inode; }
  // Whether `fd` names it now; its status in `info` when given.
  bool NamedBy(int fd, struct stat* info = nullptr) const;
};

class HeldFd {
 public:
  HeldFd() = default;
  // Holds `fd`, just opened by this process; `info` is its status.
  HeldFd(OwnedFd fd, const struct stat& info);
  // Holds `fd`, just opened by this process, reading its status; holds
  // nothing (and closes `fd`) when that fails.
  explicit HeldFd(OwnedFd fd);
  ~HeldFd() { Close(); }
  HeldFd(HeldFd&& other) noexcept;
  HeldFd& operator=(HeldFd&& other) noexcept;
  HeldFd(const HeldFd&) = delete;
  HeldFd& operator=(const HeldFd&) = delete;

  // Whether a number is held (not checked).
  bool Holds() const { return fd_.load(std::memory_order_relaxed) >= 0; }
  // The number while it still names what was opened, its status in `info`
  // when given; otherwise -1 with errno EBADF, and the number is forgotten.
  int Get(struct stat* info = nullptr) const;
  // The number as held, unchecked: for uses right after Get() in the same
  // call (each Get() costs a system call).
  int Number() const { return fd_.load(std::memory_order_relaxed); }
  const FdIdentity& Identity() const { return identity_; }

  // Closes the number while it names what was opened; forgets it otherwise.
  void Close();
  // Gives the number up unclosed, for the rest of the process (-1 when none
  // was held).
  int Release() { return fd_.exchange(-1); }
  // Lets go of the number unclosed, found no longer this process's by a
  // check of the holder's own.
  void Forget() const { fd_.store(-1); }

 private:
  mutable std::atomic<int> fd_{-1};
  FdIdentity identity_;
};

}  // namespace win
