// Held descriptors, used and closed only while they name what was opened
// (HeldFd.h).

#include "HeldFd.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace win {

bool FdIdentity::NamedBy(int fd, struct stat* info) const {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !Names(status)) return false;
  if (info != nullptr) *info = status;
  return true;
}

HeldFd::HeldFd(OwnedFd fd, const struct stat& info) : fd_(fd.Release()), identity_(FdIdentity::Of(info)) {}

HeldFd::HeldFd(OwnedFd fd) {
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return;
  identity_ = FdIdentity::Of(info);
  fd_.store(fd.Release(), std::memory_order_relaxed);
}

HeldFd::HeldFd(HeldFd&& other) noexcept : fd_(other.fd_.exchange(-1)), identity_(other.identity_) {}

HeldFd& HeldFd::operator=(HeldFd&& other) noexcept {
  if (this != &other) {
    // Closing has to come before the identity is replaced: Close() compares the old number with
    // identity_, and with the new identity it would leave the old descriptor open.
    Close();
    identity_ = other.identity_;
    fd_.store(other.fd_.exchange(-1));
  }
  return *this;
}

int HeldFd::Get(struct stat* info) const {
  // Read once, so the number checked is also the one returned or forgotten. Should another thread
  // change fd_ meanwhile, the compare-exchange below leaves the newer value alone.
  int fd = fd_.load(std::memory_order_relaxed);
  if (fd >= 0 && identity_.NamedBy(fd, info)) return fd;
  // Closed, or another file's number now: the application's, not ours.
  if (fd >= 0) fd_.compare_exchange_strong(fd, -1);
  errno = EBADF;
  return -1;
}

void HeldFd::Close() {
  // The exchange hands the number to one caller only, so two threads closing at once cannot both
  // close it.
  const int fd = fd_.exchange(-1);
  if (identity_.NamedBy(fd)) ::close(fd);
}

}  // namespace win
