#include "AccessRights.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "HostRoot.h"
#include "InstanceAccessRule.h"
#include "InstancePathRule.h"
#include "InstanceRootRule.h"
#include "UniqueFd.h"

namespace host {
namespace {

[[noreturn]] void Throw(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Why others than this user and `group` can change what is in a folder
// (rename or remove its entries). Unless only the owner counts (the access
// of a folder of this user's is set below), write access of another group
// or of everybody counts too. Empty when only this user and `group` can.
std::string WhyOthersCanChange(const struct stat& info, gid_t group, bool ownerOnly) {
  const vexo::TrustedUsers thisUser;
  if (ownerOnly && thisUser.Trusts(info.st_uid)) return {};
  return vexo::WhyOthersCanChange(info, thisUser, group);
}

// Refuses a root that others can move away, with all it holds: a folder on
// the way to it, or a symbolic link, that others than this user can change.
void RefuseAnUnsafeWay(const std::filesystem::path& root) {
  const std::string why = vexo::WalkToRoot(root, vexo::TrustedUsers{}).unsafe;
  if (why.empty()) return;
  Throw(EPERM, "refusing to serve from " + root.string() + ": others than this user could move it away and put " +
                   "their own in its place, with device sockets a process of theirs serves: " + why +
                   ". Serve from a root whose way only this user and the superuser can change (--root DIR)");
}

// Refuses a folder that exists and that others can change.
void RefuseIfOthersCanChange(const std::filesystem::path& folder, gid_t group, bool ownerOnly) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return;  // it does not exist (yet): it is made below
  const std::string why = WhyOthersCanChange(info, group, ownerOnly);
  if (why.empty()) return;
  Throw(EPERM, "refusing to serve from " + folder.string() + ": others than this user and group " +
                   std::to_string(group) + " can change it, so they could move the device sockets away: " + why +
                   ". Give it to this user and take the others' write access away (chown " +
                   std::to_string(::geteuid()) + ":" + std::to_string(group) + " " + folder.string() + "; chmod 0770 " +
                   folder.string() + "), or serve from another root (--root DIR)");
}

// Whether the members of `group` may use the folder as the host's own
// folders let them: theirs, with every right, passing the group on.
bool GroupMayUse(const struct stat& info, gid_t group) {
  return info.st_gid == group && (info.st_mode & S_IRWXG) == S_IRWXG && (info.st_mode & S_ISGID) != 0;
}

// Whether this process may give the folder its access.
bool MayChange(const struct stat& info) { return ::geteuid() == 0 || info.st_uid == ::geteuid(); }

// Gives the folder open at `fd` this user's and `group`'s access only. False
// (with `error`) when it cannot.
bool Restrict(int fd, gid_t group, int& error) {
  if (::fchown(fd, static_cast<uid_t>(-1), group) != 0 || ::fchmod(fd, vexo::kGroupFolderMode) != 0) {
    error = errno;
    return false;
  }
  return true;
}

// Opens folder `name` in the folder open at `parent`, made when missing,
// without following a link put in its place.
vexo::UniqueFd OpenFolderIn(int parent, const std::string& name, int& error) {
  if (::mkdirat(parent, name.c_str(), 0770) != 0 && errno != EEXIST) {
    error = errno;
    return {};
  }
  vexo::UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) error = errno == ELOOP ? ENOTDIR : errno;
  return fd;
}

// Gives folder `name` in the folder open at `parent` (made when missing)
// this user's and `group`'s access only. False (with `error`) when the
// folder cannot be given the access (another user's, unless this is the
// superuser serving a named group).
bool RestrictFolder(int parent, const std::string& name, gid_t group, bool groupNamed, int& error) {
  const vexo::UniqueFd fd = OpenFolderIn(parent, name, error);
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) {
    if (fd.Valid()) error = errno;
    return false;
  }
  if (info.st_uid != ::geteuid() && !(groupNamed && MayChange(info))) {
    // A folder the group may use as it is stays as it is.
    if (groupNamed && GroupMayUse(info, group)) return true;
    error = EPERM;
    return false;
  }
  return Restrict(fd.Get(), group, error);
}

