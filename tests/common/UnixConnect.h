#pragma once
// A client connection to a Unix stream socket, for tests that speak to a
// socket by hand.

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>

#include "UniqueFd.h"

namespace testing_support {

// Connected to `path`, with `flags` (SOCK_NONBLOCK) set; invalid when the connection fails.
inline vexo::UniqueFd ConnectUnix(const std::filesystem::path& path, int flags = 0) {
  vexo::UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (!client.Valid() || ::connect(client.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return {};
  }
  return client;
}

}  // namespace testing_support
