#include "AccessRights.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <system_error>
#include <vector>

#include "HostRoot.h"

namespace host {
namespace {

constexpr mode_t kFolderMode = S_ISGID | S_IRWXU | S_IRWXG;
constexpr mode_t kSocketMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP;

[[noreturn]] void Throw(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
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
  if (::chown(folder.c_str(), static_cast<uid_t>(-1), group) != 0 || ::chmod(folder.c_str(), kFolderMode) != 0) {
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
  // by hand): its own access stays as it is.
  if (std::filesystem::create_directories(root, ec)) {
    int error = 0;
    if (!RestrictFolder(root, group, error)) Throw(error, "cannot restrict access to " + root.string());
  }
  const std::filesystem::path interfaceFolder = DeviceInterfaceFolder(root);
  // Clients reach the devices only through these.
  for (const auto& folder : {root / "dev", interfaceFolder}) {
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
  if (::chown(socketPath.c_str(), static_cast<uid_t>(-1), group) != 0 || ::chmod(socketPath.c_str(), kSocketMode) != 0) {
    Throw(errno, "cannot restrict access to " + socketPath.string());
  }
}

}  // namespace host
