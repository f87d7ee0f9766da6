#include "PeerProcess.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "DeviceProtocol.h"
#include "MessageIo.h"
#include "SharedBlock.h"

namespace host {
namespace {

// An address range that cannot belong to the caller is refused before the
// system is asked (it would also refuse it, but an overflow must not wrap).
bool PlausibleRange(std::uint64_t address, std::size_t length) {
  return address != 0 && address + length >= address;
}

}  // namespace

PeerProcess::PeerProcess(int socket, pid_t pid)
    : socket_(socket), pid_(pid), pidFd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

bool PeerProcess::CopyFromUser(void* destination, std::uint64_t userAddress, std::size_t length) {
  if (length == 0) return true;
  if (destination == nullptr || !PlausibleRange(userAddress, length) || gone_.load(std::memory_order_relaxed)) {
    return false;
  }
  const iovec local{destination, length};
  const iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(userAddress)), length};
  return ::process_vm_readv(pid_, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

bool PeerProcess::CopyToUser(std::uint64_t userAddress, const void* source, std::size_t length) {
  if (length == 0) return true;
  if (source == nullptr || !PlausibleRange(userAddress, length) || gone_.load(std::memory_order_relaxed)) {
    return false;
  }
  const iovec local{const_cast<void*>(source), length};
  const iovec remote{reinterpret_cast<void*>(static_cast<std::uintptr_t>(userAddress)), length};
  return ::process_vm_writev(pid_, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

std::uint64_t PeerProcess::MapBlock(const wdm::SharedBlock& block) {
  std::lock_guard lock(mutex_);
  if (!mappingAllowed_ || views_.size() >= devproto::kMaxBlocksPerOpen || block.Fd() < 0 ||
      block.MappedSize() == 0 || block.MappedSize() > devproto::kMaxBlockSize) {
    return 0;
  }
  const auto request = devproto::MakeHeader(devproto::MessageKind::MapBlock, 0, 0, 0, block.MappedSize());
  if (!SendMessage(socket_, request, {}, block.Fd())) return 0;
  const auto reply = ReceiveBareMessage(socket_);
  if (!reply || !devproto::IsKind(*reply, devproto::MessageKind::MapReply)) {
    // The client broke the handshake: no further mapping on this connection.
    mappingAllowed_ = false;
    return 0;
  }
  const std::uint64_t address = reply->argument;
  const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  if (address == 0 || address % pageSize != 0) return 0;
  views_.push_back(address);
  return address;
}

void PeerProcess::UnmapBlock(std::uint64_t userAddress) {
  std::lock_guard lock(mutex_);
  std::erase(views_, userAddress);
}

std::unique_ptr<wdm::EventReference> PeerProcess::ReferenceEvent(std::uint64_t handle) {
  if (handle > INT_MAX || !pidFd_.Valid() || gone_.load(std::memory_order_relaxed)) return nullptr;
  const auto duplicate = static_cast<int>(::syscall(SYS_pidfd_getfd, pidFd_.Get(), static_cast<int>(handle), 0));
  if (duplicate < 0) return nullptr;
  return wdm::EventReference::FromEventFd(duplicate);  // refuses (and closes) anything but an eventfd
}

void PeerProcess::AllowMapping(bool allowed) {
  std::lock_guard lock(mutex_);
  mappingAllowed_ = allowed;
}

std::size_t PeerProcess::MappedBlockCount() const {
  std::lock_guard lock(mutex_);
  return views_.size();
}

}  // namespace host
