#include "AccessRights.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "HostRoot.h"
#include "InstanceAccessRule.h"

namespace host {
namespace {

[[noreturn]] void Throw(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Why others than this user and `group` can change what is in a folder
// (rename or remove its entries): its owner is another user (the
// superuser aside) or, unless only the owner counts (the access of a
// folder of this user's is set below), it is writable by another group or
// by everybody. Empty when only this user and `group` can.
std::string WhyOthersCanChange(const struct stat& info, gid_t group, bool ownerOnly) {
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    return "it belongs to user " + std::to_string(info.st_uid) + ", who can change it";
  }
  if (ownerOnly) return {};
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  if ((info.st_mode & S_IWOTH) != 0) return std::string("everybody may write to it (mode ") + mode + ")";
  if ((info.st_mode & S_IWGRP) != 0 && info.st_gid != group) {
    return "group " + std::to_string(info.st_gid) + " may write to it (mode " + mode + ")";
  }
  return {};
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
  std::error_code ec;
  // A root that exists already may be shared with others (a folder given
  // by hand, such as one the superuser made for a group): its own access
  // stays as it is, as long as nobody else can change it.
  if (std::filesystem::create_directories(root, ec)) {
    int error = 0;
    if (!RestrictFolder(root, group, error)) Throw(error, "cannot restrict access to " + root.string());
  } else {
    RefuseIfOthersCanChange(root, group, false);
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
