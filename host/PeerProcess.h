#pragma once
// The process that opened one handle, as the driver reaches it. The client
// hands over, with its Hello, a pidfd of itself and descriptors of its own
// memory and mappings; they are accepted only when they name the process
// the kernel reports as the sender. Its memory is then reached only through
// them (CallerMemory), so no copy can land in another process, whatever
// becomes of its pid. Shared blocks are placed in the view region the
// client reserved and handed to it as they are mapped, without waiting for
// an answer. Of its handles the driver reaches only the descriptor a
// request passed along, while that request runs (the kernel lets no
// process take a descriptor out of another user's process).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "CallerMemory.h"
#include "DeviceProtocol.h"
#include "OwnedFd.h"
#include "UserProcess.h"

namespace host {

class PeerProcess final : public wdm::UserProcess {
 public:
  // Sends one MapBlock message with the block's descriptor; false when it
  // cannot go out.
  using BlockSender = std::function<bool(const devproto::MessageHeader& message, int fd)>;

  // The process behind a Hello from `sender` (the kernel's account) with
  // its descriptors; null when they do not all name that process, or the
  // view region is not a plausible one.
  // While one lives on a thread, the requests that thread runs for
  // `sender` reach `descriptor` as the handle `handle` (ReferenceEvent
  // takes it over); no other handle is reached.
  class PassedHandleScope {
   public:
    PassedHandleScope(const PeerProcess& sender, std::uint64_t handle, OwnedFd& descriptor);
    ~PassedHandleScope();
    PassedHandleScope(const PassedHandleScope&) = delete;
    PassedHandleScope& operator=(const PassedHandleScope&) = delete;
  };

  static std::unique_ptr<PeerProcess> FromHello(const devproto::MessageHeader& hello, pid_t sender,
                                                std::span<OwnedFd> fds, BlockSender sendBlock);

  bool CopyFromUser(void* destination, std::uint64_t userAddress, std::size_t length) override;
  bool CopyToUser(std::uint64_t userAddress, const void* source, std::size_t length) override;
  std::uint64_t MapBlock(const wdm::SharedBlock& block) override;
  void UnmapBlock(std::uint64_t userAddress) override;
  std::unique_ptr<wdm::EventReference> ReferenceEvent(std::uint64_t handle) override;
  int ProcessId() const override { return pid_; }
  bool HasEnded(std::chrono::milliseconds wait) const override { return memory_.AwaitEnd(wait); }

  // Mapping is possible only while the open runs on the connection.
  void AllowMapping(bool allowed);
  std::size_t MappedBlockCount() const;
  // True until the process has ended (its pid may be reused from then on).
  bool Alive() const { return memory_.Alive(); }
  int PidFd() const { return memory_.PidFd(); }
  const CallerMemory& Memory() const { return memory_; }

 private:
  PeerProcess(pid_t pid, CallerMemory memory, std::uint64_t regionBase, std::uint64_t regionSize,
              BlockSender sendBlock);

  pid_t pid_;
  CallerMemory memory_;
  const std::uint64_t regionBase_;
  const std::uint64_t regionSize_;
  BlockSender sendBlock_;
  mutable std::mutex mutex_;
  bool mappingAllowed_ = false;
  std::uint64_t regionUsed_ = 0;
  std::vector<std::uint64_t> views_;
};

}  // namespace host
