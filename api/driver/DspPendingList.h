#pragma once
// Requests of one network that wait for the board's deferred answer, in the
// order they became pending. Not locked by itself: every call but Prepare
// runs under the network's pending-list lock. Nodes are allocated by
// Prepare at passive level before the lock is taken, so nothing under the
// lock allocates; entries leave the list by splicing, and the caller frees
// or completes them after the lock is released.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <vector>

#include "DriverPool.h"
#include "DspCmdHdr.h"
#include "Irp.h"

namespace vexo {

struct DspPendingEntry {
  wdm::Irp* Request = nullptr;  // null once its handle was cleaned up
  DspCmdHdr Hdr{};              // the command as posted, with its sequence number
  std::uint32_t AddedMs = 0;
  bool DispatchReturned = false;  // only then may the request be completed
};

class DspPendingList {
 public:
  using Nodes = std::list<DspPendingEntry, DriverPoolAllocator<DspPendingEntry>>;
  static constexpr std::size_t kMaxEntries = 1000;
  static constexpr std::uint32_t kAnswerTimeoutMs = 5000;

  // A one-entry node for Append; nothing when memory is short. No lock held.
  static std::optional<Nodes> Prepare(wdm::Irp& request, const DspCmdHdr& hdr, std::uint32_t nowMs);

  // Links the prepared entry; false (entry left in `node`) when the list is full.
  bool Append(Nodes& node);

  // Marks the entry of `request` as returned from its dispatch; false when
  // it is no longer in the list.
  bool SetDispatchReturned(const wdm::Irp& request);

  enum class Take { None, NotReady, Taken };
  // The first entry of `seq`: unlinked into `taken` when it has no request
  // or its dispatch returned (Taken); left in place otherwise (NotReady).
  Take TakeCompletable(std::uint16_t seq, Nodes& taken);

  // Unlinks the entries added `limitMs` or more before `nowMs`.
  Nodes TakeAged(std::uint32_t nowMs, std::uint32_t limitMs = kAnswerTimeoutMs);
  // Unlinks every entry.
  Nodes TakeAll();
  // Hands out the requests of `file`'s handle; their entries stay (without
  // request) to absorb the board's answer. `requests` has room for
  // kMaxEntries pointers, so nothing allocates here.
  void DetachRequestsOf(const wdm::FileObject* file, std::vector<wdm::Irp*>& requests);

  std::size_t Count() const { return entries_.size(); }

 private:
  Nodes entries_;
};

}  // namespace vexo
