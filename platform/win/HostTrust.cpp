/*
 * Judges whether the process behind a device socket may be relied on, answering with the first
 * reason against it or an empty string. One form takes a held root and folder statuses already
 * read, the other works from the path's text and reads them itself. Both judge the way to the root
 * first, then pass root, dev and class folder to one shared check, which looks at the folders
 * before the host's user.
 */
#include "HostTrust.h"

#include <cerrno>
#include <cstring>
#include <span>

#include "InstancePathRule.h"
#include "RootFolders.h"

namespace win {
namespace {

// What both forms judge once the way to the root passed: the root, "dev"
// and the class folder, and the host's user.
std::string WhyNotTrustFolders(std::span<const RootFolder> folders, const vexo::TrustedUsers& trusted,
                               const std::filesystem::path& devicePath, uid_t hostUser) {
  // The group the host serves: the one it gives the folder of its sockets.
  const gid_t hostGroup = folders[2].info.st_gid;
  if (std::string why = WhyOthersCanChangeAny(folders, trusted, hostGroup,
                                              "(the host runs as user " + std::to_string(hostUser) +
                                                  ", serving group " + std::to_string(hostGroup) + ")");
      !why.empty()) {
    return why;
  }
  const uid_t rootOwner = folders[0].info.st_uid;
  // With a root owned by user 1000, a host running as 0 or 1000 passes and one running as 1001 is
  // refused.
  if (hostUser != 0 && hostUser != rootOwner) {
    return "the process serving " + devicePath.string() + " runs as user " + std::to_string(hostUser) +
           ", neither the superuser nor the owner of the instance root (user " + std::to_string(rootOwner) + ")";
  }
  return {};
}

}  // namespace

std::string WhyNotTrustHost(const TrustedRoot& root, const struct stat& dev, const struct stat& deviceFolder,
                            const std::filesystem::path& devicePath, uid_t hostUser) {
  const vexo::TrustedUsers trusted{::geteuid(), hostUser};
  if (std::string why = root.WhyWayUnsafe(trusted); !why.empty()) {
    return "the way to the instance root " + root.Path().string() + ": " + why;
  }
  // The root as it is now, through the descriptor held.
  struct stat rootInfo {};
  if (::fstat(root.Fd(), &rootInfo) != 0) return "the instance root " + root.Path().string() + ": " + std::strerror(errno);
  const std::filesystem::path classFolder = devicePath.parent_path();
  // The order matters: WhyNotTrustFolders takes the root's owner from the first entry and the
  // host's group from the third.
  const RootFolder folders[] = {{"the instance root", root.Path(), rootInfo, true},
                                {"its dev folder", classFolder.parent_path(), dev, true},
                                {"the device folder", classFolder, deviceFolder, true}};
  return WhyNotTrustFolders(folders, trusted, devicePath, hostUser);
}

std::string WhyNotTrustHost(const std::filesystem::path& devicePath, uid_t hostUser) {
  const vexo::TrustedUsers trusted{::geteuid(), hostUser};
  const std::filesystem::path classFolder = devicePath.parent_path();
  const std::filesystem::path devFolder = classFolder.parent_path();
  // For /run/x/dev/cls/d0 the class folder is /run/x/dev/cls, the dev folder /run/x/dev, and the
  // walk goes to /run/x.
  const vexo::WayToRoot way = vexo::WalkToRoot(devFolder.parent_path(), trusted);
  if (!way.unsafe.empty()) return "the way to the instance root " + devFolder.parent_path().string() + ": " + way.unsafe;

  // Built on the root the walk arrived at, not on the text of devicePath, so the folders judged
  // lie below the way just checked.
  RootFolder folders[] = {{"the instance root", way.root},
                          {"its dev folder", way.root / devFolder.filename()},
                          {"the device folder", way.root / devFolder.filename() / classFolder.filename()}};
  if (std::string why = ReadRootFolders(folders, /*missingIsLeftOut=*/false); !why.empty()) return why;
  return WhyNotTrustFolders(folders, trusted, devicePath, hostUser);
}

}  // namespace win
