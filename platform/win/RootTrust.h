#pragma once
// Whether this process may use the instance root at all. Anybody may make
// the fallback root in /tmp before its user does, and whoever can change a
// root can read what the application writes there (its logs, its shared
// memory) and plant what it reads (its trace settings). So nothing under a
// root is opened, made or mapped before the root passed the checks a device
// open makes: the way to it (InstancePathRule.h); the root and its folders
// owned by the superuser, this user or the host's user, and writable by
// nobody outside the host's user and group. Before a host serves, the
// host's user is the one a device open would take: the superuser or the
// root's owner; the host's group is that of the device interface folder,
// or of the root while there is none.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "InstancePathRule.h"
#include "OwnedFd.h"

namespace win {

// A root that passed the checks, and whom its files may belong to.
struct TrustedRoot {
  std::filesystem::path path;  // as the environment names it
  vexo::TrustedUsers users;    // the superuser, this user and the root's owner
  gid_t group = 0;             // the host's group

  // Why a file under the root, in `folder`, is not to be used: it belongs
  // to a user outside the host's user and group. A file counts as a
  // member's where only members can have made it: where no folder from the
  // root to it lets others than the host's user and group write. Empty when
  // it may be used.
  std::string WhyNotUse(const struct stat& file, const std::filesystem::path& folder) const;
};

struct RootCheck {
  std::optional<TrustedRoot> trusted;  // set when the root may be used
  std::string refusal;                 // which check failed, otherwise
};

// Checks the instance root as it stands now. A root that does not exist yet
// passes when this process may make it where it is named.
RootCheck CheckInstanceRoot();

// For tests: called as a check of the instance root starts and once it
// passed, so that a test can change what lies at the root's path at those
// very moments. Null (the default) calls nothing.
enum class RootCheckMoment { Starting, Passed };
using RootCheckObserver = void (*)(RootCheckMoment moment, const std::filesystem::path& root);
void ObserveRootChecksForTests(RootCheckObserver observer);

// Whether `path` names the instance root or something under it (by its
// text, as the environment names the root).
bool LiesUnderInstanceRoot(const std::filesystem::path& path, const std::filesystem::path& root);

// Opens `path` as open(2) does. A path under the instance root is opened
// only once the root passed, without following any symbolic link below the
// root, and is refused (EACCES) when the file belongs to a user outside the
// host's user and group; other paths are opened as given. Invalid with
// errno set when it fails.
OwnedFd OpenInstanceFile(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Whether the file open at `fd`, found at `path` under the instance root,
// may be used: the root passes and the file belongs to the host's user or
// group. False with errno EACCES when not.
bool MayUseInstanceFile(int fd, const std::filesystem::path& path);

}  // namespace win
