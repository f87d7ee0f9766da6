#include "network/OutputSync.h"

#include <chrono>
#include <thread>

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "NetCtxtConst.h"
#include "PendingDutyHooks.h"
#include "SlaveChecks.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

// Handshake bytes: one per slave index at 0x2800 (port 0) or 0x6800 (port 1) of region 1.
constexpr std::uint32_t kHandshakeBase[2] = {0x2800, 0x6800};
constexpr std::uint8_t kBoardAsks = 0x03;  // bits 0 and 1, set by the board
constexpr std::uint8_t kSynchronised = 0x04;
constexpr std::uint32_t kHandshakeReadWidth = 4;

// Where the slave's handshake byte lies, and on which board; false for a
// network without board or port.
bool HandshakeByte(int net, int slvIdx, int& board, std::uint32_t& offset) {
    board = WdmMgr().GetBoardIdx(net);
    const int port = WdmMgr().GetPortIdx(net);
    if (board < 0 || port < 0 || port > 1) return false;
    offset = kHandshakeBase[port] + static_cast<std::uint32_t>(slvIdx);
    return true;
}

bool ReadByte(int board, std::uint32_t offset, std::uint8_t& value) {
    return WdmMgr().RawMemAccess(board, WdmReqCode::RawRead8, kBoardSharedRegion, offset, 0, &value);
}

// Sets bit 2 in the byte and reads it back; the board may rewrite the
// byte's word meanwhile, so the mark is written again twice, a little later
// each time, into what was read back.
void MarkSynchronised(int board, std::uint32_t offset) {
    std::uint8_t value = 0;
    if (!ReadByte(board, offset, value)) return;
    constexpr std::chrono::milliseconds kPauses[] = {std::chrono::milliseconds(1), std::chrono::milliseconds(2)};
    for (std::size_t attempt = 0;; ++attempt) {
        value |= kSynchronised;
        if (!WdmMgr().RawMemAccess(board, WdmReqCode::RawWrite8, kBoardSharedRegion, offset, value, nullptr)) return;
        if (!ReadByte(board, offset, value) || (value & kSynchronised) != 0) return;
        if (attempt == std::size(kPauses)) return;
        std::this_thread::sleep_for(kPauses[attempt]);
    }
}

}  // namespace

std::uint8_t _ecSlv_SyncOPDO_A(int net, std::uint16_t slvIdx, int* err) {
    CApiCallFrame trace(kCallClassCommand, "_ecSlv_SyncOPDO_A");
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly<std::uint8_t>(0, code, err);
    WdmMgr().SyncOutPdo(net, slvIdx);
    return trace.Return<std::uint8_t>(1, ecErr_None, err);
}

std::uint8_t _ecSlv_SyncOPDO(int net, std::uint16_t staAddr, int* err) {
    CApiCallFrame trace(kCallClassCommand, "_ecSlv_SyncOPDO");
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly<std::uint8_t>(0, code, err);
    const int slvIdx = _ecSlv_AddrToIndex(net, staAddr, nullptr);
    if (slvIdx < 0 || !_ecSlv_IsValidIndex(net, static_cast<std::uint16_t>(slvIdx), nullptr))
        return trace.ReturnEarly<std::uint8_t>(0, ecErr_BadSlave, err);
    WdmMgr().SyncOutPdo(net, static_cast<std::uint16_t>(slvIdx));
    return trace.Return<std::uint8_t>(1, ecErr_None, err);
}

bool _ecNet_ReadOutSyncTable(int net, TOutSyncTable& table) {
    int board = 0;
    std::uint32_t base = 0;
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr || !HandshakeByte(net, 0, board, base)) return false;
    // Only the bytes of the network's slaves are ever looked at: the pass
    // reads those (in whole words) and leaves the rest of the table clear.
    const std::size_t used = BoundedCount(LoadShared(ctxt->NumSlvs), kMaxSlaves);
    table.fill(0);
    for (std::size_t offset = 0; offset < used; offset += kHandshakeReadWidth) {
        if (!WdmMgr().RawMemAccess(board, WdmReqCode::RawRead32, kBoardSharedRegion,
                                   base + static_cast<std::uint32_t>(offset), 0, table.data() + offset)) {
            return false;
        }
    }
    return true;
}

void _ecSlv_SyncOutputsIfAsked(int net, int slvIdx, TOutSyncTable& table) {
    if (slvIdx < 0 || static_cast<std::size_t>(slvIdx) >= table.size()) return;
    const std::uint8_t byte = table[static_cast<std::size_t>(slvIdx)];
    if ((byte & kBoardAsks) != kBoardAsks || (byte & kSynchronised) != 0) return;
    if (_ecSlv_SyncOPDO_A(net, static_cast<std::uint16_t>(slvIdx), nullptr) == 0) return;
    int board = 0;
    std::uint32_t offset = 0;
    if (HandshakeByte(net, slvIdx, board, offset)) MarkSynchronised(board, offset);
}

}  // namespace vexo
