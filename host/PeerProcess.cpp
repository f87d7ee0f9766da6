/*
 * Represents one client process to the host. A hello message is checked together with the
 * descriptors that came with it, and an object results only when they match the process that sent
 * it. The object then copies to and from the client's memory, gives shared blocks addresses inside
 * the region the client named, and turns an event descriptor passed with a request into a
 * reference. Mapping state is under a mutex; the passed descriptor is kept per thread, so it is
 * found only on the thread whose scope announced it.
 */
#include "PeerProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "SharedBlock.h"

namespace host {
namespace {

std::string LinkOf(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  // readlink cuts off silently, so a result that fills the buffer may be incomplete and counts as
  // a failure. The empty string returned then equals no path it is compared with.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
  return std::string(target, static_cast<std::size_t>(length));
}

// The process a pidfd refers to, as this process's pid namespace numbers it;
// nullopt when `fd` is no pidfd or its process has been reaped.
std::optional<pid_t> PidOfPidFd(int fd) {
  const std::string info = "/proc/self/fdinfo/" + std::to_string(fd);
  const OwnedFd file(::open(info.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) return std::nullopt;
  char text[1024];
  const ssize_t length = ::read(file.Get(), text, sizeof text - 1);
  if (length <= 0) return std::nullopt;
  const std::string_view content(text, static_cast<std::size_t>(length));
  // The leading newline ties the match to the start of a line. From "\nPid:\t4711\n" the digits
  // begin behind the tab, and from_chars stops at the next newline with 4711.
  constexpr std::string_view kField = "\nPid:\t";
  const std::size_t at = content.find(kField);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = content.substr(at + kField.size());
  long pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // The kernel writes -1 for a reaped process and 0 for one this pid namespace cannot see; neither
  // names a process.
  if (error != std::errc() || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// The access mode is a small number, not a set of flags, hence the mask and the comparison. A
// failed fcntl gives -1, which masks to 3 and equals none of the three modes.
bool OpenFor(int fd, int accessMode) { return (::fcntl(fd, F_GETFL) & O_ACCMODE) == accessMode; }

// The descriptor the request running on this thread passed along.
struct PassedHandle {
  const PeerProcess* sender = nullptr;
  std::uint64_t handle = 0;
  OwnedFd* descriptor = nullptr;
};
// One record per thread lets requests on different threads each carry a descriptor without a lock.
thread_local PassedHandle passedHandle;

}  // namespace

std::unique_ptr<PeerProcess> PeerProcess::FromHello(const devproto::MessageHeader& hello, pid_t sender,
                                                    std::span<OwnedFd> fds, BlockSender sendBlock) {
  // A sender of 0 means the kernel reported none, and then there is nothing to check the
  // descriptors against.
  if (sender <= 0 || (fds.size() != static_cast<std::size_t>(devproto::kHelloFdCount) &&
                      fds.size() != static_cast<std::size_t>(devproto::kHelloPidFdOnly))) {
    return nullptr;
  }
  for (const OwnedFd& fd : fds) {
    // An invalid entry also marks descriptors that were cut off on receipt.
    if (!fd.Valid()) return nullptr;
  }
  const std::uint64_t pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t base = hello.argument;
  const std::uint64_t size = hello.code;
  // The last test catches a region that wraps: base 0xFFFFFFFFFFFFF000 with size 0x2000 would end
  // at 0x1000. A size of 0 passes, and MapBlock then refuses every block.
  if (base == 0 || base % pageSize != 0 || size % pageSize != 0 || size > devproto::kMaxViewRegionSize ||
      base + size < base) {
    return nullptr;
  }
  OwnedFd& pidFd = fds[0];
  const std::string own = "/proc/" + std::to_string(sender);
  // Ties the pidfd to the pid the kernel reported, so a client cannot present another process as
  // itself.
  if (PidOfPidFd(pidFd.Get()) != sender) return nullptr;
  OwnedFd memory;
  OwnedFd mappings;
  if (fds.size() == 1) {
    // A sender without /proc of its own: its memory is opened here, as far
    // as the kernel lets this process reach it.
    memory = OwnedFd(::open((own + "/mem").c_str(), O_RDWR | O_CLOEXEC));
    mappings = OwnedFd(::open((own + "/maps").c_str(), O_RDONLY | O_CLOEXEC));
    if (!memory.Valid() || !mappings.Valid()) return nullptr;
  } else {
    memory = std::move(fds[1]);
    mappings = std::move(fds[2]);
    // For sender 4711 the links must read "/proc/4711/mem" and "/proc/4711/maps". The memory has
    // to be open for both reading and writing; the mappings may have any mode but write-only.
    if (LinkOf(memory.Get()) != own + "/mem" || !OpenFor(memory.Get(), O_RDWR) ||
        LinkOf(mappings.Get()) != own + "/maps" || OpenFor(mappings.Get(), O_WRONLY)) {
      return nullptr;
    }
  }
  CallerMemory memoryOfSender(sender, std::move(pidFd), std::move(memory), std::move(mappings));
  // Opened by its pid, the files are the sender's while it still lives: its
  // pid names no other process before it has ended.
  if (!memoryOfSender.Alive()) return nullptr;
  return std::unique_ptr<PeerProcess>(
      new PeerProcess(sender, std::move(memoryOfSender), base, size, std::move(sendBlock)));
}

PeerProcess::PeerProcess(pid_t pid, CallerMemory memory, std::uint64_t regionBase, std::uint64_t regionSize,
                         BlockSender sendBlock)
    : pid_(pid),
      memory_(std::move(memory)),
      regionBase_(regionBase),
      regionSize_(regionSize),
      sendBlock_(std::move(sendBlock)) {}

bool PeerProcess::CopyFromUser(void* destination, std::uint64_t userAddress, std::size_t length) {
  return memory_.Read(destination, userAddress, length);
}

bool PeerProcess::CopyToUser(std::uint64_t userAddress, const void* source, std::size_t length) {
  return memory_.Write(userAddress, source, length);
}

std::uint64_t PeerProcess::MapBlock(const wdm::SharedBlock& block) {
  std::lock_guard lock(mutex_);
  const std::uint64_t size = block.MappedSize();
  // `regionUsed_` never exceeds `regionSize_`, so the subtraction cannot wrap, whereas adding
  // `size` to the used part might. A result of 0 means no mapping, which is unambiguous because
  // the base is never 0.
  if (!mappingAllowed_ || views_.size() >= devproto::kMaxBlocksPerOpen || block.Fd() < 0 || size == 0 ||
      size > devproto::kMaxBlockSize || size > regionSize_ - regionUsed_) {
    return 0;
  }
  // Blocks are laid end to end: with base 0x10000000, blocks of 0x3000 and 0x1000 bytes get
  // 0x10000000 and 0x10003000.
  const std::uint64_t address = regionBase_ + regionUsed_;
  const auto message =
      devproto::MakeHeader(devproto::MessageKind::MapBlock, 0, 0, static_cast<std::uint32_t>(size), address);
  if (!sendBlock_(message, block.Fd())) {
    mappingAllowed_ = false;  // the client is gone: no further mapping
    return 0;
  }
  // Counted only after the send succeeded, so a failed one uses up no address space.
  regionUsed_ += size;
  views_.push_back(address);
  return address;
}

void PeerProcess::UnmapBlock(std::uint64_t userAddress) {
  std::lock_guard lock(mutex_);
  // Frees a place in the block count but no address space: `regionUsed_` stays, so an address is
  // not given out twice. An unknown address changes nothing.
  std::erase(views_, userAddress);
}

PeerProcess::PassedHandleScope::PassedHandleScope(const PeerProcess& sender, std::uint64_t handle,
                                                  OwnedFd& descriptor) {
  passedHandle = PassedHandle{&sender, handle, &descriptor};
}

// Clears the record instead of restoring an earlier one, so scopes must not be nested on one
// thread.
PeerProcess::PassedHandleScope::~PassedHandleScope() { passedHandle = PassedHandle{}; }

std::unique_ptr<wdm::EventReference> PeerProcess::ReferenceEvent(std::uint64_t handle) {
  // Both the process and the handle value must match, since the same number may mean something
  // else in another client. The first match takes the descriptor away, so a second call in the
  // same scope gets nullptr.
  if (passedHandle.sender != this || passedHandle.handle != handle || !passedHandle.descriptor->Valid()) return nullptr;
  // Refuses (and closes) anything but an eventfd.
  return wdm::EventReference::FromEventFd(passedHandle.descriptor->Release());
}

void PeerProcess::AllowMapping(bool allowed) {
  std::lock_guard lock(mutex_);
  // Affects later MapBlock calls only; blocks already mapped keep their addresses and still count.
  mappingAllowed_ = allowed;
}

std::size_t PeerProcess::MappedBlockCount() const {
  std::lock_guard lock(mutex_);
  return views_.size();
}

}  // namespace host
