#include "NamedObjectFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "InstanceAccessRule.h"
#include "InstanceRoot.h"

namespace win {
namespace {

// Leaves room for the suffix and the temporary-file decoration within NAME_MAX.
constexpr std::size_t kMaxNameLength = 200;
// Opening only loops while other processes create and remove the same name
// at that very moment; this bounds it all the same.
constexpr auto kOpenDeadline = std::chrono::seconds(5);

std::error_code LastError() { return {errno, std::generic_category()}; }

// Whether fd is still the file that `name` in `folder` names (it was not
// removed, or removed and replaced, since it was opened).
bool StillNamedBy(int fd, int folder, const std::string& name) {
  struct stat open {};
  struct stat named {};
  if (::fstat(fd, &open) != 0 || open.st_nlink == 0) return false;
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

int FlockRetryingInterrupts(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

NamedObjectFile::NamedObjectFile(NamedObjectFile&& other) noexcept
    : file_(std::move(other.file_)),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      root_(std::move(other.root_)) {}

NamedObjectFile& NamedObjectFile::operator=(NamedObjectFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::move(other.file_);
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    root_ = std::move(other.root_);
  }
  return *this;
}

void NamedObjectFile::Keep(OwnedFd fd, const InstancePlace& place) {
  file_ = HeldFd(std::move(fd));
  folder_ = HeldFd(OwnedFd(::fcntl(place.Folder(), F_DUPFD_CLOEXEC, 0)));
  name_ = place.Name();
  root_ = place.Root();
}

std::error_code NamedObjectFile::PathFor(std::string_view name, std::string_view suffix,
                                         std::filesystem::path& path) {
  if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") {
    return std::make_error_code(std::errc::invalid_argument);
  }
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return std::make_error_code(std::errc::invalid_argument);
  }
  const auto folder = InstanceDir("ipc");
  if (!folder) return std::make_error_code(std::errc::permission_denied);
  path = *folder / (std::string(name) + std::string(suffix));
  return {};
}

NamedObjectFile::Attempt NamedObjectFile::TryOpenExisting(const InstancePlace& place, std::error_code& error) {
  // A file another user outside the host's user and group put there, or a
  // symbolic link, is none of the instance's objects.
  OwnedFd opened = place.Open(O_RDWR);
  if (!opened.Valid()) {
    if (errno == ENOENT) return Attempt::Missing;
    error = LastError();
    return Attempt::Retry;
  }
  const int fd = opened.Release();
  const int folder = place.Folder();
  // An exclusive lock only succeeds when nobody holds the object: its holders
  // all died without removing it. Remove it now; it no longer exists.
  if (FlockRetryingInterrupts(fd, LOCK_EX | LOCK_NB) == 0) {
    const bool stale = StillNamedBy(fd, folder, place.Name());
    if (stale) ::unlinkat(folder, place.Name().c_str(), 0);
    ::close(fd);
    return stale ? Attempt::Missing : Attempt::Retry;
  }
  if (errno != EWOULDBLOCK) {
    error = LastError();
    ::close(fd);
    return Attempt::Retry;
  }
  // Another holder may be removing it right now (it holds the exclusive lock
  // only for that moment); the check below then sees the name gone.
  const auto deadline = std::chrono::steady_clock::now() + kOpenDeadline;
  while (FlockRetryingInterrupts(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      error = errno == EWOULDBLOCK ? std::make_error_code(std::errc::timed_out) : LastError();
      ::close(fd);
      return Attempt::Retry;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (!StillNamedBy(fd, folder, place.Name())) {
    ::close(fd);
    return Attempt::Retry;
  }
  Keep(OwnedFd(fd), place);
  return Attempt::Opened;
}

std::error_code NamedObjectFile::OpenExisting(const std::filesystem::path& path) {
  Close();
  const auto place = InstancePlace::Of(path);
  if (!place) return errno == ENOENT ? std::make_error_code(std::errc::no_such_file_or_directory) : LastError();
  const auto deadline = std::chrono::steady_clock::now() + kOpenDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    switch (TryOpenExisting(*place, error)) {
      case Attempt::Opened:
        return {};
      case Attempt::Missing:
        return std::make_error_code(std::errc::no_such_file_or_directory);
      case Attempt::Retry:
        if (error) return error;
        break;
    }
  }
  return std::make_error_code(std::errc::timed_out);
}

std::error_code NamedObjectFile::CreateOrOpen(const std::filesystem::path& path,
                                              const Initialiser& initialise, bool& existed) {
  Close();
  const auto deadline = std::chrono::steady_clock::now() + kOpenDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    // Made when missing; had anew when another process took the folder
    // away meanwhile (its last object gone).
    const auto place = InstancePlace::Of(path, /*makeFolder=*/true);
    if (!place) return LastError();
    std::error_code error;
    const Attempt attempt = TryOpenExisting(*place, error);
    if (attempt == Attempt::Opened) {
      existed = true;
      return {};
    }
    if (error) return error;
    if (attempt == Attempt::Retry) continue;

    const int folder = place->Folder();
    std::string temporary;
    OwnedFd made = place->CreateTemporary(O_RDWR, 0600, temporary);
    if (!made.Valid()) {
      if (errno == ENOENT) continue;
      return LastError();
    }
    const int fd = made.Get();
    auto discard = [&] {
      ::unlinkat(folder, temporary.c_str(), 0);
      made.Reset();
    };
    // Shared with the group the folder passes on, as the device sockets are.
    struct stat folderInfo {};
    if (::fstat(folder, &folderInfo) != 0 || !vexo::ShareAsFolderSays(fd, folderInfo)) {
      error = LastError();
      discard();
      return error;
    }
    if (std::error_code failed = initialise(fd)) {
      discard();
      return failed;
    }
    if (FlockRetryingInterrupts(fd, LOCK_SH) != 0) {
      error = LastError();
      discard();
      return error;
    }
    if (::linkat(folder, temporary.c_str(), folder, place->Name().c_str(), 0) == 0) {
      ::unlinkat(folder, temporary.c_str(), 0);
      Keep(std::move(made), *place);
      existed = false;
      return {};
    }
    error = LastError();
    discard();
    if (error != std::errc::file_exists && error != std::errc::no_such_file_or_directory) return error;
  }
  return std::make_error_code(std::errc::timed_out);
}

void NamedObjectFile::Close() {
  if (!file_.Holds()) return;
  // Succeeds only when no other holder is left. A failed attempt drops this
  // hold's shared lock, which is what closing does anyway. A number no
  // longer the object's was closed, and this hold with it.
  const int fd = file_.Get();
  int folder = -1;
  if (fd >= 0 && FlockRetryingInterrupts(fd, LOCK_EX | LOCK_NB) == 0 && (folder = folder_.Get()) >= 0 &&
      StillNamedBy(fd, folder, name_)) {
    ::unlinkat(folder, name_.c_str(), 0);
    // The folder this process made goes with its last entry (a folder that
    // still holds one stays).
    if (root_ && root_->MadeHere("ipc")) {
      if (const int root = root_->Fd(); root >= 0) ::unlinkat(root, "ipc", AT_REMOVEDIR);
    }
  }
  file_.Close();
  folder_.Close();
  name_.clear();
  root_.reset();
}

}  // namespace win
