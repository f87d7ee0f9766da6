// Digital-input latch channels: the driver counts the activations of one
// input in every input cycle; these exports add and remove such channels,
// set their filter and inversion, and read and reset their counts. The
// input is named by its global channel or by a slave and its local channel,
// and travels to the driver as its LogBitAddr; the library keeps nothing.

#include <optional>

#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "io/DioChanLookup.h"
#include "io/IoExportFrame.h"

using namespace vexo;

namespace {

// Carries latch-channel calls to the driver as single requests, with a constant LtcOp for each
// kind of request. An export writes its entry line, then gives LtcExport the operation, an address
// resolver made by Global or Local and, for some requests, a value. LtcExport checks the network,
// the filter and the address before SendLtc talks to the driver, so a call that fails a check
// sends nothing. replySize has two uses: it is the reply length passed to DrvRequest, and whether
// it is zero decides if the export returns 1 or 0 for success or the reply itself.
struct LtcOp {
    WdmReqCode code;
    std::uint32_t replySize;  // 0 for an action, else the getter's value
};

// Both LtcExport and SendLtc single out the add code: it alone gets the image check, and it alone
// keeps a refusal's own number as its error.
constexpr LtcOp kAdd{WdmReqCode::DiLtc_AddChannel, 0};
constexpr LtcOp kDel{WdmReqCode::DiLtc_DelChannel, 0};
constexpr LtcOp kSetFilter{WdmReqCode::DiLtc_SetFilter, 0};
// The getters' reply sizes match their exports' result types: 4 bytes for the uint32_t filter and
// count, 1 byte for the uint8_t inversion. A changed size needs a matching Result in both the
// global and the _L export, since LtcExport casts the reply to it.
constexpr LtcOp kGetFilter{WdmReqCode::DiLtc_GetFilter, 4};
constexpr LtcOp kSetInvert{WdmReqCode::DiLtc_SetLogicInvert, 0};
constexpr LtcOp kGetInvert{WdmReqCode::DiLtc_GetLogicInvert, 1};
constexpr LtcOp kGetOnCount{WdmReqCode::DiLtc_GetOnCount, 4};
constexpr LtcOp kResetOnCount{WdmReqCode::DiLtc_ResetOnCount, 0};

// The driver counts the filter in 16 bits.
constexpr std::uint32_t kMaxFilter = 0xFFFF;

// Sends the request for the input at `address`; the reply value, or 0 with
// the error. The add request's result is its error (-1: no channel made);
// any other request refused by the driver (-1: the application has no
// latch channel for the input) reports -30. A request that did not reach
// the driver keeps its own code.
std::uint32_t SendLtc(const LtcOp& op, int net, std::uint32_t address, std::optional<std::uint32_t> value,
                      int* error) {
    // The driver is addressed by board and port, so the network number is split first. LtcExport
    // has already run NetPrecheckCode on it by then.
    const CWdmMgr& mgr = WdmMgr();
    const int board = mgr.GetBoardIdx(net);
    const int port = mgr.GetPortIdx(net);
    // Starts at 0 so that the one-byte inversion reply, or an action without a reply, leaves no
    // stray bytes in the returned value.
    std::uint32_t reply = 0;
    // The test asks whether a value was given, not whether it is non-zero: a filter of 0 or an
    // inversion of 0 still goes out with the extra argument.
    const std::int32_t result = value ? mgr.DrvRequest(board, &reply, op.replySize, op.code, port, address, *value)
                                      : mgr.DrvRequest(board, &reply, op.replySize, op.code, port, address);
    // Success leaves *error untouched, so the caller must start it at ecErr_None, as LtcExport
    // does.
    if (result == ecErr_None) return reply;
    // Positive results count as refusals, while negative ones other than -1 do not. For a count
    // request, -1 and 5 both become ecErr_BadAxis and -7 stays -7; for an add request all three
    // stay as they are.
    const bool refused = result == ecErr_DiLtcNoChannel || result > 0;
    *error = op.code == WdmReqCode::DiLtc_AddChannel || !refused ? result : ecErr_BadAxis;
    return 0;
}

// The frame of every latch export after its entry line: network checks,
// the input's address (`address(&error)`), the add requests' image check
// ("Ret=%d, Err=%d\n" when any of them fails), a filter beyond 16 bits
// (-60), then the request. Actions return 1 or 0, getters the reply value.
template <class Result, class Address>
Result LtcExport(CApiCallFrame& trace, int net, int* err, const LtcOp& op, Address address,
                 std::optional<std::uint32_t> value = std::nullopt) {
    // The network comes first because the address lookup and the board and port lookups further on
    // all depend on it.
    if (const int code = NetPrecheckCode(net)) return ReturnEarlyTraced(trace, Result{0}, code, err);
    // This runs before the channel is resolved, so a call with both a bad filter and a bad channel
    // reports the filter. 65535 passes and 65536 does not.
    if (op.code == WdmReqCode::DiLtc_SetFilter && value.value_or(0) > kMaxFilter)
        return ReturnEarlyTraced(trace, Result{0}, ecErr_OutOfRange, err);
    // The resolver and SendLtc share this one variable, and the steps between them go ahead only
    // while it still holds ecErr_None.
    int error = ecErr_None;
    const std::uint32_t logBitAddr = address(&error);
    // The accepted bytes are 0 to kPdoImageSize - 1. Testing error first keeps a failed lookup's
    // own code from being replaced by ecErr_ImageAddr.
    if (error == ecErr_None && op.code == WdmReqCode::DiLtc_AddChannel && LogBitByte(logBitAddr) >= kPdoImageSize)
        error = ecErr_ImageAddr;
    if (error != ecErr_None) return ReturnEarlyTraced(trace, Result{0}, error, err);
    // From here on a failure leaves through ReturnTraced and not ReturnEarlyTraced, because the
    // request has been tried.
    const std::uint32_t reply = SendLtc(op, net, logBitAddr, value, &error);
    // A failed getter gives 0, which looks the same as a real count, filter or inversion of 0, so
    // callers must tell them apart by the error. An action gives 1 only if SendLtc left error at
    // ecErr_None.
    const auto result = op.replySize != 0 ? static_cast<Result>(reply) : static_cast<Result>(error == ecErr_None);
    return ReturnTraced(trace, result, error, err);
}

// Captures by copy, because the returned lambda outlives these parameters. The channel has 16 bits
// here, so a caller's 70000 converted to this type becomes 70000 - 65536 = 4464.
auto Global(int net, std::uint16_t chan) {
    return [=](int* error) { return _ecdi_GlobChanToLogBitAddr(net, chan, error); };
}
// Has the same call shape as the resolver from Global, so LtcExport need not know how the input
// was named. The channel stays signed and 32 bits wide up to the lookup.
auto Local(int net, std::uint16_t staAddr, std::int32_t chan) {
    return [=](int* error) { return _ecdi_LocalChanToLogBitAddr(net, staAddr, chan, error); };
}

// The call classes given to the trace frame. GetOnCount uses the getter class even though it also
// takes byClear.
constexpr std::uint8_t kSet = kCallClassCommand;
constexpr std::uint8_t kGet = kCallClassGet;

}  // namespace

