// Deferred answers (DPC), the early-answer matching, the per-cycle release
// and the ageing of the board-command lists, and the end of the requests
// still waiting when a handle closes or the hardware stops.

#include <mutex>
#include <vector>

#include "BoardLayout.h"
#include "Clock.h"
#include "EcErrCode.h"
#include "RequestBuffer.h"
#include "SharedWord.h"
#include "Trace.h"
#include "vexoecatdevice.h"

namespace vexo {

using namespace board;

namespace {

constexpr int kErrorTraceLevel = 1;

// The request itself ends with success; the driver's error code travels in the first four bytes of
// the reply.
void CompleteWithResult(wdm::Irp& irp, std::int32_t result) {
  RequestBuffer reply(irp);
  reply.SetIrpOutBuf(result);
  wdm::PnpDevice::CompleteRequest(irp, wdm::STATUS_SUCCESS, reply.ReplyLength());
}

}  // namespace

void VexoECATDevice::CompleteWithAnswer(wdm::Irp& irp, const DspCmdHdr& answer, std::span<const std::uint8_t> data) {
  RequestBuffer reply(irp);
  // A negative result goes back as it is, otherwise the caller gets the sequence number: Result 0
  // with Seq 57 replies 57.
  reply.SetIrpOutBuf_WithData(answer.Result < 0 ? answer.Result : answer.Seq, data.data(), data.size());
  CompleteRequest(irp, wdm::STATUS_SUCCESS, reply.ReplyLength());
}

// Takes one answer from the network's mailbox and gives it to the fast start, to the pending
// request or to the early list. It fills the member buffer deferredAnswerData_, so calls must not
// overlap; AgeCommandLists holds dpcLock_ around its call.
void VexoECATDevice::DspAnswer_Receive(unsigned net) {
  if (!windows_.MailboxFlagSet(net, kDefAnsFlag)) return;
  DspCmdHdr answer;
  windows_.ReadNetMem(net, kDefAnsHdr, &answer, sizeof answer);
  // The length comes from board memory and is capped before it serves as read size and span
  // length.
  answer.DataLen = static_cast<std::uint16_t>(std::min<std::size_t>(answer.DataLen, deferredAnswerData_.size()));
  windows_.ReadNetMem(net, kDefAnsData, deferredAnswerData_.data(), answer.DataLen);
  // Cleared only after header and data are copied, since the flag marks the mailbox as holding an
  // answer.
  windows_.WriteMailboxFlag(net, kDefAnsFlag, 0);
  const std::span<const std::uint8_t> data(deferredAnswerData_.data(), answer.DataLen);
  DspNetLists& lists = *dspLists_[net];
  const std::uint16_t flags = answer.Flags();
  IxMap_OnAnswer(net, answer.Seq, answer.Code, answer);

  // An unattended answer belongs to a command nobody waits for: a fast
  // start's axes show what it says.
  if ((flags & DspAnsFlag::Unattended) != 0) {
    FastStart_Answered(net, answer);
  } else {
    DspPendingList::Nodes taken;
    DspPendingList::Take take;
    {
      std::lock_guard lock(lists.pendingLock);
      take = lists.pending.TakeCompletable(answer.Seq, taken);
    }
    if (take == DspPendingList::Take::Taken) {
      // An entry can be taken without a request; the answer is then used up with no reply, not
      // kept as early.
      if (wdm::Irp* request = taken.front().Request) {
        // Mirrored before completion, so the caller finds the network context up to date when its
        // request returns.
        DspAnswer_MirrorToNetCtxt(net, answer, data);
        CompleteWithAnswer(*request, answer, data);
      }
    } else {
      // Its request is not ready yet (or not pending yet): keep the answer.
      std::uint64_t dropped = 0;
      {
        std::lock_guard lock(lists.earlyLock);
        // An answer whose Seq is already listed is skipped silently; the drop count is read only
        // when Add refuses, and traced after the lock is released.
        if (!lists.early.Contains(answer.Seq) && !lists.early.Add(answer, data, wdm::Clock::Milliseconds()))
          dropped = lists.early.Dropped();
      }
      if (dropped != 0)
        wdm::TraceLine(kErrorTraceLevel, "[ERROR] Early answer list full: answer of Seq=%u dropped (%llu dropped)\n",
                       static_cast<unsigned>(answer.Seq), static_cast<unsigned long long>(dropped));
    }
  }

  std::lock_guard lock(lists.trackedLock);
  // Reached by unattended, matched and early answers alike, so tracking does not depend on whether
  // anyone waited.
  lists.tracked.OnAnswer(answer.Seq, (flags & DspAnsFlag::Hold) != 0, LoadShared(NetCtxt(net).LastPDOIdx));
}

// Pairs kept answers with requests that have become completable since. Each pass takes one pair
// under the locks and completes it outside them, until the early list is empty or nothing matches.
void VexoECATDevice::DspAnswer_MatchEarly(unsigned net) {
  DspNetLists& lists = *dspLists_[net];
  for (;;) {
    wdm::Irp* request = nullptr;
    DspEarlyAnswerList::Nodes taken;
    {
      std::lock_guard early(lists.earlyLock);
      if (lists.early.Count() == 0) return;
      // The match has a side effect: returning true has already removed the pending entry, so the
      // early answer must leave its list in the same step. The pending lock nests inside the early
      // lock here; code that needs both must keep this order.
      taken = lists.early.TakeClaimed([&](const DspEarlyAnswer& answer) {
        DspPendingList::Nodes entry;
        std::lock_guard pending(lists.pendingLock);
        if (lists.pending.TakeCompletable(answer.Hdr.Seq, entry) != DspPendingList::Take::Taken) return false;
        request = entry.front().Request;
        return true;
      });
    }
    if (taken.empty()) return;
    // Refers into the taken node, so the node may be recycled only after the request is completed.
    const DspEarlyAnswer& answer = taken.front();
    if (request != nullptr) {
      DspAnswer_MirrorToNetCtxt(net, answer.Hdr, answer.Payload());
      CompleteWithAnswer(*request, answer.Hdr, answer.Payload());
    }
    std::lock_guard early(lists.earlyLock);
    lists.early.Recycle(taken);
  }
}

void VexoECATDevice::DspTrack_OnInPDO(unsigned net) {
  // Checked before dspLists_ is indexed; a network beyond the count is ignored.
  if (net >= GetNetCount()) return;
  DspNetLists& lists = *dspLists_[net];
  const std::uint16_t lastPdoIdx = LoadShared(NetCtxt(net).LastPDOIdx);
  std::lock_guard lock(lists.trackedLock);
  lists.tracked.DspTrack_OnInPDO(lastPdoIdx);
}

void VexoECATDevice::AgeCommandLists(unsigned net) {
  // An answer the board has written already is taken before anything ages:
  // after a stall the timer may run before the DPC has seen the answer's
  // interrupt, and the start or request it answers must not have run out
  // first. Nobody reads answers while no handle is open.
  if (AppCount() > 0) {
    // Held only while the mailbox is read; the ageing below relies on the locks of the single
    // lists.
    std::lock_guard dpc(dpcLock_);
    DspAnswer_Receive(net);
  }
  DspNetLists& lists = *dspLists_[net];
  const std::uint32_t now = wdm::Clock::Milliseconds();
  DspPendingList::Nodes aged;
  {
    std::lock_guard lock(lists.pendingLock);
    // Aged entries are moved out under the lock and their requests completed after it, so no
    // completion runs with the list locked.
    aged = lists.pending.TakeAged(now);
  }
  for (const DspPendingEntry& entry : aged)
    if (entry.Request != nullptr) CompleteWithResult(*entry.Request, ecErr_DrvNoAnswer);
  {
    std::lock_guard lock(lists.earlyLock);
    lists.early.DropAged(now);
  }
  {
    std::lock_guard lock(lists.trackedLock);
    lists.tracked.DspTrack_Age(now);
  }
  FastStart_Age(net);
}

void VexoECATDevice::CompletePendingOf(const wdm::FileObject* file) {
  std::vector<wdm::Irp*> requests;
  // Reserved before a lock is taken, and clear() keeps the capacity, so up to kMaxEntries requests
  // per network are collected without allocating under the lock.
  requests.reserve(DspPendingList::kMaxEntries);
  for (auto& lists : dspLists_) {
    requests.clear();
    {
      std::lock_guard lock(lists->pendingLock);
      lists->pending.DetachRequestsOf(file, requests);
    }
    for (wdm::Irp* request : requests) CompleteWithResult(*request, ecErr_DrvNoAnswer);
  }
}

// Ends each waiting request with ecErr_DrvNoAnswer and discards early answers and tracking,
// network by network. Fast starts are forgotten once, after the last network.
void VexoECATDevice::EmptyCommandLists() {
  for (auto& lists : dspLists_) {
    DspPendingList::Nodes pending;
    {
      std::lock_guard lock(lists->pendingLock);
      pending = lists->pending.TakeAll();
    }
    for (const DspPendingEntry& entry : pending)
      if (entry.Request != nullptr) CompleteWithResult(*entry.Request, ecErr_DrvNoAnswer);
    DspEarlyAnswerList::Nodes early;
    {
      std::lock_guard lock(lists->earlyLock);
      early = lists->early.TakeAll();
    }
    // Declared after the two node lists, so it is released before they are destroyed and their
    // nodes are freed outside the lock.
    std::lock_guard lock(lists->trackedLock);
    lists->tracked.Clear();
  }
  FastStart_ForgetAll();
}

// A snapshot: the count may change as soon as the lock is released.
std::uint32_t VexoECATDevice::PendingCommandCount(unsigned net) const {
  DspNetLists& lists = *dspLists_[net];
  std::lock_guard lock(lists.pendingLock);
  return static_cast<std::uint32_t>(lists.pending.Count());
}

}  // namespace vexo
