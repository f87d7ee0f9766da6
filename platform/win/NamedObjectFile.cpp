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
#include "RootTrust.h"

namespace win {
namespace {

// Leaves room for the suffix and the temporary-file decoration within NAME_MAX.
constexpr std::size_t kMaxNameLength = 200;
// Opening only loops while other processes create and remove the same name
// at that very moment; this bounds it all the same.
constexpr auto kOpenDeadline = std::chrono::seconds(5);

std::error_code LastError() { return {errno, std::generic_category()}; }

// Whether fd is still the file that path names (it was not removed, or
// removed and replaced, since it was opened).
bool StillNamedBy(int fd, const std::filesystem::path& path) {
  struct stat open {};
  struct stat named {};
  if (::fstat(fd, &open) != 0 || open.st_nlink == 0) return false;
  if (::stat(path.c_str(), &named) != 0) return false;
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
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

NamedObjectFile& NamedObjectFile::operator=(NamedObjectFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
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

NamedObjectFile::Attempt NamedObjectFile::TryOpenExisting(const std::filesystem::path& path,
                                                          std::error_code& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return Attempt::Missing;
    error = LastError();
    return Attempt::Retry;
  }
  // A file another user outside the host's user and group put there is
  // none of the instance's objects.
  if (!MayUseInstanceFile(fd, path)) {
    error = LastError();
    ::close(fd);
    return Attempt::Retry;
  }
  // An exclusive lock only succeeds when nobody holds the object: its holders
  // all died without removing it. Remove it now; it no longer exists.
  if (FlockRetryingInterrupts(fd, LOCK_EX | LOCK_NB) == 0) {
    const bool stale = StillNamedBy(fd, path);
    if (stale) ::unlink(path.c_str());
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
  if (!StillNamedBy(fd, path)) {
    ::close(fd);
    return Attempt::Retry;
  }
  fd_ = fd;
  path_ = path;
  return Attempt::Opened;
}

std::error_code NamedObjectFile::OpenExisting(const std::filesystem::path& path) {
  Close();
  const auto deadline = std::chrono::steady_clock::now() + kOpenDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    switch (TryOpenExisting(path, error)) {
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
    std::error_code error;
    const Attempt attempt = TryOpenExisting(path, error);
    if (attempt == Attempt::Opened) {
      existed = true;
      return {};
    }
    if (error) return error;
    if (attempt == Attempt::Retry) continue;

    const std::string pattern =
        (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return LastError();
    auto discard = [&] {
      ::unlink(temporary.data());
      ::close(fd);
    };
    // Shared with the group the folder passes on, as the device sockets are.
    if (!vexo::ShareAsFolderSays(fd, path.parent_path().c_str())) {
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
    if (::link(temporary.data(), path.c_str()) == 0) {
      ::unlink(temporary.data());
      fd_ = fd;
      path_ = path;
      existed = false;
      return {};
    }
    error = LastError();
    discard();
    if (error != std::errc::file_exists) return error;
  }
  return std::make_error_code(std::errc::timed_out);
}

void NamedObjectFile::Close() {
  if (fd_ < 0) return;
  // Succeeds only when no other holder is left. A failed attempt drops this
  // hold's shared lock, which is what closing does anyway.
  if (FlockRetryingInterrupts(fd_, LOCK_EX | LOCK_NB) == 0 && StillNamedBy(fd_, path_)) {
    ::unlink(path_.c_str());
  }
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace win