// ---- By global channel ----

VEXO_API uint8_t ecdiLtc_AddChannel(int nNetID, uint16_t wGlobChan, int* pErrCode) {
    CApiCallFrame trace(kSet, "ecdiLtc_AddChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_AddChannel (0x%x, %d, 0x%x): ", TraceNet(nNetID), wGlobChan,
                     TraceAddr(pErrCode));
    // A driver result of -1, no channel made, reaches the caller as -1 here and is not turned into
    // ecErr_BadAxis.
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kAdd, Global(nNetID, wGlobChan));
}

// Skips the image check that an add gets; an input without a latch channel is reported as
// ecErr_BadAxis.
VEXO_API uint8_t ecdiLtc_DelChannel(int nNetID, uint16_t wGlobChan, int* pErrCode) {
    CApiCallFrame trace(kSet, "ecdiLtc_DelChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_DelChannel (0x%x, %d, 0x%x): ", TraceNet(nNetID), wGlobChan,
                     TraceAddr(pErrCode));
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kDel, Global(nNetID, wGlobChan));
}

// dwFilter is wider than the driver's 16 bits so that LtcExport can see and reject an oversized
// value; a 16-bit parameter would turn 65536 into 0 unnoticed.
VEXO_API uint8_t ecdiLtc_SetFilter(int nNetID, uint16_t wGlobChan, uint32_t dwFilter, int* pErrCode) {
    CApiCallFrame trace(kSet, "ecdiLtc_SetFilter");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_SetFilter (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), wGlobChan, dwFilter,
                     TraceAddr(pErrCode));
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kSetFilter, Global(nNetID, wGlobChan), dwFilter);
}

VEXO_API uint32_t ecdiLtc_GetFilter(int nNetID, uint16_t wGlobChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLtc_GetFilter");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_GetFilter (0x%x, %d, 0x%x): ", TraceNet(nNetID), wGlobChan,
                     TraceAddr(pErrCode));
    return LtcExport<uint32_t>(trace, nNetID, pErrCode, kGetFilter, Global(nNetID, wGlobChan));
}

// byInvert is not reduced to 0 or 1: a 2 travels to the driver as 2.
VEXO_API uint8_t ecdiLtc_SetLogicInvert(int nNetID, uint16_t wGlobChan, uint8_t byInvert, int* pErrCode) {
    CApiCallFrame trace(kSet, "ecdiLtc_SetLogicInvert");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_SetLogicInvert (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), wGlobChan,
                     byInvert, TraceAddr(pErrCode));
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kSetInvert, Global(nNetID, wGlobChan), byInvert);
}

