#pragma once
// Who may open the devices of a host: the host's own user and one group.
// The instance root and its folders are rwx for both, nothing for others,
// and set-group-id so that what clients create in them belongs to the group
// too; each device socket is read-write for both (connecting needs write).
// The rule itself is InstanceAccessRule.h, which the application side
// follows for the named objects it makes in those folders.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "FolderChanges.h"
#include "HostFolder.h"

namespace host {

// The group of that name; nullopt when there is none.
std::optional<gid_t> GroupByName(const std::string& name);

// Creates the instance root's folders ("dev" with the device interface
// folder, "ipc", "win", "sys", "drives") and gives each this user's and
// `group`'s access only; so too the root when this call creates it. A root
// that exists already keeps its access, unless `groupNamed` (the host serves
// a group named to it) and the group's members could not use it: then it,
// and each of its folders, gets the same access where this user may give
// it, and otherwise the host refuses to serve, naming the folder and the
// fix. The folders are made and changed through the root as opened, never
// through a link put in their place. Each folder made (the root and the
// folders on the way to it included), and each whose access is changed, is
// recorded in `changes`. Throws Refusal,
// with a message that says why and what to do, when the root cannot be
// reached or made, when another host serves it, when the device folders
// cannot be had that way (a folder of another user, a group this user is
// not a member of) or when others than this user and `group` can change
// the root or "dev" (they could move the device sockets away under the
// host), or the way to the root (a folder on it, or a symbolic link, that
// others can change: InstancePathRule.h); other folders of another user
// are left as they are.
//
// Returns the folders the host's sockets lie in, held as they were judged.
struct ServedFolders {
  std::shared_ptr<const HostFolder> dev;      // "dev": the simulated machine's control socket
  std::shared_ptr<const HostFolder> devices;  // the device interface folder: the device sockets
};
ServedFolders PrepareInstanceFolders(const std::filesystem::path& root, gid_t group, bool groupNamed,
                                     FolderChanges& changes);

}  // namespace host
