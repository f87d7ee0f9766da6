// The ecNet_InQue_ exports that read a channel's queue: how many records
// it holds, taking records out, and looking at them without taking them.
// The records pass through a transfer buffer of the caller's buffer size,
// held for the request only; the caller's buffer receives only records the
// driver delivered.

#include <cstdint>
#include <cstring>

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "InQueRequest.h"
#include "LockedBuffer.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Reads records from a channel's queue and reports how many arrived together with an error. Deque
// and PeekData check their arguments and meet in ReadQueue, where a null position means take and a
// given one means look. ReadQueue asks for the record size, makes sure the wanted records fit,
// sends the request and copies out what came back. The size check comes before the request, so a
// buffer that is too small costs no queued records.
struct QueueRead {
    // Whole records copied to the caller, not bytes.
    int count = 0;
    // 0 on success; otherwise the driver's result or a local check's code.
    int error = 0;
};

// Request 140 (take) or 142 (look, from `position`) into the caller's
// buffer of `bufferSize` bytes, after asking for the record size.
QueueRead ReadQueue(int net, std::int64_t handle, void* buffer, int bufferSize, int count,
                    const InQueSlot* position) {
    std::uint32_t recordSize = 0;
    const std::int32_t sizeResult = _ecNet_InQue_GetQueSizeInfo(net, handle, &recordSize, nullptr, nullptr);
    if (sizeResult != 0) return {0, sizeResult};
    // Both factors are widened to 64 bits, so the product cannot wrap. With 24-byte records and a
    // count of 10 the buffer needs 240 bytes: 240 passes and 239 is refused.
    if (std::uint64_t{recordSize} * static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(bufferSize))
        return {0, ecErr_OutOfRange};
    // Sized by the caller's buffer rather than by the records wanted, so it holds whatever passed
    // the check above.
    auto transfer = LockedBuffer::Allocate(static_cast<std::size_t>(bufferSize));
    if (!transfer) return {0, ecErr_NoMemory};
    std::uint32_t delivered = 0;
    const InQueSlot countSlot = InQueSlot::Number(static_cast<std::uint32_t>(count));
    const std::int32_t result =
        position == nullptr
            ? InQueRequest(net, WdmReqCode::InQue_Deque,
                           {InQueSlot::Whole(handle), InQueSlot::Address(transfer->data()), countSlot}, &delivered,
                           sizeof delivered)
            : InQueRequest(net, WdmReqCode::InQue_PeekData,
                           {InQueSlot::Whole(handle), InQueSlot::Address(transfer->data()), *position, countSlot},
                           &delivered, sizeof delivered);
    // Never more than the caller asked for, whatever the reply says.
    if (delivered > static_cast<std::uint32_t>(count)) delivered = static_cast<std::uint32_t>(count);
    // With delivered capped at count, this copy stays within the size checked before the request.
    // Three records of 24 bytes copy 72 bytes, and the rest of the caller's buffer is left
    // untouched.
    if (delivered > 0) std::memcpy(buffer, transfer->data(), std::size_t{delivered} * recordSize);
    // Count and error are independent: records that were delivered are handed over even if the
    // request also reports an error.
    return {static_cast<int>(delivered), result};
}

}  // namespace

// A snapshot of the queue's length; it may have changed by the time the caller sends the next
// Deque.
VEXO_API int ecNet_InQue_GetQueuedCount(int nNetID, int64_t hChannel, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_InQue_GetQueuedCount");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_GetQueuedCount (0x%x, 0x%x, 0x%x): ", nNetID, TraceHandle(hChannel),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    if (hChannel == kInQueNoHandle) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    std::uint32_t queued = 0;
    const std::int32_t result = InQueRequest(nNetID, WdmReqCode::InQue_GetQueuedCount, {InQueSlot::Whole(hChannel)},
                                             &queued, sizeof queued);
    // An empty queue and a failed request both return 0, and only the error tells them apart.
    return trace.Return(result == 0 ? static_cast<int>(queued) : 0, result, pErrCode);
}

// Takes up to nCount records out of the queue. The return value may be lower than nCount, so
// callers must go by it when they read the buffer.
VEXO_API int ecNet_InQue_Deque(int nNetID, int64_t hChannel, void* pBuf, int nBufSize, int nCount, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_InQue_Deque");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_Deque (0x%x, 0x%x, 0x%x, %d, 0x%x): ", nNetID, TraceHandle(hChannel),
                     TraceAddr(pBuf), nCount, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    // A count of 0 is allowed: the request is still sent, and nothing is copied. Negative values
    // must stop here, as ReadQueue casts both to unsigned.
    if (hChannel == kInQueNoHandle || pBuf == nullptr || nBufSize <= 0 || nCount < 0)
        return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    const QueueRead read = ReadQueue(nNetID, hChannel, pBuf, nBufSize, nCount, nullptr);
    return trace.Return(read.count, read.error, pErrCode);
}

// Looks at records from nPosition on and leaves them queued, so repeating the call can return the
// same ones. It is traced under the class for frequent calls, unlike Deque.
VEXO_API int ecNet_InQue_PeekData(int nNetID, int64_t hChannel, void* pBuf, int nBufSize, int nPosition, int nCount,
                                  int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecNet_InQue_PeekData");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_PeekData (0x%x, 0x%x, 0x%x, %d, %d, 0x%x): ", nNetID,
                     TraceHandle(hChannel), TraceAddr(pBuf), nPosition, nCount, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    if (hChannel == kInQueNoHandle || pBuf == nullptr || nBufSize <= 0 || nCount < 0 || nPosition < 0)
        return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    const InQueSlot position = InQueSlot::Number(static_cast<std::uint32_t>(nPosition));
    // The address of a local slot is enough, because ReadQueue uses it only until it returns.
    const QueueRead read = ReadQueue(nNetID, hChannel, pBuf, nBufSize, nCount, &position);
    return trace.Return(read.count, read.error, pErrCode);
}
