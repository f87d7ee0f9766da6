#pragma once
// Staging of ESC data items too large for one mailbox: the item's data go
// word by word into board memory, where the board takes them from when it
// runs command 13.

#include <cstddef>
#include <span>

class CWdmMgr;

namespace vexo {

// Writes `data` as 32-bit words to region 1 from offset 0x3000 of the
// network's board, for byte offsets k = 0, 4, ... below `stagedBytes`;
// bytes beyond the data are written as zero. The writes' results are not
// looked at: the board reports a bad item in its answer to command 13.
void StageEscdData(const CWdmMgr& mgr, int net, std::span<const std::byte> data, std::size_t stagedBytes);

}  // namespace vexo
