/*
 * Reads the status of a root's folders into the entries themselves, then judges the entries. The
 * judging skips those whose `exists` is still false, so they have to be filled in first.
 */
#include "RootFolders.h"

#include <cerrno>
#include <cstring>

namespace win {

std::string ReadRootFolders(std::span<RootFolder> folders, bool missingIsLeftOut) {
  for (RootFolder& folder : folders) {
    // lstat reports a link as a link, so the S_ISDIR test refuses one even when it leads to a
    // folder.
    if (::lstat(folder.path.c_str(), &folder.info) != 0) {
      if (errno == ENOENT && missingIsLeftOut) continue;
      return std::string(folder.what) + " " + folder.path.string() + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(folder.info.st_mode)) return std::string(folder.what) + " " + folder.path.string() + " is no folder";
    folder.exists = true;
  }
  return {};
}

std::string WhyOthersCanChangeAny(std::span<const RootFolder> folders, const vexo::TrustedUsers& users, gid_t group,
                                  const std::string& whose) {
  for (const RootFolder& folder : folders) {
    if (!folder.exists) continue;
    const std::string why = vexo::WhyOthersCanChange(folder.info, users, group);
    if (!why.empty()) return std::string(folder.what) + " " + folder.path.string() + ": " + why + " " + whose;
  }
  return {};
}

}  // namespace win
