#include "RestrictedListener.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "AccessRights.h"

namespace host {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_un SocketAddress(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) {
    throw std::system_error(ENAMETOOLONG, std::generic_category(), "socket path too long: " + text);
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
      throw std::system_error(EADDRINUSE, std::generic_category(), "already served: " + path.string());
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
    ThrowErrno("bind " + bindPath.string());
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
    throw std::system_error(error, std::generic_category(), "listen " + path.string());
  }
  return listener;
}

}  // namespace host
