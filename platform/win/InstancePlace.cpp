// Where a path lies, and opening and making what it names there
// (InstancePlace.h).

#include "InstancePlace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "InstanceRootRule.h"
#include "PathUnderRoot.h"
#include "RootTrust.h"
#include "RootTrustInternal.h"

namespace win {

namespace fs = std::filesystem;

namespace {

// Where a path lies: beneath `root`, `relative` being its parts below it,
// or elsewhere (no root).
struct Whereabouts {
  std::shared_ptr<const TrustedRoot> root;
  std::string relative;
};

// Where `path` lies: under the held root; under the environment's root,
// checked and held first; or elsewhere. nullopt, with errno EACCES (and
// `refusal` saying why), where the root may not be used.
std::optional<Whereabouts> Locate(std::string_view path, std::string* refusal) {
  Whereabouts where{HeldRoot(), {}};
  std::optional<std::string> relative = where.root ? where.root->Relative(path) : std::nullopt;
  if (!relative && (where.root || !LiesUnderInstanceRoot(path, vexo::InstanceRootFromEnvironment().native()))) {
    where.root = nullptr;
    return where;
  }
  if (!where.root) {
    RootCheck check = CheckInstanceRoot();
    if (!check.trusted) {
      if (refusal != nullptr) *refusal = check.refusal;
      errno = EACCES;
      return std::nullopt;
    }
    where.root = std::move(check.trusted);
    relative = where.root->Relative(path);
  }
  if (!relative) {  // the held root is another than the one the text named
    errno = EACCES;
    return std::nullopt;
  }
  where.relative = std::move(*relative);
  return where;
}

// The name `path` ends in, as its normal form (Normal) has it; "." for "/".
std::string NameOf(std::string_view path) {
  // A last part that is a name stays the last part of the normal form.
  const std::string_view last = path.substr(path.rfind('/') + 1);
  if (!last.empty() && last != "." && last != "..") return std::string(last);
  const fs::path normal = Normal(path);
  return normal.has_filename() ? normal.filename().string() : std::string(".");
}

}  // namespace

std::optional<InstancePlace> InstancePlace::Of(std::string path, bool makeFolder, std::string* refusal) {
  std::optional<Whereabouts> where = Locate(path, refusal);
  if (!where) return std::nullopt;
  InstancePlace place;
  place.name_ = NameOf(path);
  place.path_ = std::move(path);
  if (!where->root) {
    // Elsewhere, as given; its folder opened only when asked for.
    if (makeFolder) {
      std::error_code ec;
      fs::create_directories(Normal(place.path_).parent_path(), ec);
    }
    return place;
  }
  place.root_ = std::move(where->root);
  std::string& folder = where->relative;
  const std::size_t slash = folder.rfind('/');
  folder.resize(slash == std::string::npos ? 0 : slash);  // the parts before the name
  place.relativeFolder_ = std::move(folder);
  place.held_ = place.root_->Folder(place.relativeFolder_, makeFolder, refusal);
  // A root removed meanwhile is let go, and the environment's root checked anew.
  if (!place.held_ && errno == ENOENT && !place.root_->StillThere()) {
    ForgetRemovedRoot(*place.root_);
    return Of(std::move(place.path_), makeFolder, refusal);
  }
  if (!place.held_) return std::nullopt;
  place.heldJustChecked_ = true;
  return place;
}

int InstancePlace::HeldFolderFd() const {
  // The first use after the folder was had follows the check it passed then.
  if (std::exchange(heldJustChecked_, false)) return held_->fd.Number();
  if (const int fd = held_->fd.Get(); fd >= 0) return fd;
  // Its number is no longer this process's: the folder is walked to again.
  auto again = root_->Folder(relativeFolder_, /*make=*/false);
  if (!again) return -1;
  held_ = std::move(again);
  return held_->fd.Number();
}

int InstancePlace::Folder() const {
  if (held_) return HeldFolderFd();
  if (!folder_.Valid()) {
    const fs::path folder = Normal(path_).parent_path();
    folder_ = OwnedFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return folder_.Get();
}

bool InstancePlace::HeldAnew() const {
  if (!held_ || errno != ENOENT) return false;
  struct stat folder {};
  if (held_->fd.Get(&folder) >= 0 && folder.st_nlink > 0) {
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
  heldJustChecked_ = true;
  return true;
}

OwnedFd InstancePlace::Open(int flags, mode_t mode, struct stat* info) const {
  if (!root_) {
    OwnedFd fd(::open(path_.c_str(), flags | O_CLOEXEC, mode));
    if (fd.Valid() && info != nullptr && ::fstat(fd.Get(), info) != 0) return {};
    return fd;
  }
  // A file is emptied only once it is known to be one that may be used.
  OwnedFd fd(::openat(HeldFolderFd(), name_.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.Valid() && HeldAnew()) {
    fd = OwnedFd(::openat(HeldFolderFd(), name_.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode));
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
  if (::fstatat(HeldFolderFd(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return info;
  if (HeldAnew() && ::fstatat(HeldFolderFd(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return info;
  return std::nullopt;
}

bool InstancePlace::MakeFolder() const {
  if (!root_) return ::mkdir(path_.c_str(), 0777) == 0;
  struct stat folder {};
  const int at = held_->fd.Get(&folder);
  if (at < 0) return false;
  return MakeFolderIn(at, folder, name_) || (HeldAnew() && MakeFolderIn(HeldFolderFd(), folder, name_));
}

OwnedFd InstancePlace::CreateTemporary(int flags, mode_t mode, std::string& temporary) const {
  static std::atomic<unsigned> counter{0};
  // Random as well as counted: in a folder the host's group shares, another
  // member cannot take the names ahead of this process.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = "." + name_ + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
                std::to_string(std::random_device{}() & 0xffffff) + ".tmp";
    OwnedFd fd(::openat(Folder(), temporary.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.Valid() || errno != EEXIST) return fd;
  }
  return {};
}

OwnedFd OpenInstanceFile(std::string path, int flags, mode_t mode) {
  const auto place = InstancePlace::Of(std::move(path));
  if (!place) return {};
  return place->Open(flags, mode);
}

bool MakeInstanceFolders(const std::string& path) {
  const std::optional<Whereabouts> where = Locate(path, nullptr);
  if (!where) return false;
  if (!where->root) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
  }
  return where->root->Folder(where->relative, /*make=*/true) != nullptr;
}

}  // namespace win
