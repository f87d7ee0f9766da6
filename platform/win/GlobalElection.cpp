#include "GlobalElection.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "HeldFd.h"
#include "InstanceAccessRule.h"
#include "InstancePlace.h"
#include "NamedObjectFile.h"
#include "OwnedFd.h"

namespace win {
namespace {

// The descriptors of the names this process holds, each stored plus one (0
// is a free slot, -1 one being filled) with what it names, closed in a
// forked child (only async-signal-safe work there) while they still name
// it. A name beyond the table is still held; only a child of its holder
// would keep it.
struct HeldSlot {
  std::atomic<int> stored{0};
  std::atomic<dev_t> device{0};
  std::atomic<ino_t> inode{0};
};
constexpr std::size_t kMaxHeld = 64;
std::array<HeldSlot, kMaxHeld> heldDescriptors{};

void CloseHeldInChild() {
  for (HeldSlot& slot : heldDescriptors) {
    const int stored = slot.stored.exchange(0);
    const FdIdentity lock{slot.device.load(std::memory_order_relaxed), slot.inode.load(std::memory_order_relaxed)};
    if (stored > 0 && lock.NamedBy(stored - 1)) ::close(stored - 1);
  }
}

void NoteHeld(int fd, const FdIdentity& lock) {
  static const bool registered = ::pthread_atfork(nullptr, nullptr, &CloseHeldInChild) == 0;
  if (!registered) return;
  for (HeldSlot& slot : heldDescriptors) {
    int expected = 0;
    if (!slot.stored.compare_exchange_strong(expected, -1)) continue;
    slot.device.store(lock.device, std::memory_order_relaxed);
    slot.inode.store(lock.inode, std::memory_order_relaxed);
    slot.stored.store(fd + 1);
    return;
  }
}

void ForgetHeld(int fd) {
  for (HeldSlot& slot : heldDescriptors) {
    int expected = fd + 1;
    if (slot.stored.compare_exchange_strong(expected, 0)) return;
  }
}

}  // namespace

GlobalElection::GlobalElection(std::string_view name) : name_(name) {}

GlobalElection::GlobalElection(GlobalElection&& other) noexcept
    : name_(std::move(other.name_)),
      device_(other.device_.load()),
      inode_(other.inode_.load()),
      fd_(other.fd_.exchange(-1)),
      heldIn_(other.heldIn_.load()),
      lastError_(other.lastError_) {}

GlobalElection& GlobalElection::operator=(GlobalElection&& other) noexcept {
  if (this != &other) {
    Release();
    name_ = std::move(other.name_);
    heldIn_.store(other.heldIn_.load());
    device_.store(other.device_.load());
    inode_.store(other.inode_.load());
    fd_.store(other.fd_.exchange(-1));
    lastError_ = other.lastError_;
  }
  return *this;
}

bool GlobalElection::IsHeld() const { return fd_.load() >= 0 && heldIn_.load() == ::getpid(); }

bool GlobalElection::TryAcquire() {
  if (IsHeld()) {
    // Held while its number still names the lock file; closing it (the
    // application did) gave the name up, and it is stood for again.
    if (FdIdentity{device_.load(), inode_.load()}.NamedBy(fd_.load())) return true;
    if (const int lost = fd_.exchange(-1); lost >= 0) ForgetHeld(lost);
  }
  if (fd_.load() >= 0) fd_.store(-1);  // inherited from the process this one was forked from
  std::filesystem::path path;
  if (auto error = NamedObjectFile::PathFor(name_, ".lock", path)) {
    lastError_ = error;
    return false;
  }
  // Beneath the held root; a lock file another user outside the host's
  // user and group put there, or a symbolic link, stands for no election of
  // the instance.
  const auto place = InstancePlace::Of(path, /*makeFolder=*/true);
  struct stat info {};
  OwnedFd opened = place ? place->Open(O_RDWR | O_CREAT, vexo::kOwnFileMode, &info) : OwnedFd();
  if (!opened.Valid()) {
    lastError_ = {errno, std::generic_category()};
    return false;
  }
  // The lock file stays: shared with the group the folder passes on, so
  // that any member of the host's group can stand for the election. The
  // maker's processes set that on every attempt (a file made private by
  // an earlier version comes right as soon as its maker runs).
  if (struct stat folder {}; ::fstat(place->Folder(), &folder) == 0) vexo::ShareAsFolderSays(opened.Get(), folder);
  const int fd = opened.Release();
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    lastError_ = {errno, std::generic_category()};
    ::close(fd);
    return false;
  }
  heldIn_.store(::getpid());
  const FdIdentity lock = FdIdentity::Of(info);
  device_.store(lock.device);
  inode_.store(lock.inode);
  NoteHeld(fd, lock);
  fd_.store(fd);
  lastError_ = {};
  return true;
}

void GlobalElection::Release() {
  const int fd = fd_.exchange(-1);
  // In a forked child the descriptor was closed at the fork (its number may
  // name another file by now).
  if (fd < 0 || heldIn_.load() != ::getpid()) return;
  ForgetHeld(fd);
  // A number no longer the lock file's is the application's: it is only
  // forgotten (its closing released the name already).
  if (!FdIdentity{device_.load(), inode_.load()}.NamedBy(fd)) return;
  // Let go of explicitly: a child forked while the name changed hands (its
  // copy of the descriptor not yet, or no longer, noted for closing) would
  // otherwise keep it for as long as it lives.
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

}  // namespace win
