#include "RestrictedListener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "AccessRights.h"
#include "Refusal.h"

namespace host {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Refuses to serve a socket that cannot be published at `path` (the step
// that failed with `error`), saying why in words.
[[noreturn]] void RefuseSocket(const std::filesystem::path& path, int error) {
  std::string why;
  switch (error) {
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST: why = "a folder is in its place. Remove it, or serve from another root (--root DIR)"; break;
    case EACCES:
      why = "this user may not make entries in " + path.parent_path().string() + ". Serve from another root (--root DIR)";
      break;
    default: why = SystemSays(error) + ". Serve from another root (--root DIR)";
  }
  throw Refusal(error, "cannot publish the socket " + path.string() + ": " + why);
}

sockaddr_un SocketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) {
    throw Refusal(ENAMETOOLONG, "cannot publish the socket " + text + ": its path is longer than a socket's may be (" +
                                    std::to_string(sizeof address.sun_path - 1) +
                                    " characters). Serve from a shorter root (--root DIR)");
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// True when a host answers on the socket at `address`.
bool SomeoneListens(const sockaddr_un& address) {
  OwnedFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe.Valid()) return false;
  return ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

OwnedFd ListenRestricted(const std::filesystem::path& path, gid_t group, bool passCredentials) {
  std::error_code ec;
  const sockaddr_un address = SocketAddress(path);
  if (std::filesystem::is_socket(path, ec)) {
    if (SomeoneListens(address)) {
      throw Refusal(EADDRINUSE, "another host serves " + path.string() +
                                    " already. Use that host, stop it first, or serve from another root (--root DIR)");
    }
    std::filesystem::remove(path, ec);
  }
  const std::filesystem::path bindPath = path.string() + "." + std::to_string(::getpid());
  const sockaddr_un bindAddress = SocketAddress(bindPath);
  std::filesystem::remove(bindPath, ec);
  OwnedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.Valid()) ThrowErrno("socket");
  const int on = 1;
  if (passCredentials && ::setsockopt(listener.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    ThrowErrno("SO_PASSCRED");
  }
  if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&bindAddress), sizeof bindAddress) != 0) {
    RefuseSocket(path, errno);
  }
  try {
    RestrictSocket(bindPath, group);
  } catch (...) {
    std::filesystem::remove(bindPath, ec);
    throw;
  }
  if (::listen(listener.Get(), SOMAXCONN) != 0 || ::rename(bindPath.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::filesystem::remove(bindPath, ec);
    RefuseSocket(path, error);
  }
  return listener;
}

}  // namespace host
