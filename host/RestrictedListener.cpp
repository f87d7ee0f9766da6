#include "RestrictedListener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "InstanceAccessRule.h"
#include "InstanceRootRule.h"
#include "Refusal.h"
#include "SocketInFolder.h"

namespace host {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Refuses to serve a socket that cannot be published at `place` (the step
// that failed with `error`), saying why in words.
[[noreturn]] void RefuseSocket(const FolderEntry& place, int error) {
  std::string why;
  switch (error) {
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST: why = "a folder is in its place. Remove it, or serve from another root (--root DIR)"; break;
    case EACCES:
      why = "this user may not make entries in " + place.folder->path.string() + ". Serve from another root (--root DIR)";
      break;
    default: why = SystemSays(error) + ". Serve from another root (--root DIR)";
  }
  throw Refusal(error, "cannot publish the socket " + place.Path().string() + ": " + why);
}

// True when a host answers on the socket at `place`.
bool SomeoneListens(const FolderEntry& place) {
  OwnedFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe.Valid()) return false;
  return vexo::ConnectInFolder(probe.Get(), place.folder->fd.Get(), place.name, /*followLink=*/false) == 0;
}

}  // namespace

OwnedFd ListenRestricted(const FolderEntry& place, gid_t group, bool passCredentials) {
  const int folder = place.folder->fd.Get();
  struct stat existing {};
  if (::fstatat(folder, place.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(existing.st_mode)) {
    if (SomeoneListens(place)) {
      throw Refusal(EADDRINUSE, "another host serves " + place.Path().string() +
                                    " already. Use that host, stop it first, or serve from another root (--root DIR)");
    }
    ::unlinkat(folder, place.name.c_str(), 0);
  }
  const FolderEntry bound{place.folder, place.name + "." + std::to_string(::getpid())};
  ::unlinkat(folder, bound.name.c_str(), 0);
  OwnedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener.Valid()) ThrowErrno("socket");
  const int on = 1;
  if (passCredentials && ::setsockopt(listener.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    ThrowErrno("SO_PASSCRED");
  }
  // Made with this user's and the group's access only from the start.
  if (vexo::BindInFolder(listener.Get(), folder, bound.name, vexo::kGroupFileMode) != 0) RefuseSocket(place, errno);
  // The file was made by this process a moment ago: a link put in its place
  // since is changed itself, never what it points to.
  if (::fchownat(folder, bound.name.c_str(), static_cast<uid_t>(-1), group, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    ::unlinkat(folder, bound.name.c_str(), 0);
    throw Refusal(error, "cannot give the socket " + bound.Path().string() + " this user's and " +
                             vexo::GroupText(group) + "'s access only (" + SystemSays(error) +
                             "). Serve from another root (--root DIR)");
  }
  if (::listen(listener.Get(), SOMAXCONN) != 0 ||
      ::renameat(folder, bound.name.c_str(), folder, place.name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder, bound.name.c_str(), 0);
    RefuseSocket(place, error);
  }
  return listener;
}

void RemoveSocket(const FolderEntry& place) { ::unlinkat(place.folder->fd.Get(), place.name.c_str(), 0); }

}  // namespace host