VEXO_API uint8_t ecdiLtc_GetLogicInvert(int nNetID, uint16_t wGlobChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLtc_GetLogicInvert");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_GetLogicInvert (0x%x, %d, 0x%x): ", TraceNet(nNetID), wGlobChan,
                     TraceAddr(pErrCode));
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kGetInvert, Global(nNetID, wGlobChan));
}

// byClear is sent as the request's value even when it is 0, so the read and the clear choice
// travel in one request. Reading and then calling ecdiLtc_ResetOnCount takes two, and an
// activation counted between them would be reset without having been read.
VEXO_API uint32_t ecdiLtc_GetOnCount(int nNetID, uint16_t wGlobChan, uint8_t byClear, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLtc_GetOnCount");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_GetOnCount (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), wGlobChan, byClear,
                     TraceAddr(pErrCode));
    return LtcExport<uint32_t>(trace, nNetID, pErrCode, kGetOnCount, Global(nNetID, wGlobChan), byClear);
}

// The request has no reply, so the caller learns only whether it succeeded, not the count that was
// reset.
VEXO_API uint8_t ecdiLtc_ResetOnCount(int nNetID, uint16_t wGlobChan, int* pErrCode) {
    CApiCallFrame trace(kSet, "ecdiLtc_ResetOnCount");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_ResetOnCount (0x%x, %d, 0x%x): ", TraceNet(nNetID), wGlobChan,
                     TraceAddr(pErrCode));
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kResetOnCount, Global(nNetID, wGlobChan));
}

// ---- By slave and local channel ----

VEXO_API uint8_t ecdiLtc_AddChannel_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kSet, "ecdiLtc_AddChannel_L");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_AddChannel_L (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, TraceAddr(pErrCode));
    // The address from Local passes the same image check as the global form. nLocChan is not
    // narrowed to 16 bits on the way.
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kAdd, Local(nNetID, wSlvAddr, nLocChan));
}

VEXO_API uint8_t ecdiLtc_DelChannel_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kSet, "ecdiLtc_DelChannel_L");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_DelChannel_L (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, TraceAddr(pErrCode));
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kDel, Local(nNetID, wSlvAddr, nLocChan));
}

// As in the global form, the filter is judged before the slave: a filter of 70000 with an unknown
// slave address reports ecErr_OutOfRange.
VEXO_API uint8_t ecdiLtc_SetFilter_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, uint32_t dwFilter,
                                     int* pErrCode) {
    CApiCallFrame trace(kSet, "ecdiLtc_SetFilter_L");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_SetFilter_L (0x%x, 0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, dwFilter, TraceAddr(pErrCode));
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kSetFilter, Local(nNetID, wSlvAddr, nLocChan), dwFilter);
}

VEXO_API uint32_t ecdiLtc_GetFilter_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLtc_GetFilter_L");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_GetFilter_L (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, TraceAddr(pErrCode));
    return LtcExport<uint32_t>(trace, nNetID, pErrCode, kGetFilter, Local(nNetID, wSlvAddr, nLocChan));
}

VEXO_API uint8_t ecdiLtc_SetLogicInvert_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, uint8_t byInvert,
                                          int* pErrCode) {
    CApiCallFrame trace(kSet, "ecdiLtc_SetLogicInvert_L");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_SetLogicInvert_L (0x%x, 0x%x, %d, %d, 0x%x): ", TraceNet(nNetID),
                     wSlvAddr, nLocChan, byInvert, TraceAddr(pErrCode));
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kSetInvert, Local(nNetID, wSlvAddr, nLocChan), byInvert);
}

// Result and reply are both one byte, so the cast in LtcExport loses nothing of the reply.
VEXO_API uint8_t ecdiLtc_GetLogicInvert_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLtc_GetLogicInvert_L");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_GetLogicInvert_L (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, TraceAddr(pErrCode));
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kGetInvert, Local(nNetID, wSlvAddr, nLocChan));
}

// byClear widens to the 32-bit request value, and 0 is still sent as a value, as in the global
// form.
VEXO_API uint32_t ecdiLtc_GetOnCount_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, uint8_t byClear,
                                       int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLtc_GetOnCount_L");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_GetOnCount_L (0x%x, 0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, byClear, TraceAddr(pErrCode));
    return LtcExport<uint32_t>(trace, nNetID, pErrCode, kGetOnCount, Local(nNetID, wSlvAddr, nLocChan), byClear);
}

VEXO_API uint8_t ecdiLtc_ResetOnCount_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kSet, "ecdiLtc_ResetOnCount_L");
    _ecDlog_LogEnter(trace.Log(), "ecdiLtc_ResetOnCount_L (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, TraceAddr(pErrCode));
    return LtcExport<uint8_t>(trace, nNetID, pErrCode, kResetOnCount, Local(nNetID, wSlvAddr, nLocChan));
}
