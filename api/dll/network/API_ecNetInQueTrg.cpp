// The ecNet_InQue_ exports of triggers: a channel's start and stop trigger,
// and the common triggers of a network that channels share and an
// application may fire by hand.

#include <cstdint>
#include <cstring>

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "InQueRequest.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Sends trigger settings to the driver as InQue requests and turns the answers into the exports'
// return value and error code. The channel exports are thin wrappers that pick a request code and
// go through SetTrgEnv or GetTrgEnv, while those that delete, enable or set a common trigger write
// their own entry line and then share CommonTrgRequest. The order is the same throughout: open the
// trace frame, log the arguments, run the network precheck, test the arguments, send the request.
// AddCommonTrg stands apart because it returns a handle, which the other common-trigger exports
// take back as their key.
constexpr std::size_t kCommonTrgDescBytes = 16;

// A trigger record in the trace, as a line of its own or continuing the
// current one.
void TraceTrgCfg(TApiCallLog* log, bool ownLine, const char* head, const TEcInQueTrgCfg& cfg) {
    // A null log means this call is not being traced, so the formatting below is skipped. Callers
    // can therefore pass trace.Log() without testing it.
    if (log == nullptr) [[likely]] return;
    // Held as unsigned because the value goes through a variadic call, where %x needs exactly that
    // type.
    const unsigned handle = TraceHandle(cfg.CommonTrgHandle);
    if (ownLine) {
        _ecDlog_LogParam(log,
                         "%s{TrgMode=%d, TrgLevelType=%d, TrgDataPdoPos=%d, TrgDataSize=%d, TrgDataMask=0x%x, "
                         "TrgRefVal=%d, CommonTrgHandle=0x%x\n}",
                         head, cfg.TrgMode, cfg.TrgLevelType, cfg.TrgDataPdoPos, cfg.TrgDataSize, cfg.TrgDataMask,
                         cfg.TrgRefVal, handle);
    } else {
        _ecDlog_LogText(log,
                        "%s{TrgMode=%d, TrgLevelType=%d, TrgDataPdoPos=%d, TrgDataSize=%d, TrgDataMask=0x%x, "
                        "TrgRefVal=%d, CommonTrgHandle=0x%x\n}",
                        head, cfg.TrgMode, cfg.TrgLevelType, cfg.TrgDataPdoPos, cfg.TrgDataSize, cfg.TrgDataMask,
                        cfg.TrgRefVal, handle);
    }
}

// Shared body of the two channel setters; name and code are all that differ between them. Returns
// 0 with a code when the network, the handle or the record is refused, and otherwise what
// InQueSucceeded makes of the driver's result.
uint8_t SetTrgEnv(const char* name, WdmReqCode code, int net, std::int64_t handle, const TEcInQueTrgCfg* cfg,
                  int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, 0x%x, 0x%x, 0x%x): ", name, net, TraceHandle(handle), TraceAddr(cfg),
                     TraceAddr(err));
    // Traced ahead of the checks, so the trace also shows the record of a call that is then
    // refused. The null test has to be here because the argument check comes later.
    if (cfg != nullptr) TraceTrgCfg(trace.Log(), true, "[in] *pTrgCfgData{} = ", *cfg);
    // The network goes first: a bad network is reported with its own code even if the handle or
    // record is bad too, and the image size asked for next belongs to a network that passed.
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly<uint8_t>(0, code, err);
    // The tests run left to right, so cfg is known to be non-null before it is dereferenced for
    // the fit test against the network's image size.
    if (handle == kInQueNoHandle || cfg == nullptr || !InQueTrgCfgFits(*cfg, InQueImageBytes(net)))
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, err);
    // The record travels as an address, not as a copy, so the caller's memory must stay valid
    // until the request returns.
    const std::int32_t result = InQueRequest(net, code, {InQueSlot::Whole(handle), InQueSlot::Address(cfg)});
    return trace.Return(InQueSucceeded(result), result, err);
}

