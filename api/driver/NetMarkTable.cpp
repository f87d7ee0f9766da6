/*
 * Counts holds twice, per handle and per network, and keeps both in step under one lock, so that
 * the total for a mark is the sum of the handles' own counts. The flag bit follows that total.
 */
#include "NetMarkTable.h"

#include <mutex>

#include "SharedWord.h"

namespace vexo {

bool NetMarkTable::Take(WdmNetCtxt& ctx, unsigned net, std::size_t mark, bool exclusive, HandleMarkHolds& holds) {
  std::lock_guard lock(lock_);
  std::uint32_t& own = holds[net][mark];
  if (own >= kMaxHoldsPerHandle) return false;
  const std::uint32_t bit = NetMarks::kOwned[mark].bit;
  // SetBits yields the word as it was before. A refused exclusive take changes nothing, as the bit
  // was already set, even if by this same handle.
  if ((SetBits(ctx.NetFlags, bit) & bit) != 0 && exclusive) return false;
  ++own;
  ++holds_[net][mark];
  return true;
}

void NetMarkTable::Give(WdmNetCtxt& ctx, unsigned net, std::size_t mark, HandleMarkHolds& holds) {
  std::lock_guard lock(lock_);
  std::uint32_t& own = holds[net][mark];
  if (own == 0) return;
  --own;
  if (--holds_[net][mark] == 0) ClearBits(ctx.NetFlags, NetMarks::kOwned[mark].bit);
}

void NetMarkTable::EndHolder(WdmNetCtxt& ctx, unsigned net, HandleMarkHolds& holds) {
  std::lock_guard lock(lock_);
  for (std::size_t mark = 0; mark < kOwnedMarkCount; ++mark) {
    std::uint32_t& own = holds[net][mark];
    if (own == 0) continue;
    holds_[net][mark] -= own;
    own = 0;
    // One change of the word: nobody sees the mark gone and what it leaves
    // undone not yet cleared.
    if (holds_[net][mark] == 0)
      ClearBits(ctx.NetFlags, NetMarks::kOwned[mark].bit | NetMarks::kOwned[mark].clearedWithEndedHolder);
  }
}

}  // namespace vexo
