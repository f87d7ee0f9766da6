#include "DspCmdSender.h"

#include <atomic>
#include <cstring>

#include "ErrOut.h"
#include "LockedBuffer.h"
#include "NetFlags.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

// The library's own sequence counter; the driver replaces it with the
// network's, so duplicates and gaps do not matter.
std::atomic<std::uint16_t> g_wDspCmdSeq{0};

// Payload buffer slack the driver may read past a command's data.
constexpr std::size_t kPayloadSlack = 8;

std::int32_t Send(const CWdmMgr& mgr, int net, int target, std::uint16_t code, std::uint16_t length, void* payload,
                  int* err, std::uint16_t timeoutMs, std::uint16_t flags) {
    if (length != 0 && payload == nullptr) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    // Header (zeroed 24 bytes) and payload copy in one buffer the driver reads.
    const std::size_t bufferSize = kDspCmdSendBufSize + length + kPayloadSlack;
    auto buffer = LockedBuffer::Allocate(bufferSize);
    if (!buffer) {
        SetErr(err, ecErr_NoMemory);
        return 0;
    }
    std::byte* const headerBytes = buffer->data();
    std::byte* const payloadCopy = headerBytes + kDspCmdSendBufSize;
    if (length != 0) std::memcpy(payloadCopy, payload, length);

    DspCmdHdr header{};
    header.SetFlags(flags);
    header.SetTarget(static_cast<std::uint16_t>(target));
    header.Seq = g_wDspCmdSeq.fetch_add(1, std::memory_order_relaxed);
    header.Code = code;
    header.Param = timeoutMs;
    header.DataLen = length;
    std::memcpy(headerBytes, &header, sizeof header);

    // The answer's data land straight in the caller's payload; bytes the
    // driver does not return read as zeros. The driver reads the command
    // from the buffer, which may go along with the request.
    const std::int32_t result =
        mgr.DrvRequestReading(mgr.GetBoardIdx(net), payload, length, std::span(headerBytes, bufferSize),
                              WdmReqCode::CommandToDsp, mgr.GetPortIdx(net), headerBytes, payloadCopy);
    if (result >= 0) {
        SetErr(err, ecErr_None);
        return result;
    }
    SetErr(err, result);
    return 0;
}

}  // namespace

std::int32_t SendDspCmd(const CWdmMgr& mgr, int net, int target, std::uint16_t code, std::uint16_t length,
                        void* payload, int* err, std::uint16_t timeoutMs) {
    int lookupErr = 0;
    const WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, &lookupErr);
    if (ctxt == nullptr) {
        SetErr(err, lookupErr);
        return 0;
    }
    if (!TestBits(ctxt->NetFlags, NetFlags::Cycling)) {
        SetErr(err, ecErr_BoardNotReady);
        return 0;
    }
    return Send(mgr, net, target, code, length, payload, err, timeoutMs, 0);
}

std::int32_t SendDspCmdFast(const CWdmMgr& mgr, int net, int target, std::uint16_t code, std::uint16_t length,
                            void* payload, int* err, std::uint16_t timeoutMs) {
    const TWdmNetEntry* entry = mgr.GetNetEntry(net);
    if (entry == nullptr) {
        SetErr(err, ecErr_NoNetEntry);
        return 0;
    }
    const bool defaultFastType = LoadField(entry->Flags, NetEntryFlags::FastFuncType) == 0;
    const std::uint16_t flags = defaultFastType ? DspCmdFlag::NoWait : DspCmdFlag::FastTyped;
    const std::int32_t index = Send(mgr, net, target, code, length, payload, err, timeoutMs, flags);
    // How a start posted so ends is the driver's to tell (OwnFastStarts.h).
    if (index > 0 && defaultFastType) entry->OwnFastStarts.Posted.fetch_add(1, std::memory_order_acq_rel);
    return index;
}

std::int32_t _ecGn_SendDspCmd(int net, int target, std::uint16_t code, std::uint16_t length, void* payload,
                              int* err, std::uint16_t timeoutMs) {
    return SendDspCmd(WdmMgr(), net, target, code, length, payload, err, timeoutMs);
}

std::int32_t _ecGn_SendDspCmd_FF(int net, int target, std::uint16_t code, std::uint16_t length, void* payload,
                                 int* err, std::uint16_t timeoutMs) {
    return SendDspCmdFast(WdmMgr(), net, target, code, length, payload, err, timeoutMs);
}

}  // namespace vexo