// The start trigger's read-out continues the current line, the stop
// trigger's is a line of its own.
uint8_t GetTrgEnv(const char* name, WdmReqCode code, bool outLine, int net, std::int64_t handle,
                  TEcInQueTrgCfg* buffer, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, 0x%x, 0x%x, 0x%x): ", name, net, TraceHandle(handle), TraceAddr(buffer),
                     TraceAddr(err));
    // Unlike the setter, nothing of the record is traced at this point, since the buffer holds no
    // result yet.
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly<uint8_t>(0, code, err);
    if (handle == kInQueNoHandle || buffer == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, err);
    // The answer lands in a zeroed local first, which keeps a failed request from leaving a
    // half-written record in the caller's buffer.
    TEcInQueTrgCfg cfg{};
    const std::int32_t result = InQueRequest(net, code, {InQueSlot::Whole(handle)}, &cfg, sizeof cfg);
    // Only a result of exactly 0 fills the caller's buffer; with any other result it keeps its old
    // content.
    if (result == 0) {
        *buffer = cfg;
        // outLine selects the prefix as well as the log call: the continuing form starts with
        // three spaces to set it off from the text already on the line.
        TraceTrgCfg(trace.Log(), outLine, outLine ? "[out] *pTrgCfgBuf{} = " : "   [out] *pTrgCfgBuf{} = ", cfg);
    }
    // The driver's result is passed on as the error code also when nothing was copied, so the
    // caller can tell why.
    return trace.Return(InQueSucceeded(result), result, err);
}

// Requests 151-153 name a common trigger; 152 and 153 set one of its bytes.
uint8_t CommonTrgRequest(CApiCallFrame& trace, WdmReqCode code, int net, std::int64_t handle,
                         std::initializer_list<InQueSlot> slots, int* err) {
    // The trace frame belongs to the export and comes in by reference, because the entry lines
    // differ in format. Each path out of here closes that frame exactly once, so the export must
    // return this value directly.
    if (const int precheck = NetPrecheckCode(net)) return trace.ReturnEarly<uint8_t>(0, precheck, err);
    if (handle == kInQueNoHandle) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, err);
    // The slots are sent as the export built them. The handle parameter serves only the check
    // above, so an export has to put the same handle into its slots.
    const std::int32_t result = InQueRequest(net, code, slots);
    return trace.Return(InQueSucceeded(result), result, err);
}

}  // namespace

// The trigger settings replace nothing locally; they go straight to the driver under the start
// trigger's request code.
VEXO_API uint8_t ecNet_InQue_SetStaTrgEnv(int nNetID, int64_t hChannel, const TEcInQueTrgCfg* pTrgCfgData,
                                          int* pErrCode) {
    return SetTrgEnv("ecNet_InQue_SetStaTrgEnv", WdmReqCode::InQue_SetStaTrgEnv, nNetID, hChannel, pTrgCfgData,
                     pErrCode);
}

// Same path as the start trigger, with only the name and request code changed.
VEXO_API uint8_t ecNet_InQue_SetStopTrgEnv(int nNetID, int64_t hChannel, const TEcInQueTrgCfg* pTrgCfgData,
                                           int* pErrCode) {
    return SetTrgEnv("ecNet_InQue_SetStopTrgEnv", WdmReqCode::InQue_SetStopTrgEnv, nNetID, hChannel, pTrgCfgData,
                     pErrCode);
}

// Passes false for outLine, so the record continues the entry line in the trace.
VEXO_API uint8_t ecNet_InQue_GetStaTrgEnv(int nNetID, int64_t hChannel, TEcInQueTrgCfg* pTrgCfgBuf, int* pErrCode) {
    return GetTrgEnv("ecNet_InQue_GetStaTrgEnv", WdmReqCode::InQue_GetStaTrgEnv, false, nNetID, hChannel, pTrgCfgBuf,
                     pErrCode);
}

// Passes true for outLine, so the record gets a trace line of its own.
VEXO_API uint8_t ecNet_InQue_GetStopTrgEnv(int nNetID, int64_t hChannel, TEcInQueTrgCfg* pTrgCfgBuf, int* pErrCode) {
    return GetTrgEnv("ecNet_InQue_GetStopTrgEnv", WdmReqCode::InQue_GetStopTrgEnv, true, nNetID, hChannel,
                     pTrgCfgBuf, pErrCode);
}

