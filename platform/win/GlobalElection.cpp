#include "GlobalElection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "NamedObjectFile.h"

namespace win {

GlobalElection::GlobalElection(std::string_view name) : name_(name) {}

GlobalElection::GlobalElection(GlobalElection&& other) noexcept
    : name_(std::move(other.name_)),
      fd_(other.fd_.exchange(-1)),
      lastError_(other.lastError_) {}

GlobalElection& GlobalElection::operator=(GlobalElection&& other) noexcept {
  if (this != &other) {
    Release();
    name_ = std::move(other.name_);
    fd_.store(other.fd_.exchange(-1));
    lastError_ = other.lastError_;
  }
  return *this;
}

bool GlobalElection::TryAcquire() {
  if (IsHeld()) return true;
  std::filesystem::path path;
  if (auto error = NamedObjectFile::PathFor(name_, ".lock", path)) {
    lastError_ = error;
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    lastError_ = {errno, std::generic_category()};
    return false;
  }
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    lastError_ = {errno, std::generic_category()};
    ::close(fd);
    return false;
  }
  fd_.store(fd);
  lastError_ = {};
  return true;
}

void GlobalElection::Release() {
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace win
