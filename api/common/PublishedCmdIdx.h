#pragma once
// The command indexes the driver publishes as still tracked (`NumPendCmds`
// entries of `PendCmdIdx`) and how a process reads them without a lock.
//
// The driver changes the list one slot at a time: a new index is written
// behind the last one before the count grows, and a removed index's slot
// takes the last index before the count shrinks. An index therefore only
// ever moves to a lower slot. A reader that scans from the count down to
// slot 0 meets every index that stays tracked while it scans: the index is
// never behind the reader's position, whatever the driver removes and adds
// meanwhile. (A scan upwards could miss it: the index moved into a slot the
// reader had passed, and a new index took its old slot.)

#include <cstdint>

#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "WdmNetCtxt.h"

namespace vexo {

struct NoPublishedScanHook {
  void operator()(unsigned /*slot*/) const {}
};

// True when `index` stands among the published indexes. `beforeSlotRead` is
// called before each slot is read, the count already read (tests
// interleave the driver there).
template <class BeforeSlotRead = NoPublishedScanHook>
bool IsCmdIdxPublished(const WdmNetCtxt& ctxt, std::uint16_t index, BeforeSlotRead&& beforeSlotRead = {}) {
  for (unsigned slot = BoundedCount(LoadShared(ctxt.NumPendCmds), kMaxPendCmds); slot-- > 0;) {
    beforeSlotRead(slot);
    if (LoadShared(ctxt.PendCmdIdx[slot]) == index) return true;
  }
  return false;
}

}  // namespace vexo
