/*
 * Tracks requests waiting for an answer, matched by the sequence number in the command header. An
 * entry is made by Prepare, linked by Append and marked by SetDispatchReturned; until that mark,
 * TakeCompletable refuses an entry that still holds a request. TakeAged and TakeAll unlink entries
 * without looking at the mark.
 */
#include "DspPendingList.h"

#include <algorithm>

#include <utility>

namespace vexo {

std::optional<DspPendingList::Nodes> DspPendingList::Prepare(wdm::Irp& request, const DspCmdHdr& hdr,
                                                             std::uint32_t nowMs) {
  try {
    Nodes node;
    node.push_back(DspPendingEntry{&request, hdr, nowMs, false});
    return node;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

bool DspPendingList::Append(Nodes& node) {
  if (entries_.size() >= kMaxEntries) return false;
  entries_.splice(entries_.end(), node);
  return true;
}

bool DspPendingList::SetDispatchReturned(const wdm::Irp& request) {
  // The entry was appended last moments ago: search from the tail.
  const auto found =
      std::find_if(entries_.rbegin(), entries_.rend(), [&](const DspPendingEntry& e) { return e.Request == &request; });
  if (found == entries_.rend()) return false;
  found->DispatchReturned = true;
  return true;
}

DspPendingList::Take DspPendingList::TakeCompletable(std::uint16_t seq, Nodes& taken) {
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const DspPendingEntry& e) { return e.Hdr.Seq == seq; });
  if (found == entries_.end()) return Take::None;
  // A detached entry, its request null, needs no mark; a NotReady entry stays in the list for a
  // later call.
  if (found->Request != nullptr && !found->DispatchReturned) return Take::NotReady;
  taken.splice(taken.end(), entries_, found);
  return Take::Taken;
}

DspPendingList::Nodes DspPendingList::TakeAged(std::uint32_t nowMs, std::uint32_t limitMs) {
  Nodes aged;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Fetched first, because the splice carries `it` into `aged`, where its successor would no
    // longer be the next entry here.
    const auto next = std::next(it);
    if (static_cast<std::uint32_t>(nowMs - it->AddedMs) >= limitMs) aged.splice(aged.end(), entries_, it);
    it = next;
  }
  return aged;
}

DspPendingList::Nodes DspPendingList::TakeAll() { return std::exchange(entries_, Nodes{}); }

void DspPendingList::DetachRequestsOf(const wdm::FileObject* file, std::vector<wdm::Irp*>& requests) {
  for (DspPendingEntry& entry : entries_) {
    if (entry.Request == nullptr || entry.Request->File() != file) continue;
    // Requests beyond the reserved capacity stay attached, so the caller has to reserve room
    // beforehand.
    if (requests.size() == requests.capacity()) return;  // never allocate under the lock
    // The entry stays listed with a null request, so its sequence number still matches a late
    // answer.
    requests.push_back(std::exchange(entry.Request, nullptr));
  }
}

}  // namespace vexo
