#include "AccessRights.h"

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

// False (with `error`) when the folder cannot be given the access.
bool RestrictFolder(const std::filesystem::path& folder, gid_t group, int& error) {
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
    return false;
  }
  if (info.st_uid != ::geteuid()) {
    error = EPERM;
    return false;
  }
  if (::chown(folder.c_str(), static_cast<uid_t>(-1), group) != 0 || ::chmod(folder.c_str(), vexo::kGroupFolderMode) != 0) {
    error = errno;
    return false;
  }
  return true;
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

void PrepareInstanceFolders(const std::filesystem::path& root, gid_t group) {
  // A root that exists already may be shared with others (a folder given
  // by hand, such as one the superuser made for a group): its own access
  // stays as it is, as long as nobody else can change it, nor the way to it.
  RefuseIfOthersCanChange(root, group, false);
  RefuseAnUnsafeWay(root);
  std::error_code ec;
  if (std::filesystem::create_directories(root, ec)) {
    int error = 0;
    if (!RestrictFolder(root, group, error)) Throw(error, "cannot restrict access to " + root.string());
  }
  const std::filesystem::path interfaceFolder = DeviceInterfaceFolder(root);
  // Clients reach the devices only through these; this user's own get the
  // access below.
  for (const auto& folder : {root / "dev", interfaceFolder}) {
    RefuseIfOthersCanChange(folder, group, true);
    int error = 0;
    if (!RestrictFolder(folder, group, error)) Throw(error, "cannot restrict access to " + folder.string());
  }
  for (const char* name : {"ipc", "win", "sys", "drives"}) {
    int error = 0;
    if (!RestrictFolder(root / name, group, error)) {
      std::cerr << "vexoecatd: cannot restrict access to " << (root / name).string() << ": "
                << std::generic_category().message(error) << '\n';
    }
  }
}

void RestrictSocket(const std::filesystem::path& socketPath, gid_t group) {
  if (::chown(socketPath.c_str(), static_cast<uid_t>(-1), group) != 0 || ::chmod(socketPath.c_str(), vexo::kGroupFileMode) != 0) {
    Throw(errno, "cannot restrict access to " + socketPath.string());
  }
}

}  // namespace host
