#pragma once
// A listening Unix stream socket in the instance root, open to the host's
// own user and one group only: the device sockets and the simulated
// machine's control socket are made this way.

#include <sys/types.h>

#include "HostFolder.h"
#include "OwnedFd.h"

namespace host {

// Binds and listens at `place` (non-blocking, close-on-exec), the socket
// file read-write for this user and `group` only. It is bound under a
// temporary name with that access and then renamed, so a client never
// finds it while connections are refused or open to others. A stale
// socket left by a host that died is replaced; one that a live host serves
// is not (EADDRINUSE). `passCredentials`: every receive on an accepted
// connection carries its sender. Throws std::system_error.
OwnedFd ListenRestricted(const FolderEntry& place, gid_t group, bool passCredentials);

// Removes the socket file at `place`.
void RemoveSocket(const FolderEntry& place);

}  // namespace host
