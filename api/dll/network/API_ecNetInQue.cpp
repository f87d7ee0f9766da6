// The ecNet_InQue_ exports that make, describe, start, stop and remove
// input-capture channels. Each runs the network precheck and its own
// argument checks, then sends one driver request; the request's result is
// the export's error.

#include <cstdint>

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "VexoEcatSdk.h"
#include "InQueRequest.h"

using namespace vexo;

// Turns each call into a list of slots for one driver request. A channel's life runs through these
// exports in order: AddChannel checks the items and yields a handle, StartChannel and StopChannel
// switch capture with that handle, and DelChannel or ClearChanList removes it. No channel state is
// kept here; the handle is the only link between calls. Failures found before the request use the
// early return, while the driver's own result goes through the normal one.
VEXO_API uint8_t ecNet_InQue_ClearChanList(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_InQue_ClearChanList");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_ClearChanList (0x%x, 0x%x): ", nNetID, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    const std::int32_t result = InQueRequest(nNetID, WdmReqCode::InQue_ClearChanList, {});
    return trace.Return(InQueSucceeded(result), result, pErrCode);
}

// Makes a channel from an array of nNumItems descriptions and returns its handle. On failure it
// returns kInQueNoHandle, the value the other exports refuse.
VEXO_API int64_t ecNet_InQue_AddChannel(int nNetID, const TEcInQueDataDesc* pDataDesc, int nNumItems,
                                        int nQueSize, uint8_t Flag, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_InQue_AddChannel");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_AddChannel (0x%x, 0x%x, %d, %d, %d, 0x%x): ", nNetID,
                     TraceAddr(pDataDesc), nNumItems, nQueSize, Flag, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(kInQueNoHandle, code, pErrCode);
    // The order matters: InQueItemsFit reads nNumItems entries, so the pointer and the count must
    // have passed first. It holds the items against the size of the network's image, so an item
    // reaching past the image fails the whole call.
    if (pDataDesc == nullptr || nNumItems < 1 || nNumItems > kInQueMaxItems || nQueSize < 1 ||
        !InQueItemsFit(pDataDesc, nNumItems, InQueImageBytes(nNetID)))
        return trace.ReturnEarly(kInQueNoHandle, ecErr_OutOfRange, pErrCode);
    // The driver fills this in as the request's reply.
    std::int64_t handle = 0;
    // The descriptions go as an address, so the array has to stay valid until the request returns.
    // The casts to unsigned lose nothing, as both numbers are known to be at least 1.
    const std::int32_t result = InQueRequest(
        nNetID, WdmReqCode::InQue_AddChannel,
        {InQueSlot::Address(pDataDesc), InQueSlot::Number(static_cast<std::uint32_t>(nNumItems)),
         InQueSlot::Number(static_cast<std::uint32_t>(nQueSize)), InQueSlot::Number(Flag)},
        &handle, sizeof handle);
    // The handle counts only with result 0; otherwise the reply is ignored, so that a failed call
    // cannot pass on a half-made channel.
    return trace.Return(result == 0 ? handle : kInQueNoHandle, result, pErrCode);
}

// Removes one channel. The caller must drop the handle afterwards, since nothing here remembers
// that it is gone.
VEXO_API uint8_t ecNet_InQue_DelChannel(int nNetID, int64_t hChannel, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_InQue_DelChannel");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_DelChannel (0x%x, 0x%x, 0x%x): ", nNetID, TraceHandle(hChannel),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Catches the return value of a failed AddChannel. Any other stale or foreign handle is left
    // for the driver to judge.
    if (hChannel == kInQueNoHandle) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // A handle is 64 bits wide and needs a Whole slot; a Number slot takes 32 bits and would cut
    // it.
    const std::int32_t result = InQueRequest(nNetID, WdmReqCode::InQue_DelChannel, {InQueSlot::Whole(hChannel)});
    return trace.Return(InQueSucceeded(result), result, pErrCode);
}

