#include "ViewRegion.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <type_traits>
#include <utility>

#include "ForkSafeLock.h"

namespace win {
namespace {

struct RetiredRange {
  void* address = nullptr;
  std::size_t size = 0;
};

// Ranges of closed handles, kept for reuse. Fixed storage, built at compile
// time and never destroyed: regions may end while the process's static
// objects are being destroyed, and a library unloaded with dlclose leaves
// no memory behind. A range retired while the list is full stays covered
// with zeros all the same; it is only not reused.
class RetiredRanges {
 public:
  std::optional<void*> Take(std::size_t size) {
    std::lock_guard lock(mutex_);
    const auto end = ranges_.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto found = std::find_if(ranges_.begin(), end, [&](const RetiredRange& r) { return r.size == size; });
    if (found == end) return std::nullopt;
    void* address = found->address;
    *found = ranges_[--count_];
    return address;
  }
  void Put(void* address, std::size_t size) {
    std::lock_guard lock(mutex_);
    if (count_ < ranges_.size()) ranges_[count_++] = {address, size};
  }

 private:
  ForkSafeMutex mutex_{kRetiredViewRangesLock};
  std::array<RetiredRange, 256> ranges_{};
  std::size_t count_ = 0;
};
static_assert(std::is_trivially_destructible_v<RetiredRanges>);

constinit RetiredRanges g_retired;

RetiredRanges& Retired() { return g_retired; }

bool CoverWithZeros(void* address, std::size_t size) {
  return ::mmap(address, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) != MAP_FAILED;
}

}  // namespace

std::optional<ViewRegion> ViewRegion::Reserve(std::size_t size) {
  const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (size == 0 || size % pageSize != 0) return std::nullopt;
  // A retired range stays covered with zero pages until blocks land in it,
  // so a late reader of the handle that had it still reads zeros.
  if (const auto reused = Retired().Take(size)) return ViewRegion(static_cast<std::uint8_t*>(*reused), size);
  void* base = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return std::nullopt;
  return ViewRegion(static_cast<std::uint8_t*>(base), size);
}

ViewRegion::ViewRegion(ViewRegion&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ViewRegion& ViewRegion::operator=(ViewRegion&& other) noexcept {
  if (this != &other) {
    Retire();
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ViewRegion::~ViewRegion() { Retire(); }

std::optional<DeviceView> ViewRegion::Map(const HeldFd& block, std::uint64_t address, std::size_t size) {
  const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t base = Base();
  struct stat info {};
  int fd = -1;
  if (base_ == nullptr || size == 0 || address < base || address % pageSize != 0 || size > size_ ||
      address - base > size_ - size || (fd = block.Get(&info)) < 0 || info.st_size < 0 ||
      static_cast<std::size_t>(info.st_size) < size) {
    return std::nullopt;
  }
  auto* at = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
  void* data = ::mmap(at, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
  if (data == MAP_FAILED) return std::nullopt;
  return DeviceView(static_cast<std::uint8_t*>(data), size);
}

void ViewRegion::Retire() {
  if (base_ == nullptr) return;
  if (CoverWithZeros(base_, size_)) {
    Retired().Put(base_, size_);
  } else {
    ::munmap(base_, size_);
  }
  base_ = nullptr;
  size_ = 0;
}

void ViewRegion::RetireInForkedChild() {
  if (base_ == nullptr) return;
  CoverWithZeros(base_, size_);
  base_ = nullptr;
  size_ = 0;
}

}  // namespace win
