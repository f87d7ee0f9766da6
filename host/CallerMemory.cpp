#include "CallerMemory.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace host {
namespace {

// The query the kernel answers on a /proc/<pid>/maps descriptor (6.11 and
// later): the mapping that covers an address, with its protections. Older
// kernels refuse it; the listing is read instead.
struct MappingQuery {
  std::uint64_t size;
  std::uint64_t queryFlags;
  std::uint64_t queryAddress;
  std::uint64_t start;
  std::uint64_t end;
  std::uint64_t flags;
  std::uint64_t pageSize;
  std::uint64_t offset;
  std::uint64_t inode;
  std::uint32_t deviceMajor;
  std::uint32_t deviceMinor;
  std::uint32_t nameSize;
  std::uint32_t buildIdSize;
  std::uint64_t nameAddress;
  std::uint64_t buildIdAddress;
};
static_assert(sizeof(MappingQuery) == 104);
constexpr unsigned long kMappingQuery = _IOWR('f', 17, MappingQuery);
constexpr std::uint64_t kMappingReadable = 0x01;
constexpr std::uint64_t kMappingWritable = 0x02;

std::atomic<bool> queryUnsupported{false};

// The mapping last found by this thread within its request scope.
struct KnownMapping {
  bool inScope = false;
  const void* owner = nullptr;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t flags = 0;
};
thread_local KnownMapping known;

// The pages last read by this thread within its request scope: a request's
// buffers mostly lie together (a command's header and data in one buffer),
// so its second read finds them here. The request sees its caller's memory
// as it was at its first read of the page.
constexpr std::size_t kPageCacheBytes = 8192;
struct KnownPages {
  const void* owner = nullptr;
  std::uint64_t start = 0;
  std::size_t size = 0;
  std::array<std::uint8_t, kPageCacheBytes> bytes;
};
thread_local KnownPages pages;

// The range of the sender's memory the request in scope carried along.
struct CarriedBytes {
  const void* owner = nullptr;
  std::uint64_t start = 0;
  std::span<const std::uint8_t> bytes;

  bool Covers(const void* memory, std::uint64_t address, std::size_t length) const {
    return owner == memory && address >= start && address - start <= bytes.size() &&
           length <= bytes.size() - (address - start);
  }
  bool Overlaps(const void* memory, std::uint64_t address, std::size_t length) const {
    return owner == memory && address < start + bytes.size() && address + length > start;
  }
};
thread_local CarriedBytes carried;

std::uint64_t PageSize() {
  static const auto size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

bool Plausible(std::uint64_t address, std::size_t length) {
  return address != 0 && address <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
         length <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - address;
}

std::uint64_t ParseHex(std::string_view text) {
  std::uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

}  // namespace

CallerMemory::RequestScope::RequestScope() {
  known = KnownMapping{true};
  pages.owner = nullptr;
  carried = CarriedBytes{};
}
CallerMemory::RequestScope::RequestScope(const CallerMemory& sender, std::uint64_t carriedAddress,
                                         std::span<const std::uint8_t> carriedBytes)
    : RequestScope() {
  if (!carriedBytes.empty() && Plausible(carriedAddress, carriedBytes.size())) {
    carried = CarriedBytes{&sender, carriedAddress, carriedBytes};
  }
}
CallerMemory::RequestScope::~RequestScope() {
  known = KnownMapping{};
  pages.owner = nullptr;
  carried = CarriedBytes{};
}

CallerMemory::CallerMemory(pid_t pid, OwnedFd pidFd, OwnedFd memory, OwnedFd mappings)
    : pid_(pid), pidFd_(std::move(pidFd)), memory_(std::move(memory)), mappings_(std::move(mappings)) {}

CallerMemory::CallerMemory(CallerMemory&& other) noexcept
    : pid_(other.pid_),
      pidFd_(std::move(other.pidFd_)),
      memory_(std::move(other.memory_)),
      mappings_(std::move(other.mappings_)),
      checkedCopyRefused_(other.checkedCopyRefused_.load(std::memory_order_relaxed)) {}

bool CallerMemory::Alive() const {
  pollfd watched{pidFd_.Get(), POLLIN, 0};
  return ::poll(&watched, 1, 0) == 0;
}

bool CallerMemory::AwaitEnd(std::chrono::milliseconds wait) const {
  pollfd watched{pidFd_.Get(), POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&watched, 1, static_cast<int>(wait.count()));
  } while (ready < 0 && errno == EINTR);
  return ready == 1;
}

bool CallerMemory::SameImage(std::uint64_t address) const {
  std::uint8_t byte = 0;
  return ::pread(memory_.Get(), &byte, 1, static_cast<off_t>(address)) == 1;
}

bool CallerMemory::Read(void* destination, std::uint64_t address, std::size_t length) const {
  if (length == 0) return true;
  if (destination == nullptr || !Plausible(address, length)) return false;
  if (carried.Covers(this, address, length)) {
    std::memcpy(destination, carried.bytes.data() + (address - carried.start), length);
    return true;
  }
  if (pages.owner == this && address >= pages.start && address - pages.start <= pages.size &&
      length <= pages.size - (address - pages.start)) {
    std::memcpy(destination, pages.bytes.data() + (address - pages.start), length);
    return true;
  }
  if (!Permits(address, length, false)) return false;
  // Within a request, the whole pages are read (protections are per page:
  // they are readable as well) and kept for the request's next reads.
  const std::uint64_t first = address / PageSize() * PageSize();
  const std::uint64_t last = (address + length + PageSize() - 1) / PageSize() * PageSize();
  if (known.inScope && last - first <= kPageCacheBytes) {
    if (::pread(memory_.Get(), pages.bytes.data(), last - first, static_cast<off_t>(first)) !=
        static_cast<ssize_t>(last - first)) {
      pages.owner = nullptr;
      return false;
    }
    pages.owner = this;
    pages.start = first;
    pages.size = static_cast<std::size_t>(last - first);
    std::memcpy(destination, pages.bytes.data() + (address - first), length);
    return true;
  }
  return ::pread(memory_.Get(), destination, length, static_cast<off_t>(address)) == static_cast<ssize_t>(length);
}

bool CallerMemory::WriteIntoProcess(std::uint64_t address, const void* source, std::size_t length) const {
  if (!checkedCopyRefused_.load(std::memory_order_relaxed)) {
    // Its pid names the process while its pidfd shows it has not ended (a
    // pid is reused only once its process is gone) and the memory file
    // still reaches its image (it has not replaced it): so before the copy,
    // and after it, so that a copy that may have gone elsewhere fails.
    if (!Alive() || !SameImage(address)) return false;
    iovec local{const_cast<void*>(source), length};
    iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), length};
    const ssize_t written = ::process_vm_writev(pid_, &local, 1, &remote, 1, 0);
    if (written >= 0) return static_cast<std::size_t>(written) == length && Alive() && SameImage(address);
    if (errno != EPERM && errno != ENOSYS) return false;  // a page not writable now, or the process gone
    checkedCopyRefused_.store(true, std::memory_order_relaxed);
  }
  return ::pwrite(memory_.Get(), source, length, static_cast<off_t>(address)) == static_cast<ssize_t>(length);
}

