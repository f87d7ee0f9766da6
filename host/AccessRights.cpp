#include "AccessRights.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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
#include "Refusal.h"
#include "ServedRoot.h"
#include "UniqueFd.h"

namespace host {
namespace {

[[noreturn]] void Refuse(int error, const std::string& message) { throw Refusal(error, message); }

// "nobody", or "user 42771" for a user without a name.
std::string ThisUserText() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  const uid_t self = ::geteuid();
  if (::getpwuid_r(self, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return "user " + std::to_string(self);
}

// Why this user cannot reach a path whose stat failed with `error`.
std::string WhyUnreachable(int error) {
  switch (error) {
    case EACCES: return "this user may not pass through a folder on the way to it";
    case ENOTDIR: return "a part of the way to it is no folder";
    case ELOOP: return "the symbolic links on the way to it lead round in a circle";
    case ENAMETOOLONG: return "its path is longer than the system takes";
    default: return SystemSays(error);
  }
}

// Refuses a root this user cannot reach, or that is no folder; a root that
// is not there yet is made below.
void RefuseAnUnreachableRoot(const std::filesystem::path& root) {
  struct stat info {};
  if (::stat(root.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    Refuse(ENOTDIR, "cannot serve from " + root.string() + ": it is no folder. Serve from a folder (--root DIR)");
  }
  if (errno == ENOENT) return;
  const int error = errno;
  Refuse(error, "cannot serve from " + root.string() + ": " + WhyUnreachable(error) +
                    ". Serve from a root this user may reach (--root DIR)");
}

// Refuses a start whose folders this user may not give `group`: it is not
// a member of it.
[[noreturn]] void RefuseTheGroup(const std::filesystem::path& root, gid_t group) {
  const std::string name = vexo::GroupName(group);
  Refuse(EPERM, "refusing to serve from " + root.string() + " for " + vexo::GroupText(group) + ": this user (" +
                    ThisUserText() + ") is not a member of that group, so it may not give the root's folders to it. " +
                    "Start the host as a member of " + name + " or as the superuser, or name one of this user's " +
                    "groups with --group (id -Gn lists them)");
}

// Refuses a start that could not make or restrict `folder` (in `root`,
// whose parent folder is described by `parentInfo`), failing with `error`.
[[noreturn]] void RefuseFolder(const std::filesystem::path& root, const std::filesystem::path& folder,
                               const struct stat& parentInfo, gid_t group, int error) {
  if (error == EPERM && !vexo::InGroup(group)) RefuseTheGroup(root, group);
  if (error == EACCES) {
    const std::filesystem::path parent = folder.parent_path();
    std::string why = parent.string() + " does not let this user make entries in it (owner user " +
                      std::to_string(parentInfo.st_uid) + ", " + vexo::GroupText(parentInfo.st_gid) + ", mode " +
                      vexo::ModeText(parentInfo) + ")";
    if (parentInfo.st_uid != ::geteuid() && !vexo::InGroup(parentInfo.st_gid)) {
      why += " and this user is not in " + vexo::GroupText(parentInfo.st_gid);
    }
    Refuse(error, "refusing to serve from " + root.string() + ": this user may not make " + folder.string() + ": " + why +
                      ". Serve from a root of this user's own (--root DIR), or as the owner of " + parent.string() +
                      " or the superuser, give this user write access to it");
  }
  Refuse(error, "refusing to serve from " + root.string() + ": cannot give " + folder.string() +
                    " this user's and " + vexo::GroupText(group) + "'s access only (" + SystemSays(error) + "). Serve from another root (--root DIR)");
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
  Refuse(EPERM, "refusing to serve from " + root.string() + ": others than this user could move it away and put " +
                    "their own in its place, with device sockets a process of theirs serves: " + why +
                    ". Serve from a root whose way only this user and the superuser can change (--root DIR)");
}

// Refuses a folder that exists and that others can change.
void RefuseIfOthersCanChange(const std::filesystem::path& folder, gid_t group, bool ownerOnly) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return;  // it does not exist (yet): it is made below
  const std::string why = WhyOthersCanChange(info, group, ownerOnly);
  if (why.empty()) return;
  Refuse(EPERM, "refusing to serve from " + folder.string() + ": others than this user and group " +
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

// Opens `folder`, a folder in the folder open at `parent`, made when missing
// (and then recorded in `changes`), without following a link put in its
// place.
vexo::UniqueFd OpenFolderIn(int parent, const std::filesystem::path& folder, FolderChanges& changes, int& error) {
  const std::string name = folder.filename().string();
  if (::mkdirat(parent, name.c_str(), 0770) == 0) {
    changes.Made(folder);
  } else if (errno != EEXIST) {
    error = errno;
    return {};
  }
  vexo::UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) error = errno == ELOOP ? ENOTDIR : errno;
  return fd;
}

// Gives `folder`, in the folder open at `parent` (made when missing), this
// user's and `group`'s access only, and returns it as opened. Invalid (with
// `error`) when the folder cannot be given the access (another user's,
// unless this is the superuser serving a named group).
vexo::UniqueFd RestrictFolder(int parent, const std::filesystem::path& folder, gid_t group, bool groupNamed,
                              FolderChanges& changes, int& error) {
  vexo::UniqueFd fd = OpenFolderIn(parent, folder, changes, error);
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) {
    if (fd.Valid()) error = errno;
    return {};
  }
  if (info.st_uid != ::geteuid() && !(groupNamed && MayChange(info))) {
    // A folder the group may use as it is stays as it is.
    if (groupNamed && GroupMayUse(info, group)) return fd;
    error = EPERM;
    return {};
  }
  if (!changes.WasMade(folder)) changes.Restricting(folder, info);
  if (!Restrict(fd.Get(), group, error)) return {};
  return fd;
}

// Makes the folders on the way to `root` that are missing, and `root`,
// recording each it made (`rootMade`: the root among them). False (with
// `error`) when they cannot be made.
bool MakeRoot(const std::filesystem::path& root, FolderChanges& changes, bool& rootMade, int& error) {
  std::vector<std::filesystem::path> missing;
  std::error_code ec;
  for (std::filesystem::path at = root.lexically_normal(); at.has_relative_path(); at = at.parent_path()) {
    if (at.filename().empty()) continue;  // a trailing separator
    if (std::filesystem::exists(at, ec) || ec) break;
    missing.push_back(at);
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (::mkdir(folder->c_str(), 0770) == 0) {
      changes.Made(*folder);
      rootMade = *folder == missing.front();
    } else if (errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  return true;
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

ServedFolders PrepareInstanceFolders(const std::filesystem::path& root, gid_t group, bool groupNamed,
                                     FolderChanges& changes) {
  RefuseAnUnreachableRoot(root);
  // A root that exists already may be shared with others (a folder given
  // by hand, such as one the superuser made for a group): its own access
  // stays as it is, as long as nobody else can change it, nor the way to it.
  RefuseIfOthersCanChange(root, group, false);
  RefuseAnUnsafeWay(root);
  // Nothing is changed in a root another host serves.
  RefuseIfServed(root);
  int error = 0;
  bool rootMade = false;
  if (!MakeRoot(root, changes, rootMade, error)) {
    bool exists = false;
    const std::string why = vexo::WhyNotUsableRoot(root, exists);
    Refuse(error, "cannot make the instance root " + root.string() + ": " +
                      (why.empty() ? SystemSays(error) : why) +
                      ". Serve from a folder this user may make (--root DIR)");
  }
  // The way to it was judged: from here on the root is used as opened.
  const vexo::UniqueFd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat rootInfo {};
  if (!rootFd.Valid() || ::fstat(rootFd.Get(), &rootInfo) != 0) {
    const int openError = errno;
    Refuse(openError, "cannot serve from " + root.string() + ": " + WhyUnreachable(openError) +
                          ". Serve from a root this user may reach (--root DIR)");
  }
  struct stat aboveRoot {};
  ::stat((root / "..").c_str(), &aboveRoot);
  if (rootMade && !Restrict(rootFd.Get(), group, error)) RefuseFolder(root, root, aboveRoot, group, error);
  // Served for a named group, a root made before the host (by an
  // application, say) is given the group's access too: as it stands, the
  // group's members could not use it.
  if (!rootMade && groupNamed && !GroupMayUse(rootInfo, group)) {
    const bool mayChange = MayChange(rootInfo);
    if (mayChange) changes.Restricting(root, rootInfo);
    if (!mayChange || !Restrict(rootFd.Get(), group, error)) {
      if (mayChange && error == EPERM && !vexo::InGroup(group)) RefuseTheGroup(root, group);
      Refuse(EPERM, "refusing to serve from " + root.string() + " for " + vexo::GroupText(group) +
                        ": its members may not use it (owner user " + std::to_string(rootInfo.st_uid) + ", " +
                        vexo::GroupText(rootInfo.st_gid) + ", mode " + vexo::ModeText(rootInfo) +
                        ") and this user may not change that. As its owner or the superuser, " +
                        GroupFix(root, group) + ", or serve from another root (--root DIR)");
    }
  }
  const std::filesystem::path dev = root / "dev";
  const std::filesystem::path interfaceFolder = DeviceInterfaceFolder(root);
  // Clients reach the devices only through these; this user's own get the
  // access below.
  RefuseIfOthersCanChange(dev, group, true);
  vexo::UniqueFd devFd = RestrictFolder(rootFd.Get(), dev, group, false, changes, error);
  if (!devFd.Valid()) RefuseFolder(root, dev, rootInfo, group, error);
  struct stat devInfo {};
  if (::fstat(devFd.Get(), &devInfo) != 0) RefuseFolder(root, dev, rootInfo, group, errno);
  RefuseIfOthersCanChange(interfaceFolder, group, true);
  vexo::UniqueFd interfaceFd = RestrictFolder(devFd.Get(), interfaceFolder, group, false, changes, error);
  if (!interfaceFd.Valid()) RefuseFolder(root, interfaceFolder, devInfo, group, error);
  for (const char* name : {"ipc", "win", "sys", "drives"}) {
    const std::filesystem::path folder = root / name;
    if (RestrictFolder(rootFd.Get(), folder, group, groupNamed, changes, error).Valid()) continue;
    if (error == EPERM && !vexo::InGroup(group)) RefuseTheGroup(root, group);
    // Served for a named group, a folder its members may not use shuts them out.
    if (groupNamed) {
      Refuse(error, "refusing to serve from " + root.string() + " for " + vexo::GroupText(group) + ": its members may not use " +
                        folder.string() + ", and this user cannot give it to them. As its owner or the superuser, " +
                        GroupFix(folder, group) + ", or serve from another root (--root DIR)");
    }
    std::cerr << "vexoecatd: cannot restrict access to " << folder.string() << ": "
              << std::generic_category().message(error) << '\n';
  }
  return {std::make_shared<const HostFolder>(HostFolder{std::move(devFd), dev}),
          std::make_shared<const HostFolder>(HostFolder{std::move(interfaceFd), interfaceFolder})};
}

}  // namespace host
