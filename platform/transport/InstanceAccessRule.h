#pragma once
// Who may use what an instance of the system keeps under its root: the
// host's user and one group. The host makes the root's folders rwxrws---
// for the two (set-group-id, so that whatever is made in them belongs to
// the group too) and each socket it serves rw-rw----; the application side
// makes its named objects in those folders rw-rw---- as well, so that every
// member of the group shares them and nobody else may open them. In a
// folder that passes no group on (one made without the host), a named
// object stays its maker's alone.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace vexo {

inline constexpr mode_t kGroupFolderMode = S_ISGID | S_IRWXU | S_IRWXG;
inline constexpr mode_t kGroupFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;
inline constexpr mode_t kOwnFileMode = S_IRUSR | S_IWUSR;

// The mode of a file made in a folder of mode `folderMode`.
constexpr mode_t FileModeIn(mode_t folderMode) {
  return (folderMode & S_ISGID) != 0 ? kGroupFileMode : kOwnFileMode;
}

// Gives the file open at `fd`, one of this user's in the folder described by
// `folderInfo`, the access
// the folder's rule gives its files (and the folder's group when the folder
// passes its group on). False when it cannot.
inline bool ShareAsFolderSays(int fd, const struct stat& folderInfo) {
  struct stat fileInfo {};
  if (::fstat(fd, &fileInfo) != 0 || fileInfo.st_uid != ::geteuid()) return false;
  if ((folderInfo.st_mode & S_ISGID) != 0 && fileInfo.st_gid != folderInfo.st_gid &&
      ::fchown(fd, static_cast<uid_t>(-1), folderInfo.st_gid) != 0) {
    return false;
  }
  return (fileInfo.st_mode & 07777) == FileModeIn(folderInfo.st_mode) || ::fchmod(fd, FileModeIn(folderInfo.st_mode)) == 0;
}

}  // namespace vexo
