#include "NamedMutex.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define VEXO_ANNOUNCE_CLOCKLOCK 1
#endif

namespace win {
namespace {

// Changing the layout below means a new suffix, so that processes built
// against different layouts never share a file.
constexpr std::string_view kFileSuffix = ".mutex-v1";
constexpr std::uint32_t kMagic = 0x584D5856;  // "VXMX"
constexpr std::uint32_t kLayoutVersion = 1;

struct SharedMutexFile {
  std::uint32_t magic;
  std::uint32_t layoutVersion;
  std::uint32_t mutexSize;
  std::uint32_t reserved;
  pthread_mutex_t mutex;
};

SharedMutexFile& Layout(const MappedRegion& region) {
  return *static_cast<SharedMutexFile*>(region.Address());
}

std::error_code InitialiseMutexFile(int fd) {
  if (::ftruncate(fd, sizeof(SharedMutexFile)) != 0) return {errno, std::generic_category()};
  MappedRegion region = MappedRegion::MapShared(fd, sizeof(SharedMutexFile));
  if (!region) return {errno, std::generic_category()};
  SharedMutexFile& file = Layout(region);
  pthread_mutexattr_t attributes;
  ::pthread_mutexattr_init(&attributes);
  ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const int result = ::pthread_mutex_init(&file.mutex, &attributes);
  ::pthread_mutexattr_destroy(&attributes);
  if (result != 0) return {result, std::generic_category()};
  file.layoutVersion = kLayoutVersion;
  file.mutexSize = sizeof(pthread_mutex_t);
  file.magic = kMagic;
  return {};
}

bool IsValidMutexFile(const struct stat& info, const MappedRegion& region) {
  if (info.st_size < static_cast<off_t>(sizeof(SharedMutexFile))) return false;
  const SharedMutexFile& file = Layout(region);
  return file.magic == kMagic && file.layoutVersion == kLayoutVersion &&
         file.mutexSize == sizeof(pthread_mutex_t);
}

timespec DeadlineAfter(DWORD timeoutMs) {
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1'000'000;
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  return deadline;
}

// The owner's thread id, which a robust mutex keeps in its lock word.
pid_t OwnerThread(const pthread_mutex_t& mutex) {
  return static_cast<pid_t>(static_cast<std::uint32_t>(mutex.__data.__lock) & FUTEX_TID_MASK);
}

bool IsThreadOfThisProcess(pid_t thread) {
  return thread != 0 && ::syscall(SYS_tgkill, ::getpid(), thread, 0) == 0;
}

// A bounded lock on the monotonic clock. The thread sanitizer's runtime
// does not intercept pthread_mutex_clocklock, so in such a build the lock is
// announced to it by hand; otherwise it would take the later unlock for one
// of a mutex nobody holds and miss the ordering the lock gives.
int ClockLock(pthread_mutex_t& mutex, const timespec& deadline) {
#ifdef VEXO_ANNOUNCE_CLOCKLOCK
  constexpr unsigned kFlags = __tsan_mutex_try_lock | __tsan_mutex_write_reentrant;
  __tsan_mutex_pre_lock(&mutex, kFlags);
  const int result = ::pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, &deadline);
  const bool obtained = result == 0 || result == EOWNERDEAD;
  __tsan_mutex_post_lock(&mutex, obtained ? kFlags : kFlags | __tsan_mutex_try_lock_failed, 0);
  return result;
#else
  return ::pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, &deadline);
#endif
}

}  // namespace

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::move(other.file_);
    region_ = std::move(other.region_);
    alreadyExisted_ = other.alreadyExisted_;
  }
  return *this;
}

std::error_code NamedMutex::Create(std::string_view name) {
  Close();
  std::filesystem::path path;
  if (auto error = NamedObjectFile::PathFor(name, kFileSuffix, path)) return error;
  bool existed = false;
  if (auto error = file_.CreateOrOpen(path, InitialiseMutexFile, existed)) return error;
  struct stat info {};
  const int fd = file_.Fd(&info);
  region_ = fd >= 0 ? MappedRegion::MapShared(fd, sizeof(SharedMutexFile)) : MappedRegion();
  if (!region_) {
    const std::error_code error(errno, std::generic_category());
    file_.Close();
    return error;
  }
  if (!IsValidMutexFile(info, region_)) {
    Close();
    return std::make_error_code(std::errc::protocol_error);
  }
  alreadyExisted_ = existed;
  return {};
}

NamedMutex::WaitResult NamedMutex::Wait(DWORD timeoutMs) {
  if (!IsOpen()) return WaitResult::Failed;
  pthread_mutex_t& mutex = Layout(region_).mutex;
  int result;
  if (timeoutMs == kWaitForever) {
    result = ::pthread_mutex_lock(&mutex);
  } else if (timeoutMs == 0) {
    result = ::pthread_mutex_trylock(&mutex);
  } else {
    const timespec deadline = DeadlineAfter(timeoutMs);
    result = ClockLock(mutex, deadline);
  }
  switch (result) {
    case 0:
      return WaitResult::Obtained;
    case EOWNERDEAD:
      // The owner ended while holding it; it is ours now and usable again.
      ::pthread_mutex_consistent(&mutex);
      return WaitResult::Abandoned;
    case ETIMEDOUT:
    case EBUSY:
      return WaitResult::TimedOut;
    default:
      return WaitResult::Failed;
  }
}

bool NamedMutex::Release() {
  if (!IsOpen()) return false;
  return ::pthread_mutex_unlock(&Layout(region_).mutex) == 0;
}

void NamedMutex::Close() {
  if (region_ && IsThreadOfThisProcess(OwnerThread(Layout(region_).mutex))) {
    // The owner's robust list still links to this memory, and the owner may
    // release it later: keep both the memory and the name.
    region_.Leak();
    file_.Leak();
  }
  region_.Unmap();
  file_.Close();
  alreadyExisted_ = false;
}

}  // namespace win