// Returns the new trigger's handle, or kInQueNoHandle on any failure; success is not a 0/1 flag
// here as it is in the neighbouring exports.
VEXO_API int64_t ecNet_InQue_AddCommonTrg(int nNetID, const TEcInQueTrgCfg* pTrgCfgData, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_InQue_AddCommonTrg");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_AddCommonTrg (0x%x, 0x%x, 0x%x): ", nNetID, TraceAddr(pTrgCfgData),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(kInQueNoHandle, code, pErrCode);
    if (pTrgCfgData == nullptr) return trace.ReturnEarly(kInQueNoHandle, ecErr_OutOfRange, pErrCode);
    // Only the description's 16 bytes are the caller's to give.
    TEcInQueTrgCfg desc{};
    // Copying 16 bytes into a zeroed full record lets the fit test take a TEcInQueTrgCfg without
    // reading past what the caller supplied; the fields beyond stay zero.
    std::memcpy(&desc, pTrgCfgData, kCommonTrgDescBytes);
    if (!InQueCommonTrgFits(desc, InQueImageBytes(nNetID)))
        return trace.ReturnEarly(kInQueNoHandle, ecErr_OutOfRange, pErrCode);
    std::int64_t handle = 0;
    // The driver gets the caller's own address, while the local copy serves the check alone. The
    // 8-byte answer is the handle.
    const std::int32_t result = InQueRequest(nNetID, WdmReqCode::InQue_AddCommonTrg,
                                             {InQueSlot::Address(pTrgCfgData)}, &handle, sizeof handle);
    // On failure the local handle is ignored and kInQueNoHandle goes back, so a stale or zero
    // value cannot pass for a trigger.
    return trace.Return(result == 0 ? handle : kInQueNoHandle, result, pErrCode);
}

// The handle is the request's only slot.
VEXO_API uint8_t ecNet_InQue_DelCommonTrg(int nNetID, int64_t hCommonTrg, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_InQue_DelCommonTrg");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_DelCommonTrg (0x%x, 0x%x, 0x%x): ", nNetID, TraceHandle(hCommonTrg),
                     TraceAddr(pErrCode));
    return CommonTrgRequest(trace, WdmReqCode::InQue_DelCommonTrg, nNetID, hCommonTrg,
                            {InQueSlot::Whole(hCommonTrg)}, pErrCode);
}

// bEnable is sent as the number given, not reduced to 0 or 1.
VEXO_API uint8_t ecNet_InQue_EnableCommonTrg(int nNetID, int64_t hCommonTrg, uint8_t bEnable, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_InQue_EnableCommonTrg");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_EnableCommonTrg (0x%x, 0x%x, %d, 0x%x): ", nNetID,
                     TraceHandle(hCommonTrg), bEnable, TraceAddr(pErrCode));
    return CommonTrgRequest(trace, WdmReqCode::InQue_EnableCommonTrg, nNetID, hCommonTrg,
                            {InQueSlot::Whole(hCommonTrg), InQueSlot::Number(bEnable)}, pErrCode);
}

// Fires or resets a trigger by hand through the same path as enabling; State is likewise sent as
// given.
VEXO_API uint8_t ecNet_InQue_SetCommonTrgState(int nNetID, int64_t hCommonTrg, uint8_t State, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_InQue_SetCommonTrgState");
    _ecDlog_LogEnter(trace.Log(), "ecNet_InQue_SetCommonTrgState (0x%x, 0x%x, %d, 0x%x): ", nNetID,
                     TraceHandle(hCommonTrg), State, TraceAddr(pErrCode));
    return CommonTrgRequest(trace, WdmReqCode::InQue_SetCommonTrgState, nNetID, hCommonTrg,
                            {InQueSlot::Whole(hCommonTrg), InQueSlot::Number(State)}, pErrCode);
}
