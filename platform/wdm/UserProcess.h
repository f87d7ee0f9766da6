#pragma once
// The process on the other side of an open handle, as the driver reaches it:
// its memory (requests carry addresses in the caller's address space), the
// mapping of shared blocks into it and its handles. The host implements it
// per connection; unit tests may implement it in-process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "EventReference.h"

namespace wdm {

class SharedBlock;

class UserProcess {
 public:
  virtual ~UserProcess() = default;

  // Copies between driver memory and the caller's memory. A bad address
  // (unmapped, not writable) returns false; nothing crashes. Never called
  // while a spin lock is held.
  virtual bool CopyFromUser(void* destination, std::uint64_t userAddress, std::size_t length) = 0;
  virtual bool CopyToUser(std::uint64_t userAddress, const void* source, std::size_t length) = 0;

  // Maps a shared block into the caller; returns the user address of the
  // block's first byte, or 0 when the mapping failed. Only valid during the
  // open (create) request of the handle.
  virtual std::uint64_t MapBlock(const SharedBlock& block) = 0;
  // Forgets a mapping made by MapBlock (the caller's view goes with its handle).
  virtual void UnmapBlock(std::uint64_t userAddress) = 0;

  // References the caller's event `handle` (its eventfd number; the
  // request that names it brought the descriptor along); null when the
  // handle does not name an event the caller passed with the request.
  virtual std::unique_ptr<EventReference> ReferenceEvent(std::uint64_t handle) {
    (void)handle;
    return nullptr;
  }

  // Process id of the caller (from the connection's credentials).
  virtual int ProcessId() const = 0;

  // True when the caller's process has ended, waiting for that at most
  // `wait` (a process that is ending closes its handles a moment before it
  // has ended). False when that cannot be told.
  virtual bool HasEnded(std::chrono::milliseconds wait) const {
    (void)wait;
    return false;
  }
};

}  // namespace wdm
