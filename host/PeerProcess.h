#pragma once
// The application process behind one connection, as the driver reaches it:
// its memory through process_vm_readv/writev on the pid the socket reports
// (never a pid the client sends), and the mapping of shared blocks, which
// passes each block's memory file to the client during the open, and the
// client's event handles, duplicated from it through a pidfd.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "OwnedFd.h"
#include "UserProcess.h"

namespace host {

class PeerProcess final : public wdm::UserProcess {
 public:
  PeerProcess(int socket, pid_t pid);

  bool CopyFromUser(void* destination, std::uint64_t userAddress, std::size_t length) override;
  bool CopyToUser(std::uint64_t userAddress, const void* source, std::size_t length) override;
  std::uint64_t MapBlock(const wdm::SharedBlock& block) override;
  void UnmapBlock(std::uint64_t userAddress) override;
  std::unique_ptr<wdm::EventReference> ReferenceEvent(std::uint64_t handle) override;
  int ProcessId() const override { return pid_; }

  // Mapping is possible only while the open runs on the connection.
  void AllowMapping(bool allowed);
  // Once the client has gone its pid may be reused: copies fail from then on.
  void MarkGone() { gone_.store(true, std::memory_order_relaxed); }
  std::size_t MappedBlockCount() const;

 private:
  int socket_;
  pid_t pid_;
  OwnedFd pidFd_;
  std::atomic<bool> gone_{false};
  mutable std::mutex mutex_;
  bool mappingAllowed_ = false;
  std::vector<std::uint64_t> views_;
};

}  // namespace host
