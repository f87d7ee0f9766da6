#pragma once
// Whether a process may hand the host serving a device socket what reaches
// its memory (a pidfd of it, its memory opened read-write): only when
// nobody but the superuser, this user and the host's user can have put the
// socket where it is, and the host runs as the superuser or as the owner of
// the instance root. Anybody may make a folder in /tmp first, and a member
// of the device group may make a socket among the host's devices: neither
// is the host.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "TrustedRoot.h"

namespace win {

// Why the process serving the socket at `devicePath`
// ("<root>/dev/<class>/<device>"), which runs as `hostUser`, is not to be
// trusted: which check failed. Empty when it is to be trusted. Checked: the
// way to the root (InstancePathRule.h); the root, its "dev" folder and the
// class folder, owned by the superuser, this user or the host's user, and
// writable by nobody outside the host's user and the group of the class
// folder; and the host's user, the superuser or the root's owner.
std::string WhyNotTrustHost(const std::filesystem::path& devicePath, uid_t hostUser);

// The same for a socket under the held root (TrustedRoot.h), reached beneath
// it: the way to the root as it was walked, the root, and the dev and class
// folders as they were opened (`dev`, `deviceFolder`).
std::string WhyNotTrustHost(const TrustedRoot& root, const struct stat& dev, const struct stat& deviceFolder,
                            const std::filesystem::path& devicePath, uid_t hostUser);

}  // namespace win