// Gives the number of items the channel was described with, which bounds nItemIdx in GetDataDesc.
VEXO_API int ecNet_InQue_GetNumDataDescItems(int nNetID, int64_t hChannel, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_InQue_GetNumDataDescItems");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_GetNumDataDescItems (0x%x, 0x%x, 0x%x): ", nNetID,
                     TraceHandle(hChannel), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    if (hChannel == kInQueNoHandle) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    std::uint32_t count = 0;
    const std::int32_t result = InQueRequest(nNetID, WdmReqCode::InQue_GetNumDataDescItems,
                                             {InQueSlot::Whole(hChannel)}, &count, sizeof count);
    // A return of 0 can be a failure, so the caller has to look at the error as well.
    return trace.Return(result == 0 ? static_cast<int>(count) : 0, result, pErrCode);
}

// Reads back one item's description by its index in the channel.
VEXO_API uint8_t ecNet_InQue_GetDataDesc(int nNetID, int64_t hChannel, int nItemIdx, TEcInQueDataDesc* pDataDesc,
                                         int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_InQue_GetDataDesc");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_GetDataDesc (0x%x, 0x%x, %d, 0x%x, 0x%x): ", nNetID,
                     TraceHandle(hChannel), nItemIdx, TraceAddr(pDataDesc), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Only a negative index is refused here, because the item count is not known at this point;
    // the upper end is up to the driver's result.
    if (hChannel == kInQueNoHandle || nItemIdx < 0 || pDataDesc == nullptr)
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // Here the output travels as an address slot, with no reply buffer as in GetNumDataDescItems,
    // so the driver writes into the caller's record directly.
    const std::int32_t result =
        InQueRequest(nNetID, WdmReqCode::InQue_GetDataDesc,
                     {InQueSlot::Whole(hChannel), InQueSlot::Number(static_cast<std::uint32_t>(nItemIdx)),
                      InQueSlot::Address(pDataDesc)});
    return trace.Return(InQueSucceeded(result), result, pErrCode);
}

// Reports the record size, the queue size and the flag of a channel. ReadQueue depends on the same
// helper for the record size and passes null for the two values it does not want.
VEXO_API uint8_t ecNet_InQue_GetQueSizeInfo(int nNetID, int64_t hChannel, uint32_t* pUnitSize, uint32_t* pQueSize,
                                            uint8_t* pFlag, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_InQue_GetQueSizeInfo");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_GetQueSizeInfo (0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ", nNetID,
                     TraceHandle(hChannel), TraceAddr(pUnitSize), TraceAddr(pQueSize), TraceAddr(pFlag),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (hChannel == kInQueNoHandle) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    const std::int32_t result = _ecNet_InQue_GetQueSizeInfo(nNetID, hChannel, pUnitSize, pQueSize, pFlag);
    return trace.Return(InQueSucceeded(result), result, pErrCode);
}

// Starts capture on a channel with the given interval, which must lie between 1 and
// kInQueMaxInterval, both included.
VEXO_API uint8_t ecNet_InQue_StartChannel(int nNetID, int64_t hChannel, int nInterval, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_InQue_StartChannel");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_StartChannel (0x%x, 0x%x, 0x%x): ", nNetID, TraceHandle(hChannel),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // An interval of 0 or less is stopped here, before the cast below would turn a negative one
    // into a huge unsigned number.
    if (hChannel == kInQueNoHandle || nInterval < 1 || nInterval > kInQueMaxInterval)
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    const std::int32_t result =
        InQueRequest(nNetID, WdmReqCode::InQue_StartChannel,
                     {InQueSlot::Whole(hChannel), InQueSlot::Number(static_cast<std::uint32_t>(nInterval))});
    return trace.Return(InQueSucceeded(result), result, pErrCode);
}

// Stops capture but sends no removal, so the handle is still the one to pass to DelChannel later.
VEXO_API uint8_t ecNet_InQue_StopChannel(int nNetID, int64_t hChannel, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_InQue_StopChannel");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_StopChannel (0x%x, 0x%x, 0x%x): ", nNetID, TraceHandle(hChannel),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (hChannel == kInQueNoHandle) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    const std::int32_t result = InQueRequest(nNetID, WdmReqCode::InQue_StopChannel, {InQueSlot::Whole(hChannel)});
    return trace.Return(InQueSucceeded(result), result, pErrCode);
}
