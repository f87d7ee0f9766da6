/*
 * Copies a data item into the board's staging memory one 32-bit word at a time, padding with
 * zeros.
 */
#include "EscdStaging.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "CfgCmdCodes.h"
#include "WdmMgr.h"

namespace vexo {

void StageEscdData(const CWdmMgr& mgr, int net, std::span<const std::byte> data, std::size_t stagedBytes) {
    const int board = mgr.GetBoardIdx(net);
    for (std::size_t k = 0; k < stagedBytes; k += 4) {
        std::uint32_t word = 0;
        // With 6 data bytes and stagedBytes 8, the second word takes 2 bytes and keeps zeros in
        // the rest.
        if (k < data.size()) std::memcpy(&word, data.data() + k, std::min<std::size_t>(4, data.size() - k));
        mgr.RawMemAccess(board, WdmReqCode::RawWrite32, kEscdStagingRegion,
                         kEscdStagingOffset + static_cast<std::uint32_t>(k), word, nullptr);
    }
}

}  // namespace vexo
