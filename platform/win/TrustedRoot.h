#pragma once
// An instance root that passed its checks (RootTrust.h), held open, and the
// folders beneath it. Everything under it is reached beneath that
// descriptor, folder by folder, without following any symbolic link below
// the root, so that nothing put at the root's path (or at a folder's) after
// the check is ever used, and no call pays for the check again.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HeldFd.h"
#include "InstancePathRule.h"
#include "OwnedFd.h"

namespace win {

// An entry taken on the way to the root: the folder it was taken from and
// the entry, as they were when the way was walked.
struct WayStep {
  std::filesystem::path folder;
  struct stat folderInfo {};
  std::filesystem::path entry;
  struct stat entryInfo {};
};

// Folders opened beneath the root, one after another.
struct FolderWalk {
  OwnedFd fd;                      // the last folder; invalid with `error` when the walk failed
  std::vector<struct stat> infos;  // each folder's status, the first below the root first
  bool onlyTheHosts = true;        // no folder from the root on lets others than the host's user and group write
  int error = 0;
  std::string refusal;  // why a folder that is checked failed its check
};

// A root that passed the checks, held open.
class TrustedRoot {
 public:
  TrustedRoot(std::filesystem::path path, OwnedFd fd, const struct stat& info, vexo::TrustedUsers users, gid_t group,
              bool groupOfDevices, std::vector<WayStep> way);

  const std::filesystem::path& Path() const { return path_; }  // as the environment names it
  // The held root (O_PATH, close-on-exec); -1 once its number is no longer
  // this process's (HeldFd.h): the root is then walked and checked again.
  int Fd() const { return fd_.Get(); }
  const struct stat& Info() const { return info_; }
  const vexo::TrustedUsers& Users() const { return users_; }  // the superuser, this user and the root's owner
  gid_t Group() const;                                          // the host's group

  // Whether the held folder is still there (it was not removed) and held
  // (its number still names it).
  bool StillThere() const;
  // Whether the root's path names another folder now than the one held (it
  // was renamed away and another made in its place). False while it names
  // the held folder, nothing at all, or cannot be looked at.
  bool PathNamesAnother() const;

  // Why the way to the root, as it was walked, lets others than `trusted`
  // change it; empty when it does not.
  std::string WhyWayUnsafe(const vexo::TrustedUsers& trusted) const;

  // Opens the folder `relative` ("ipc", "drives/c", empty for the root)
  // beneath the root with `flags` (O_PATH, or O_RDONLY to list or lock it),
  // failing with ENOENT when the root is no longer held (StillThere),
  // following no symbolic link; with `make`, each missing folder is made
  // (with the group's access where its folder passes its group on). A
  // folder of the root (dev, the device folder, ipc, win, sys, drives) that
  // others than the host's user and group can change is refused (EACCES),
  // unless `check` is false (a caller that judges the folders itself).
  FolderWalk Walk(const std::filesystem::path& relative, bool make, int flags = O_PATH, bool check = true) const;

  // Why a file under the root, whose folder's walk is `folder`, is not to
  // be used: it belongs to a user outside the host's user and group. A file
  // counts as a member's where only members can have made it: where no
  // folder from the root to it lets others than the host's user and group
  // write. Empty when it may be used.
  std::string WhyNotUse(const struct stat& file, bool onlyTheHostsCanHaveMade) const;

  // `path` relative to the root when it lies under it (by its text): ""
  // for the root itself, else its parts below the root ("drives/c/x.log").
  std::optional<std::string> Relative(std::string_view path) const;

  // Whether this process made the root's folder `name` (and may so take it
  // away again once it is empty).
  bool MadeHere(std::string_view name) const;

  // A folder beneath the root as Walk opens it (O_PATH), held for later
  // uses; made when `make`. A held folder whose number no longer names it
  // is let go and walked to again. Null, with errno set (and `refusal` when
  // a check failed), when it cannot be had.
  struct HeldFolder {
    HeldFd fd;
    bool onlyTheHosts = true;
  };
  std::shared_ptr<const HeldFolder> Folder(std::string_view relative, bool make, std::string* refusal = nullptr) const;
  // Lets go of the held folder `relative`, found removed.
  void Forget(std::string_view relative) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path normal_;  // absolute, without a trailing separator
  bool normalIsText_;             // normal_ passes IsNormalText: paths compare with it as texts
  HeldFd fd_;
  struct stat info_ {};
  vexo::TrustedUsers users_;
  gid_t group_;
  bool groupOfDevices_;  // the group is the device folder's, not the root's
  std::vector<WayStep> way_;
  mutable std::atomic<unsigned> made_{0};  // the root's folders made here, one bit each
  // The folders held, by their path below the root; under kHeldFoldersLock.
  mutable std::vector<std::pair<std::string, std::shared_ptr<const HeldFolder>>> folders_;
};

}  // namespace win
