#include "network/OutputSync.h"

#include <chrono>
#include <optional>
#include <thread>

#include "ApiCallFrame.h"
#include "ErrOut.h"
#include "EcSlvEntry.h"
#include "ExportPrecheck.h"
#include "io/DoOutputLock.h"
#include "NetCtxtConst.h"
#include "PendingDutyHooks.h"
#include "SlaveChecks.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

// Handshake bytes: one per slave index at 0x2800 (port 0) or 0x6800 (port 1) of region 1.
constexpr std::uint32_t kHandshakeBase[2] = {0x2800, 0x6800};
constexpr std::uint8_t kDriverAsks = 0x01;
constexpr std::uint8_t kBoardAsks = 0x03;  // bit 0 from the driver, bit 1 once the board's copy holds the outputs
constexpr std::uint8_t kSynchronised = 0x04;
constexpr std::uint32_t kHandshakeReadWidth = 4;
// How long a writer waits for the board's copy of a slave it writes to.
constexpr std::chrono::milliseconds kOutputSyncWait = kDoMutexWait;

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

// The handshake byte asks for the copy (the driver's request, the board's
// copy ready) and is not marked done yet.
bool Asks(std::uint8_t byte) { return (byte & kBoardAsks) == kBoardAsks && (byte & kSynchronised) == 0; }
// The driver asked for the slave's synchronisation, which is not done yet.
bool Requested(std::uint8_t byte) { return (byte & kDriverAsks) != 0 && (byte & kSynchronised) == 0; }

// Copies the slave's outputs from the board into the image and marks the
// slave done; false when the copy was refused.
bool Synchronise(int net, int slvIdx) {
    if (_ecSlv_SyncOPDO_A(net, static_cast<std::uint16_t>(slvIdx), nullptr) == 0) return false;
    int board = 0;
    std::uint32_t offset = 0;
    if (HandshakeByte(net, slvIdx, board, offset)) MarkSynchronised(board, offset);
    return true;
}

// Output-image bytes a writer is about to change.
struct ImageBytes {
    std::uint32_t first;
    std::uint32_t count;
};

// Whether one of the slave's output units holds one of the bytes.
bool HoldsBytes(const WdmNetCtxt& ctxt, unsigned slave, ImageBytes bytes) {
    for (const std::uint32_t& word : ctxt.SlvTbl[slave].PdoUnit) {
        const std::uint32_t desc = LoadShared(word);
        if (PdoUnitDesc::Kind.get(desc) != PdoUnitDesc::kKindOutput || PdoUnitDesc::Active.get(desc) == 0) continue;
        const std::uint32_t start = PdoUnitDesc::LogStart.get(desc);
        if (start < bytes.first + bytes.count && bytes.first < start + PdoUnitDesc::Length.get(desc)) return true;
    }
    return false;
}

// The slave's handshake byte once the board's copy is ready, or as it reads
// when the wait ends first.
std::uint8_t AwaitCopy(int net, int slvIdx, std::uint8_t byte) {
    int board = 0;
    std::uint32_t offset = 0;
    if (!HandshakeByte(net, slvIdx, board, offset)) return byte;
    const auto deadline = std::chrono::steady_clock::now() + kOutputSyncWait;
    while (Requested(byte) && !Asks(byte) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!ReadByte(board, offset, byte)) break;
    }
    return byte;
}

// Takes the network's synchronisation up for a pass under the output
// mutex; false when it is done. A pass that ended without leaving it (its
// process ended holding the mutex) left it taken up: taken over here.
bool TakeUp(WdmNetCtxt& ctxt) {
    for (;;) {
        const std::uint8_t seen = LoadShared(ctxt.SyncOPDODone);
        if (seen == kOutputSyncDone) return false;
        if (ExchangeSharedIf(ctxt.SyncOPDODone, seen, kOutputSyncTakenUp)) return true;
    }
}

// Ends the pass: done when no slave was left, else wanted again. The
// driver's "wanted" written meanwhile (a slave asked for during the pass)
// stands: the pass may have read that slave's byte before it changed.
void EndPass(WdmNetCtxt& ctxt, bool left) {
    ExchangeSharedIf(ctxt.SyncOPDODone, kOutputSyncTakenUp, left ? kOutputSyncWanted : kOutputSyncDone);
}

// Under the output mutex: synchronises every slave that asks for it; with
// `written`, first waits for the board's copy of a slave that holds one of
// those bytes. The network is taken up before the table is read, and marked
// done only after the last copy, unless a slave is left or the driver asked
// for one meanwhile (it writes the slave's byte before it writes "wanted").
// False when a slave holding written bytes is left.
bool FinishPending(int net, WdmNetCtxt& ctxt, std::optional<ImageBytes> written) {
    if (LoadShared(ctxt.SyncOPDOReq) == 0 || !TakeUp(ctxt)) return true;
    TOutSyncTable table;
    if (!_ecNet_ReadOutSyncTable(net, table)) {
        EndPass(ctxt, true);
        return !written;
    }
    bool left = false;
    bool writtenLeft = false;
    const unsigned count = BoundedCount(LoadShared(ctxt.NumSlvs), kMaxSlaves);
    for (unsigned s = 0; s < count; ++s) {
        std::uint8_t byte = table[s];
        if (!Requested(byte)) continue;
        const bool holdsWritten = written && HoldsBytes(ctxt, s, *written);
        if (holdsWritten) byte = AwaitCopy(net, static_cast<int>(s), byte);
        if (Asks(byte) && Synchronise(net, static_cast<int>(s))) continue;
        left = true;
        writtenLeft = writtenLeft || holdsWritten;
    }
    EndPass(ctxt, left);
    return !writtenLeft;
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

void _ecNet_SyncPendingOutputs(int net, WdmNetCtxt& ctxt) {
    if (!OutputSyncPending(ctxt)) return;
    const DoOutputLock lock(net);
    if (!lock.Owned() && !lock.NoMutex()) return;
    FinishPending(net, ctxt, std::nullopt);
}

bool _ecNet_SettleOutputSync(const DoOutputLock& lock, int net, std::uint32_t first, std::uint32_t count, int* err) {
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr || !OutputSyncPending(*ctxt)) return true;
    if (!lock.Owned() && !lock.NoMutex()) {
        SetErr(err, ecErr_DoMutexBusy);
        return false;
    }
    if (FinishPending(net, *ctxt, ImageBytes{first, count})) return true;
    SetErr(err, ecErr_OutputSyncPending);
    return false;
}

}  // namespace vexo
