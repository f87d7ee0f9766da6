#pragma once
// Unix sockets bound and connected by their name in a folder held open,
// however long the folder's path: a socket address holds at most 107 bytes,
// and an instance root may lie deeper than that leaves room for.
//
// A name is resolved from the folder itself on a short-lived thread whose
// working folder, its own (unshare CLONE_FS), is the held folder: neither
// the process's working folder nor /proc is needed, and the socket belongs
// to the process as on any other thread. A bind makes a new file and never
// follows a link put at the name. A connect goes through the process's own
// name for the socket file it opened (/proc/self/fd/<n>), which connects to
// exactly what was opened; where /proc cannot be reached (not mounted), it
// goes by the name on such a thread, the name judged to be the file opened
// just before and just after.

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "UniqueFd.h"

namespace vexo {

// The address of the socket file `path`; nullopt when it does not fit.
inline std::optional<sockaddr_un> SocketAddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Runs `step` (which returns 0 or -1 with errno set) on a thread of its own
// whose working folder is `folder`; its result, errno as it left it.
template <typename Step>
int RunInFolder(int folder, Step step) {
  int result = -1;
  int error = 0;
  try {
    std::thread worker([&] {
      if (::unshare(CLONE_FS) != 0 || ::fchdir(folder) != 0) {
        error = errno;
        return;
      }
      result = step();
      error = errno;
    });
    worker.join();
  } catch (const std::system_error&) {
    error = EAGAIN;  // no thread to be had
  }
  errno = error;
  return result;
}

// Binds `socket` to `name` in the folder open at `folder` (O_PATH will do).
// With `mode`, the socket file is made with exactly that access, so that
// it is never open to more.
inline int BindInFolder(int socket, int folder, const std::string& name, std::optional<mode_t> mode = std::nullopt) {
  const auto address = SocketAddressOf(name);
  if (!address || name.find('/') != std::string::npos) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return RunInFolder(folder, [&] {
    if (mode) ::umask(static_cast<mode_t>(~*mode & 0777));
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  });
}

// Connects `socket` to the socket file `name` in the folder open at
// `folder`, following a symbolic link there only when `followLink`.
// ECONNREFUSED when the name is no socket.
inline int ConnectInFolder(int socket, int folder, const std::string& name, bool followLink) {
  const UniqueFd target(::openat(folder, name.c_str(), O_PATH | (followLink ? 0 : O_NOFOLLOW) | O_CLOEXEC));
  struct stat opened {};
  if (!target.Valid() || ::fstat(target.Get(), &opened) != 0) return -1;
  if (!S_ISSOCK(opened.st_mode)) {
    errno = ECONNREFUSED;
    return -1;
  }
  const auto throughProc = SocketAddressOf("/proc/self/fd/" + std::to_string(target.Get()));
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&*throughProc), sizeof *throughProc) == 0) return 0;
  // The file was opened: only a missing /proc leaves its name unknown.
  if (errno != ENOENT) return -1;
  const auto address = SocketAddressOf(name);
  if (!address || name.find('/') != std::string::npos) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int lookFlags = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
  const auto isOpened = [&] {
    struct stat now {};
    return ::fstatat(AT_FDCWD, name.c_str(), &now, lookFlags) == 0 && now.st_dev == opened.st_dev &&
           now.st_ino == opened.st_ino;
  };
  return RunInFolder(folder, [&] {
    if (!isOpened()) {
      errno = ECONNREFUSED;
      return -1;
    }
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return -1;
    if (!isOpened()) {
      errno = ECONNREFUSED;  // what was connected to is not known to be the file opened
      return -1;
    }
    return 0;
  });
}

}  // namespace vexo
