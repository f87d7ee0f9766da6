#pragma once
// The sockaddr_un of a socket file, or nullopt when the path is too long for
// one (the kernel takes at most 107 bytes), and the sockets of a name in an
// open folder (InstancePlace): bound there, and connected there without
// following a symbolic link put in the socket's place.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "InstancePlace.h"
#include "OwnedFd.h"

namespace win {

inline std::optional<sockaddr_un> UnixSocketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// The process's own name for what descriptor `fd` (and `name` in it) refers to.
inline std::filesystem::path ThroughDescriptor(int fd, const std::string& name = {}) {
  std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
  return name.empty() ? path : path / name;
}

// Binds `socket` to the place's name in its folder (the folder reached
// through the process's descriptor of it, never by its path again).
inline int BindAt(int socket, const InstancePlace& place) {
  const auto address = UnixSocketAddress(ThroughDescriptor(place.Folder(), place.Name()));
  if (!address) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
}

// Connects `socket` to the socket file `name` in `folder`: the file is
// opened first (following it only when `followLink`) and connected to
// through that descriptor, so that what was opened is what is connected to.
// ConnectAt does so at a place, following nothing under the instance root.
inline int ConnectTo(int socket, int folder, const std::string& name, bool followLink) {
  const OwnedFd target(::openat(folder, name.c_str(), O_PATH | (followLink ? 0 : O_NOFOLLOW) | O_CLOEXEC));
  struct stat info {};
  if (!target.Valid() || ::fstat(target.Get(), &info) != 0) return -1;
  if (!S_ISSOCK(info.st_mode)) {
    errno = ECONNREFUSED;
    return -1;
  }
  const auto address = UnixSocketAddress(ThroughDescriptor(target.Get()));
  return ::connect(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
}

inline int ConnectAt(int socket, const InstancePlace& place) {
  return ConnectTo(socket, place.Folder(), place.Name(), !place.UnderRoot());
}

}  // namespace win