// The fix for a folder the members of `group` may not use.
std::string GroupFix(const std::filesystem::path& folder, gid_t group) {
  return "give it to the group (chgrp " + vexo::GroupName(group) + " " + folder.string() + "; chmod 2770 " +
         folder.string() + ")";
}

}  // namespace

std::optional<gid_t> GroupByName(const std::string& name) {
  long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  for (;;) {
    group entry{};
    group* found = nullptr;
    const int error = ::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    return found->gr_gid;
  }
}

void PrepareInstanceFolders(const std::filesystem::path& root, gid_t group, bool groupNamed) {
  // A root that exists already may be shared with others (a folder given
  // by hand, such as one the superuser made for a group): its own access
  // stays as it is, as long as nobody else can change it, nor the way to it.
  RefuseIfOthersCanChange(root, group, false);
  RefuseAnUnsafeWay(root);
  std::error_code ec;
  const bool made = std::filesystem::create_directories(root, ec);
  // The way to it was judged: from here on the root is used as opened.
  const vexo::UniqueFd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat rootInfo {};
  if (!rootFd.Valid() || ::fstat(rootFd.Get(), &rootInfo) != 0) Throw(errno, "cannot open " + root.string());
  int error = 0;
  if (made && !Restrict(rootFd.Get(), group, error)) Throw(error, "cannot restrict access to " + root.string());
  // Served for a named group, a root made before the host (by an
  // application, say) is given the group's access too: as it stands, the
  // group's members could not use it.
  if (!made && groupNamed && !GroupMayUse(rootInfo, group)) {
    if (!MayChange(rootInfo) || !Restrict(rootFd.Get(), group, error)) {
      Throw(EPERM, "refusing to serve from " + root.string() + " for " + vexo::GroupText(group) +
                       ": its members may not use it (owner user " + std::to_string(rootInfo.st_uid) + ", " +
                       vexo::GroupText(rootInfo.st_gid) + ", mode " + vexo::ModeText(rootInfo) +
                       ") and this user may not change that. As its owner or the superuser, " +
                       GroupFix(root, group) + ", or serve from another root (--root DIR)");
    }
  }
  const std::filesystem::path interfaceFolder = DeviceInterfaceFolder(root);
  // Clients reach the devices only through these; this user's own get the
  // access below.
  RefuseIfOthersCanChange(root / "dev", group, true);
  if (!RestrictFolder(rootFd.Get(), "dev", group, false, error)) Throw(error, "cannot restrict access to " + (root / "dev").string());
  const vexo::UniqueFd devFd(::openat(rootFd.Get(), "dev", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  RefuseIfOthersCanChange(interfaceFolder, group, true);
  if (!devFd.Valid() || !RestrictFolder(devFd.Get(), interfaceFolder.filename().string(), group, false, error)) {
    Throw(devFd.Valid() ? error : errno, "cannot restrict access to " + interfaceFolder.string());
  }
  for (const char* name : {"ipc", "win", "sys", "drives"}) {
    if (RestrictFolder(rootFd.Get(), name, group, groupNamed, error)) continue;
    const std::filesystem::path folder = root / name;
    // Served for a named group, a folder its members may not use shuts them out.
    if (groupNamed) {
      Throw(error, "refusing to serve from " + root.string() + " for " + vexo::GroupText(group) + ": its members may not use " +
                       folder.string() + ", and this user cannot give it to them. As its owner or the superuser, " +
                       GroupFix(folder, group) + ", or serve from another root (--root DIR)");
    }
    std::cerr << "vexoecatd: cannot restrict access to " << folder.string() << ": "
              << std::generic_category().message(error) << '\n';
  }
}

void RestrictSocket(const std::filesystem::path& socketPath, gid_t group) {
  if (::chown(socketPath.c_str(), static_cast<uid_t>(-1), group) != 0 || ::chmod(socketPath.c_str(), vexo::kGroupFileMode) != 0) {
    Throw(errno, "cannot restrict access to " + socketPath.string());
  }
}

}  // namespace host
