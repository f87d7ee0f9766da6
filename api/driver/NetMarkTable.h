#pragma once
// Who holds the owned marks of a board's networks (NetMarks.h): per network
// and mark, how many holds every open handle has together; each handle's
// own holds are kept in its application context. A mark's bit in NetFlags
// is set while anyone holds it and cleared when the last hold ends, given
// back or ended with its handle.

#include <array>
#include <cstddef>
#include <cstdint>

#include "NetCtxtConst.h"
#include "NetMarks.h"
#include "SpinLock.h"
#include "WdmNetCtxt.h"

namespace vexo {

inline constexpr std::size_t kOwnedMarkCount = NetMarks::kOwned.size();

// The holds of one handle, per network and mark.
using HandleMarkHolds = std::array<std::array<std::uint32_t, kOwnedMarkCount>, kNetsPerBoard>;

class NetMarkTable {
 public:
  // A handle holds a mark at most this many times over (takes beyond are refused).
  static constexpr std::uint32_t kMaxHoldsPerHandle = 0xFFFF;

  // Takes mark `mark` (an index of NetMarks::kOwned) of network `net` for
  // the handle whose holds are `holds`; an exclusive take is refused while
  // the bit is set. True when the handle now holds the mark.
  bool Take(WdmNetCtxt& ctx, unsigned net, std::size_t mark, bool exclusive, HandleMarkHolds& holds);
  // Gives one hold of the handle back; nothing when it holds none.
  void Give(WdmNetCtxt& ctx, unsigned net, std::size_t mark, HandleMarkHolds& holds);
  // The handle closes: every hold it still has on network `net` ends, and a
  // mark nobody holds any more is cleared with what its ended holder leaves
  // undone (NetMarks::OwnedMark::clearedWithEndedHolder).
  void EndHolder(WdmNetCtxt& ctx, unsigned net, HandleMarkHolds& holds);

 private:
  wdm::WaitLock lock_{wdm::LockRank::Leaf, "network marks"};
  std::array<std::array<std::uint32_t, kOwnedMarkCount>, kNetsPerBoard> holds_{};
};

}  // namespace vexo
