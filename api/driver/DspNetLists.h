#pragma once
// The three board-command lists of one network (the device's
// `DspPendingList`, `DspEarlyAnswerList` and `DspTrackList`), each with its
// own spin lock, and the map commands whose outcome is still open. Lock
// order: early-answer before pending (early matching); the reception
// releases the pending lock before it takes the early-answer lock; the
// tracked-list lock is never held with another list lock; the map mirror's
// lock is a leaf.

#include "DspEarlyAnswerList.h"
#include "DspPendingList.h"
#include "DspTrackList.h"
#include "IxMapMirror.h"
#include "SpinLock.h"

namespace vexo {

struct DspNetLists {
  DspNetLists(WdmNetCtxt& ctx, unsigned net) : tracked(ctx, net), maps(ctx.IxMapTbl) {}

  wdm::SpinLock pendingLock{wdm::LockRank::PendingList, "pending list"};
  wdm::SpinLock earlyLock{wdm::LockRank::EarlyAnswerList, "early-answer list"};
  wdm::SpinLock trackedLock{wdm::LockRank::TrackedList, "tracked list"};
  DspPendingList pending;
  DspEarlyAnswerList early;
  DspTrackList tracked;
  IxMapMirror maps;
};

}  // namespace vexo