bool CallerMemory::Write(std::uint64_t address, const void* source, std::size_t length) const {
  if (length == 0) return true;
  if (source == nullptr || !Plausible(address, length) || !Permits(address, length, true)) return false;
  if (!WriteIntoProcess(address, source, length)) return false;
  // The carried copy no longer stands for the memory it overlaps.
  if (carried.Overlaps(this, address, length)) carried = CarriedBytes{};
  // The request's later reads see what it wrote.
  if (pages.owner == this && address < pages.start + pages.size && address + length > pages.start) {
    const std::uint64_t from = std::max(address, pages.start);
    const std::uint64_t to = std::min(address + length, pages.start + pages.size);
    std::memcpy(pages.bytes.data() + (from - pages.start), static_cast<const std::uint8_t*>(source) + (from - address),
                to - from);
  }
  return true;
}

bool CallerMemory::Permits(std::uint64_t address, std::size_t length, bool write) const {
  const std::uint64_t end = address + length;
  if (!queryUnsupported.load(std::memory_order_relaxed)) {
    bool answered = false;
    const bool permitted = PermitsByQuery(address, end, write, answered);
    if (answered) return permitted;
    queryUnsupported.store(true, std::memory_order_relaxed);
  }
  return PermitsByListing(address, end, write);
}

bool CallerMemory::PermitsByQuery(std::uint64_t address, std::uint64_t end, bool write, bool& answered) const {
  const std::uint64_t needed = write ? kMappingWritable : kMappingReadable;
  answered = true;
  // The range may span adjoining mappings; each must cover where the last ended.
  while (address < end) {
    if (known.inScope && known.owner == this && known.start <= address && address < known.end) {
      if ((known.flags & needed) != needed) return false;
      address = known.end;
      continue;
    }
    MappingQuery query{};
    query.size = sizeof query;
    query.queryAddress = address;
    if (::ioctl(mappings_.Get(), kMappingQuery, &query) != 0) {
      answered = errno != ENOTTY && errno != EINVAL && errno != EOPNOTSUPP;
      return false;
    }
    if (query.start > address || query.end <= address) return false;
    if (known.inScope) known = KnownMapping{true, this, query.start, query.end, query.flags};
    if ((query.flags & needed) != needed) return false;
    address = query.end;
  }
  return true;
}

bool CallerMemory::PermitsByListing(std::uint64_t address, std::uint64_t end, bool write) const {
  std::string listing;
  char chunk[16384];
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(mappings_.Get(), chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    listing.append(chunk, static_cast<std::size_t>(got));
    offset += got;
  }
  // Lines "start-end perms offset device inode name", in address order.
  std::string_view rest = listing;
  while (!rest.empty() && address < end) {
    const std::size_t lineEnd = rest.find('\n');
    const std::string_view line = rest.substr(0, lineEnd);
    rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 1);
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash == std::string_view::npos || space == std::string_view::npos || space < dash || line.size() < space + 3) {
      continue;
    }
    const std::uint64_t start = ParseHex(line.substr(0, dash));
    const std::uint64_t stop = ParseHex(line.substr(dash + 1, space - dash - 1));
    if (stop <= address) continue;
    if (start > address) return false;  // a hole
    const char permission = write ? line[space + 2] : line[space + 1];
    if (permission != (write ? 'w' : 'r')) return false;
    address = stop;
  }
  return address >= end;
}

}  // namespace host
