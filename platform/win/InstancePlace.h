#pragma once
// Where a path lies, and what is named there opened or made: beneath the
// held root (TrustedRoot.h) under the instance root, as given elsewhere.

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "OwnedFd.h"
#include "TrustedRoot.h"

namespace win {

// A name in a folder: what a path names, with its folder open. Under the
// instance root the folder is reached beneath the held root (TrustedRoot.h),
// nothing named there is followed when it is a symbolic link, and a file of
// a user outside the host's user and group is refused; other paths are
// used as given.
class InstancePlace {
 public:
  // Where `path` lies; its folder made first when `makeFolder`. nullopt,
  // with errno set (EACCES where the root may not be used, `refusal` then
  // saying why), when the folder cannot be had.
  static std::optional<InstancePlace> Of(std::string path, bool makeFolder = false, std::string* refusal = nullptr);

  // The folder, open (O_PATH); -1 with errno set when it cannot be opened,
  // or when the held folder's number is no longer this process's.
  int Folder() const;
  const std::string& Name() const { return name_; }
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
  // A new file beside the name, in its folder as opened, under a name no
  // other process picks (put in `temporary`), for this process alone until
  // it is renamed into place: `flags` (O_WRONLY or O_RDWR) and `mode` as
  // open(2) takes them. Invalid with errno set when it cannot be made.
  OwnedFd CreateTemporary(int flags, mode_t mode, std::string& temporary) const;

 private:
  // After a use failed with ENOENT: whether the held folder was removed and
  // is held anew (the use is then worth trying again).
  bool HeldAnew() const;
  // The held folder's number, checked to still name it (HeldFd.h).
  int HeldFolderFd() const;

  std::string path_;
  std::shared_ptr<const TrustedRoot> root_;
  std::string relativeFolder_;  // the folder's parts below the root
  mutable std::shared_ptr<const TrustedRoot::HeldFolder> held_;  // under the root
  mutable bool heldJustChecked_ = false;                         // held_ was checked as it was had
  mutable OwnedFd folder_;                                       // elsewhere, opened when first asked for
  std::string name_;
};

// Opens `path` as open(2) does, at its place (InstancePlace). Invalid with
// errno set when it fails.
OwnedFd OpenInstanceFile(std::string path, int flags, mode_t mode = 0);

// Makes the folder `path` and every missing folder above it (beneath the
// held root under the instance root). Whether it is a folder now.
bool MakeInstanceFolders(const std::string& path);

}  // namespace win
