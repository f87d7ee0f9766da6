#pragma once
// The memory of one client process, reached through descriptors the client
// opened on itself (its /proc/self/mem and /proc/self/maps) and handed over
// when it opened the device. Such descriptors stay bound to that process's
// address space whatever becomes of its pid: once the process has ended (or
// replaced its image) every copy fails, and no copy ever reaches another
// process. Copies honour the caller's page protections: a read needs
// readable pages, a write writable ones (the memory file alone would write
// through read-only pages).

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

  CallerMemory(OwnedFd memory, OwnedFd mappings);

  // False when any byte of the range is unmapped, lacks the protection, or
  // the process has gone.
  bool Read(void* destination, std::uint64_t address, std::size_t length) const;
  bool Write(std::uint64_t address, const void* source, std::size_t length) const;

 private:
  bool Permits(std::uint64_t address, std::size_t length, bool write) const;
  bool PermitsByQuery(std::uint64_t address, std::uint64_t end, bool write, bool& answered) const;
  bool PermitsByListing(std::uint64_t address, std::uint64_t end, bool write) const;

  OwnedFd memory_;
  OwnedFd mappings_;
};

}  // namespace host
