#pragma once
// Whether a host serves an instance root. For as long as it serves, the
// host holds an exclusive lock (flock) on the device interface folder, so
// that an application that finds the folder without devices tells a host
// with no boards (the lock is held) from a root where no host runs (it is
// not: the host stopped, or never served there).

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "UniqueFd.h"

namespace vexo {

// Marks the interface folder open at `interfaceFolder` served for as long
// as the returned descriptor (a description of the folder's own) is open.
// An application's look holds the lock for a moment, so a lock held
// elsewhere is tried again for a short while; invalid when the folder cannot
// be opened or the lock stays held (another host serves the folder).
inline UniqueFd MarkServed(int interfaceFolder) {
  UniqueFd folder(::openat(interfaceFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) return {};
  constexpr auto kPatience = std::chrono::seconds(1);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    if (::flock(folder.Get(), LOCK_EX | LOCK_NB) == 0) return folder;
    if (errno != EWOULDBLOCK && errno != EINTR) return {};
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// False when no host serves the interface folder open at `folder` (a
// description of its own, which is closed after the look) now; true when
// one does.
inline bool IsServed(int folder) {
  int result;
  do {
    result = ::flock(folder, LOCK_SH | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return true;
  // Let go of explicitly: a process forked during the look has a copy of the
  // descriptor, which would otherwise keep any new host from serving the
  // folder for as long as it lives.
  ::flock(folder, LOCK_UN);
  return false;
}

// False when no host serves `interfaceFolder` now; true when one does or
// when it cannot be told.
inline bool IsServed(const char* interfaceFolder) {
  const UniqueFd folder(::open(interfaceFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) return errno != ENOENT && errno != ENOTDIR;
  return IsServed(folder.Get());
}

}  // namespace vexo
