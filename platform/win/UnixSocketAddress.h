#pragma once
// The sockaddr_un of a socket file, or nullopt when the path is too long for
// one (the kernel takes at most 107 bytes), and the sockets of a name in an
// open folder (InstancePlace): bound there, and connected there without
// following a symbolic link put in the socket's place, however long the
// folder's path (SocketInFolder.h).

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <optional>
#include <string>

#include "InstancePlace.h"
#include "SocketInFolder.h"

namespace win {

inline std::optional<sockaddr_un> UnixSocketAddress(const std::filesystem::path& path) {
  return vexo::SocketAddressOf(path.native());
}

// Binds `socket` to the place's name in its folder (the folder reached
// through the process's descriptor of it, never by its path again).
inline int BindAt(int socket, const InstancePlace& place) {
  const int folder = place.Folder();
  if (folder < 0) return -1;
  return vexo::BindInFolder(socket, folder, place.Name());
}

// Connects `socket` to the socket file `name` in `folder`: the file is
// opened first (following it only when `followLink`) and what was opened
// is what is connected to. ConnectAt does so at a place, following nothing
// under the instance root.
inline int ConnectTo(int socket, int folder, const std::string& name, bool followLink) {
  return vexo::ConnectInFolder(socket, folder, name, followLink);
}

inline int ConnectAt(int socket, const InstancePlace& place) {
  const int folder = place.Folder();
  if (folder < 0) return -1;
  return ConnectTo(socket, folder, place.Name(), !place.UnderRoot());
}

}  // namespace win
