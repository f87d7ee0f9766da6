// Where a path lies, and opening and making what it names there
// (InstancePlace.h).

#include "InstancePlace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "InstanceRootRule.h"
#include "PathUnderRoot.h"
#include "RootTrust.h"
#include "RootTrustInternal.h"

namespace win {

namespace fs = std::filesystem;

std::optional<InstancePlace> InstancePlace::Of(const fs::path& path, bool makeFolder, std::string* refusal) {
  InstancePlace place;
  place.path_ = path;
  const fs::path normal = Normal(path);
  place.name_ = normal.has_filename() ? normal.filename().string() : std::string(".");
  RootCheck check;
  check.trusted = HeldFor(EnvironmentKey(), nullptr);
  std::optional<fs::path> relative = check.trusted ? check.trusted->Relative(path) : std::nullopt;
  if (!relative && (check.trusted || !LiesUnderInstanceRoot(path, vexo::InstanceRootFromEnvironment()))) {
    // Elsewhere, as given; its folder opened only when asked for.
    if (makeFolder) {
      std::error_code ec;
      fs::create_directories(normal.parent_path(), ec);
    }
    return place;
  }
  if (!check.trusted) check = CheckInstanceRoot();
  if (!check.trusted) {
    if (refusal != nullptr) *refusal = check.refusal;
    errno = EACCES;
    return std::nullopt;
  }
  if (!relative) relative = check.trusted->Relative(path);
  if (!relative) {  // the held root is another than the one the text named
    errno = EACCES;
    return std::nullopt;
  }
  place.root_ = std::move(check.trusted);
  place.relativeFolder_ = relative->empty() ? fs::path() : relative->parent_path();
  place.held_ = place.root_->Folder(place.relativeFolder_, makeFolder, refusal);
  // A root removed meanwhile is let go, and the environment's root checked anew.
  if (!place.held_ && errno == ENOENT && !place.root_->StillThere()) {
    ForgetRemovedRoot(*place.root_);
    return Of(path, makeFolder, refusal);
  }
  if (!place.held_) return std::nullopt;
  return place;
}

int InstancePlace::Folder() const {
  if (held_) return held_->fd.Get();
  if (!folder_.Valid()) {
    const fs::path folder = Normal(path_).parent_path();
    folder_ = OwnedFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return folder_.Get();
}

bool InstancePlace::HeldAnew() const {
  if (!held_ || errno != ENOENT) return false;
  struct stat folder {};
  if (::fstat(held_->fd.Get(), &folder) != 0 || folder.st_nlink > 0) {
    errno = ENOENT;
    return false;
  }
  root_->Forget(relativeFolder_);
  auto again = root_->Folder(relativeFolder_, /*make=*/false);
  if (!again) {
    if (!root_->StillThere()) ForgetRemovedRoot(*root_);
    errno = ENOENT;
    return false;
  }
  held_ = std::move(again);
  return true;
}

OwnedFd InstancePlace::Open(int flags, mode_t mode, struct stat* info) const {
  if (!root_) {
    OwnedFd fd(::open(path_.c_str(), flags | O_CLOEXEC, mode));
    if (fd.Valid() && info != nullptr && ::fstat(fd.Get(), info) != 0) return {};
    return fd;
  }
  // A file is emptied only once it is known to be one that may be used.
  OwnedFd fd(::openat(held_->fd.Get(), name_.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.Valid() && HeldAnew()) {
    fd = OwnedFd(::openat(held_->fd.Get(), name_.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode));
  }
  if (!fd.Valid()) {
    if (errno == ELOOP) errno = EACCES;  // a symbolic link below the root is not followed
    return {};
  }
  struct stat status {};
  if (!MayUse(fd.Get(), &status)) return {};
  if ((flags & O_TRUNC) != 0 && S_ISREG(status.st_mode)) {
    if (::ftruncate(fd.Get(), 0) != 0) return {};
    status.st_size = 0;
  }
  if (info != nullptr) *info = status;
  return fd;
}

bool InstancePlace::MayUse(int fd, struct stat* info) const {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return false;
  if (info != nullptr) *info = status;
  if (!root_ || root_->WhyNotUse(status, held_->onlyTheHosts).empty()) return true;
  errno = EACCES;
  return false;
}

std::optional<struct stat> InstancePlace::Stat() const {
  struct stat info {};
  if (!root_) {
    if (::stat(path_.c_str(), &info) != 0) return std::nullopt;
    return info;
  }
  if (::fstatat(held_->fd.Get(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return info;
  if (HeldAnew() && ::fstatat(held_->fd.Get(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return info;
  return std::nullopt;
}

bool InstancePlace::MakeFolder() const {
  if (!root_) return ::mkdir(path_.c_str(), 0777) == 0;
  struct stat folder {};
  if (::fstat(held_->fd.Get(), &folder) != 0) return false;
  return MakeFolderIn(held_->fd.Get(), folder, name_) || (HeldAnew() && MakeFolderIn(held_->fd.Get(), folder, name_));
}

OwnedFd OpenInstanceFile(const fs::path& path, int flags, mode_t mode) {
  const auto place = InstancePlace::Of(path);
  if (!place) return {};
  return place->Open(flags, mode);
}

bool MakeInstanceFolders(const fs::path& path) {
  if (!LiesUnderInstanceRoot(path, HeldRootPath())) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
  }
  const RootCheck check = CheckInstanceRoot();
  const std::optional<fs::path> relative = check.trusted ? check.trusted->Relative(path) : std::nullopt;
  if (!relative) {
    errno = EACCES;
    return false;
  }
  return check.trusted->Folder(*relative, /*make=*/true) != nullptr;
}

}  // namespace win
