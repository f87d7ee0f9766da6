#pragma once
// The memory of one client process, reached through descriptors the client
// opened on itself (its /proc/self/mem and /proc/self/maps, and a pidfd of
// itself) and handed over when it opened the device; a client where /proc
// is not mounted hands over its pidfd alone, and the host opens the others
// in its own /proc, where the kernel lets it reach the client. The memory
// descriptors stay bound to that process's address space whatever becomes
// of its pid: once the process has ended (or replaced its image) every copy
// fails, and no copy ever reaches another process. Copies honour the
// caller's page protections: a read needs readable pages, a write writable
// ones. A write goes through the kernel's checked copy into the process
// (which refuses a page that is not writable at the moment it writes it),
// reaching the process by its pid only while its pidfd shows it has not
// ended and its memory file still reaches the same image: its pid can have
// named no other process meanwhile. Where the kernel gives the host no such
// right over the process (another user's, without the privilege), the write
// goes through the memory file after the protection check, as reads do.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "OwnedFd.h"

namespace host {

class CallerMemory {
 public:
  // While one lives on a thread, the mapping found for one copy serves
  // that thread's next copies from the same process: the copies of one
  // request (a header and its data, mostly in one mapping) then cost one
  // query. Outside a scope every copy asks anew.
  //
  // A request that brought along a copy of a range of its sender's memory
  // (`carried`, of the bytes from `carriedAddress` on) has its reads within
  // that range served from the copy, without reaching the process; only
  // reads of `sender`'s memory are, and only until the request writes into
  // the range.
  class RequestScope {
   public:
    RequestScope();
    RequestScope(const CallerMemory& sender, std::uint64_t carriedAddress, std::span<const std::uint8_t> carried);
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;
  };

  // `pid` as this process's pid namespace numbers the process `pidFd` refers to.
  CallerMemory(pid_t pid, OwnedFd pidFd, OwnedFd memory, OwnedFd mappings);
  CallerMemory(CallerMemory&& other) noexcept;
  CallerMemory& operator=(CallerMemory&&) = delete;

  // False when any byte of the range is unmapped, lacks the protection, or
  // the process has gone.
  bool Read(void* destination, std::uint64_t address, std::size_t length) const;
  bool Write(std::uint64_t address, const void* source, std::size_t length) const;

  // True until the process has ended (its pid may be reused from then on).
  bool Alive() const;
  // True once the process has ended, waiting for that at most `wait`.
  bool AwaitEnd(std::chrono::milliseconds wait) const;
  int PidFd() const { return pidFd_.Get(); }

 private:
  bool WriteIntoProcess(std::uint64_t address, const void* source, std::size_t length) const;
  // True while the memory file reaches the image the process had when it
  // opened the device, at `address`.
  bool SameImage(std::uint64_t address) const;
  bool Permits(std::uint64_t address, std::size_t length, bool write) const;
  bool PermitsByQuery(std::uint64_t address, std::uint64_t end, bool write, bool& answered) const;
  bool PermitsByListing(std::uint64_t address, std::uint64_t end, bool write) const;

  pid_t pid_;
  OwnedFd pidFd_;
  OwnedFd memory_;
  OwnedFd mappings_;
  // The kernel refused the checked copy for want of the right over the process.
  mutable std::atomic<bool> checkedCopyRefused_{false};
};

}  // namespace host
