/*
 * Maps the start of a descriptor's file as shared memory and recycles the address ranges of ended
 * views. Map prefers a retired range of the same size and otherwise lets the kernel choose an
 * address. Retire, run by the destructor and by move assignment, lays read-only zero pages over
 * the range and lists it in a process-wide store guarded by a mutex.
 */
#include "DeviceView.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace win {
namespace {

struct RetiredRange {
  void* address;
  std::size_t size;
};

class RetiredRanges {
 public:
  std::optional<void*> Take(std::size_t size) {
    std::lock_guard lock(mutex_);
    // Only an exact size will do: Map uses the range with MAP_FIXED, which would replace whatever
    // lies beyond a shorter one.
    const auto found = std::find_if(ranges_.begin(), ranges_.end(), [&](const RetiredRange& r) { return r.size == size; });
    if (found == ranges_.end()) return std::nullopt;
    void* address = found->address;
    ranges_.erase(found);
    return address;
  }
  void Put(void* address, std::size_t size) {
    std::lock_guard lock(mutex_);
    ranges_.push_back({address, size});
  }

 private:
  std::mutex mutex_;
  std::vector<RetiredRange> ranges_;
};

RetiredRanges& Retired() {
  // Never destroyed: views may end while the process's static objects are
  // being destroyed.
  static RetiredRanges& ranges = *new RetiredRanges;
  return ranges;
}

}  // namespace

std::optional<DeviceView> DeviceView::Map(int fd, std::size_t size) {
  struct stat info {};
  // Touching a mapped page wholly past the file's end raises SIGBUS, so a file shorter than the
  // view is refused here.
  if (size == 0 || ::fstat(fd, &info) != 0 || info.st_size < 0 || static_cast<std::size_t>(info.st_size) < size) {
    return std::nullopt;
  }
  if (const auto reused = Retired().Take(size)) {
    void* data = ::mmap(*reused, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    if (data != MAP_FAILED) return DeviceView(static_cast<std::uint8_t*>(data), size);
    Retired().Put(*reused, size);
  }
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return std::nullopt;
  return DeviceView(static_cast<std::uint8_t*>(data), size);
}

DeviceView::DeviceView(DeviceView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

DeviceView& DeviceView::operator=(DeviceView&& other) noexcept {
  if (this != &other) {
    Retire();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

DeviceView::~DeviceView() { Retire(); }

void DeviceView::Retire() {
  if (data_ == nullptr) return;
  void* zeros = ::mmap(data_, size_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (zeros == MAP_FAILED) {
    ::munmap(data_, size_);
  } else {
    // Listed only once the zero pages are in place: another thread may take the range at once, and
    // mapping zeros afterwards would wipe out its view.
    Retired().Put(data_, size_);
  }
  data_ = nullptr;
  size_ = 0;
}

}  // namespace win
