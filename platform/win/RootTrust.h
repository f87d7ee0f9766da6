#pragma once
// Whether this process may use the instance root at all, and the root held
// open once it may. Anybody may make the fallback root in /tmp before its
// user does, and whoever can change a root can read what the application
// writes there (its logs, its shared memory) and plant what it reads (its
// trace settings). So nothing under a root is opened, made or mapped before
// the root passed the checks a device open makes: the way to it
// (InstancePathRule.h); the root and its folders owned by the superuser,
// this user or the host's user, and writable by nobody outside the host's
// user and group. Before a host serves, the host's user is the one a device
// open would take: the superuser or the root's owner; the host's group is
// that of the device interface folder, or of the root while there is none.
//
// The root is made (when missing) and opened once, walking the way to it
// one entry at a time without following a link blindly, and checked through
// what was opened; the process then holds it open. Everything under it is
// reached beneath that descriptor, folder by folder, without following any
// symbolic link below the root, so that nothing put at the root's path (or
// at a folder's) after the check is ever used, and no call pays for the
// check again. A root is held for the environment that named it and the
// user and group the process runs as; a process that changes either, or
// whose root was removed, checks again.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InstancePathRule.h"
#include "InstanceRootRule.h"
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
  int Fd() const { return fd_.Get(); }                         // O_PATH, close-on-exec
  const struct stat& Info() const { return info_; }
  const vexo::TrustedUsers& Users() const { return users_; }  // the superuser, this user and the root's owner
  gid_t Group() const;                                          // the host's group

  // Whether the held folder is still there (it was not removed).
  bool StillThere() const;

  // Why the way to the root, as it was walked, lets others than `trusted`
  // change it; empty when it does not.
  std::string WhyWayUnsafe(const vexo::TrustedUsers& trusted) const;

  // Opens the folder `relative` ("ipc", "drives/c", empty for the root)
  // beneath the root with `flags` (O_PATH, or O_RDONLY to list or lock it),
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

  // `path` relative to the root when it lies under it (by its text).
  std::optional<std::filesystem::path> Relative(const std::filesystem::path& path) const;

  // Whether this process made the root's folder `name` (and may so take it
  // away again once it is empty).
  bool MadeHere(std::string_view name) const;

  // A folder beneath the root as Walk opens it (O_PATH), held for later
  // uses; made when `make`. Null, with errno set (and `refusal` when a check
  // failed), when it cannot be had.
  struct HeldFolder {
    OwnedFd fd;
    bool onlyTheHosts = true;
  };
  std::shared_ptr<const HeldFolder> Folder(const std::filesystem::path& relative, bool make,
                                           std::string* refusal = nullptr) const;
  // Lets go of the held folder `relative`, found removed.
  void Forget(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path normal_;  // absolute, without a trailing separator
  OwnedFd fd_;
  struct stat info_ {};
  vexo::TrustedUsers users_;
  gid_t group_;
  bool groupOfDevices_;  // the group is the device folder's, not the root's
  std::vector<WayStep> way_;
  mutable std::atomic<unsigned> made_{0};  // the root's folders made here, one bit each
  // The folders held, by their path below the root; under kHeldFoldersLock.
  mutable std::vector<std::pair<std::string, std::shared_ptr<const HeldFolder>>> folders_;
};

struct RootCheck {
  std::shared_ptr<const TrustedRoot> trusted;  // set when the root may be used
  std::string refusal;                         // which check failed, otherwise
  std::filesystem::path root;                  // the root checked
  std::vector<vexo::PassedOverRoot> passedOver;  // roots the rule passed over before it
};

// The instance root, held: checked (and made, when missing) the first time,
// and held from then on.
RootCheck CheckInstanceRoot();

// The root held for this environment, if one is (nothing is checked).
RootCheck HeldInstanceRoot();

// The held root's path while one is held for this environment, else the
// root the rule picks (without making it).
std::filesystem::path HeldRootPath();

// Lets go of `root` when it was removed, so that the next use checks the
// environment's root again.
void ForgetRemovedRoot(const TrustedRoot& root);

// For tests: called as a check of the instance root starts and once it
// passed, so that a test can change what lies at the root's path at those
// very moments. Null (the default) calls nothing.
enum class RootCheckMoment { Starting, Passed };
using RootCheckObserver = void (*)(RootCheckMoment moment, const std::filesystem::path& root);
void ObserveRootChecksForTests(RootCheckObserver observer);

// Whether `path` names the instance root or something under it (by its
// text, as the environment names the root).
bool LiesUnderInstanceRoot(const std::filesystem::path& path, const std::filesystem::path& root);

// A name in a folder: what a path names, with its folder open. Under the
// instance root the folder is reached beneath the held root (RootTrust.h),
// nothing named there is followed when it is a symbolic link, and a file of
// a user outside the host's user and group is refused; other paths are
// used as given.
class InstancePlace {
 public:
  // Where `path` lies; its folder made first when `makeFolder`. nullopt,
  // with errno set (EACCES where the root may not be used, `refusal` then
  // saying why), when the folder cannot be had.
  static std::optional<InstancePlace> Of(const std::filesystem::path& path, bool makeFolder = false,
                                         std::string* refusal = nullptr);

  // The folder, open (O_PATH); -1 with errno set when it cannot be opened.
  int Folder() const;
  const std::string& Name() const { return name_; }
  const std::filesystem::path& Path() const { return path_; }
  bool UnderRoot() const { return root_ != nullptr; }
  const std::shared_ptr<const TrustedRoot>& Root() const { return root_; }

  // Opens the name as open(2) does (a file is emptied only once it is known
  // to be one that may be used), with its status in `info` when given.
  // Invalid with errno set when it fails.
  OwnedFd Open(int flags, mode_t mode = 0, struct stat* info = nullptr) const;
  // Whether the file open at `fd`, found at this place, may be used; false
  // with errno EACCES when not; its status in `info` when given.
  bool MayUse(int fd, struct stat* info = nullptr) const;
  // The status of what the name names (not followed under the root).
  std::optional<struct stat> Stat() const;
  // Makes the name a folder (under the root with the group's access where
  // its folder passes its group on). False, with errno set, when it could
  // not (it exists already, say).
  bool MakeFolder() const;

 private:
  // After a use failed with ENOENT: whether the held folder was removed and
  // is held anew (the use is then worth trying again).
  bool HeldAnew() const;

  std::filesystem::path path_;
  std::shared_ptr<const TrustedRoot> root_;
  std::filesystem::path relativeFolder_;
  mutable std::shared_ptr<const TrustedRoot::HeldFolder> held_;  // under the root
  mutable OwnedFd folder_;                                       // elsewhere, opened when first asked for
  std::string name_;
};

// Opens `path` as open(2) does, at its place (InstancePlace). Invalid with
// errno set when it fails.
OwnedFd OpenInstanceFile(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Makes the folder `path` and every missing folder above it (beneath the
// held root under the instance root). Whether it is a folder now.
bool MakeInstanceFolders(const std::filesystem::path& path);

}  // namespace win
