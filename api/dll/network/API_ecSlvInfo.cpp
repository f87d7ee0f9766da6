// The ecSlv_ information exports: items a slave has by id, either error
// totals the house-keeping poll gathers in the shared context or items the
// board keeps (commands 1080 and 1081), and the communication-error sum.

#include <cstdint>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "SlvCmdCodes.h"
#include "SlvErrTotals.h"
#include "network/SlaveFrame.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// Decides how SetInfo and GetInfo serve an id. Board ids go to the board and need no shared
// context, Total ids live in the shared context, ZeroThenBoard ids make a set clear the slave's
// totals before the board is told, and None marks an id that nothing handles.
enum class IdKind { None, Board, Total, ZeroThenBoard };

// What an id names. The forms by station address know ids -1 to 31 only.
IdKind KindOf(int id, bool byIndex) {
    // The four tests up to id 31 cover -1 to 31 without gap or overlap, so their order does not
    // matter. An id moved from one test to another changes SetInfo and GetInfo alike.
    if (id == -1 || id == 28 || id == 29 || id == 31) return IdKind::Board;
    if (id >= 0 && id <= 9) return IdKind::ZeroThenBoard;
    if (id >= 10 && id <= 27) return IdKind::Total;
    if (id == 30) return IdKind::ZeroThenBoard;
    // Only the _A exports pass byIndex as true, so id 100 is a Board id for ecSlv_SetInfo_A but
    // None for ecSlv_SetInfo. Ids 32 to 99 are None in both forms.
    if (byIndex && id >= 100 && id <= 126) return IdKind::Board;
    return IdKind::None;
}

// The packet goes out by address and is not const, because the reply comes back in it: GetInfo
// reads packet.Value after the call. Both callers judge the outcome by *err and ignore the
// returned number.
std::int32_t SendInfo(int net, std::uint16_t slvIdx, std::uint16_t code, TEcSlvInfoPacket& packet, int* err) {
    return _ecGn_SendDspCmd(net, slvIdx, code, sizeof packet, &packet, err);
}

// Shared body of both set exports. It expects the slave already resolved and reports a failed
// lookup through slave.code, so the exports need no error path of their own. Returns 1 for success
// and 0 for failure.
uint8_t SetInfo(CApiCallFrame& trace, const SlvTarget& slave, int net, int id, int value, bool byIndex, int* pErrCode) {
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    const IdKind kind = KindOf(id, byIndex);
    // An id without a kind is accepted and ignored: the caller gets 1 and ecErr_None, whereas
    // GetInfo answers the same id with ecErr_OutOfRange.
    if (kind == IdKind::None) return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    // Only Board ids may go on without a context. The steps for Total and ZeroThenBoard
    // dereference ctxt, so this test has to stay ahead of them.
    if (ctxt == nullptr && kind != IdKind::Board) return trace.ReturnEarly<uint8_t>(0, ecErr_NoNetCtxt, pErrCode);
    if (kind == IdKind::Total) {
        // A total is 16 bits wide, so only the low half of the value is kept: 65541 is stored as 5
        // and -1 as 65535. No command is sent for these ids.
        StoreShared(*SlvErrTotal(*ctxt, slave.index, id), static_cast<std::uint16_t>(value));
        return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
    }
    // Clears by slave and not by id, since the id is not passed on. It runs before the command, so
    // the totals stay cleared even when the board then reports an error.
    if (kind == IdKind::ZeroThenBoard) ZeroSlvErrTotals(*ctxt, slave.index);
    TEcSlvInfoPacket packet{slave.index, id, value};
    int error = 0;
    SendInfo(net, slave.index, SlvCmd::SetInfo, packet, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Shared body of both get exports. It prefers a total from the shared context and asks the board
// only for ids that have none there. A result of 0 can be a real value, so callers tell failure by
// the error code.
int GetInfo(CApiCallFrame& trace, const SlvTarget& slave, int net, int id, bool byIndex, int* pErrCode) {
    if (slave.code != 0) return trace.ReturnEarly(0, slave.code, pErrCode);
    const IdKind kind = KindOf(id, byIndex);
    if (kind == IdKind::None) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    // A missing context and an id without a total both end up as null here, and the next test
    // separates the two cases.
    if (std::uint16_t* total = ctxt != nullptr ? SlvErrTotal(*ctxt, slave.index, id) : nullptr)
        return trace.Return(static_cast<int>(LoadShared(*total)), ecErr_None, pErrCode);
    // These ids are never asked of the board, so without a total there is nothing to return. Ids 0
    // to 9 do go on: id 5 with no context is still sent to the board, while SetInfo refuses it
    // with ecErr_NoNetCtxt.
    if (kind == IdKind::Total || id == 30) return trace.ReturnEarly(0, ecErr_NoNetCtxt, pErrCode);
    TEcSlvInfoPacket packet{slave.index, id, 0};
    int error = 0;
    SendInfo(net, slave.index, SlvCmd::GetInfo, packet, &error);
    // packet.Value is handed out only when the command succeeded, so a failed call gives 0 and not
    // whatever the packet then holds.
    return trace.Return(error == 0 ? packet.Value : 0, error, pErrCode);
}

uint16_t GetComErrSum(CApiCallFrame& trace, const SlvTarget& slave, int net, int* pErrCode) {
    if (slave.code != 0) return trace.ReturnEarly<uint16_t>(0, slave.code, pErrCode);
    // The call is given no place for an error, so once the slave is resolved the code reported is
    // ecErr_None.
    return trace.Return(_ecSlv_GetComErrSum(net, slave.index, nullptr), ecErr_None, pErrCode);
}

uint8_t ClearComErrSum(CApiCallFrame& trace, const SlvTarget& slave, int net, int* pErrCode) {
    if (slave.code != 0) return trace.ReturnEarly<uint8_t>(0, slave.code, pErrCode);
    int error = 0;
    const bool cleared = _ecSlv_ClearComErrSum(net, slave.index, &error);
    // The flag and the error code are passed on separately, both as the inner call delivered them.
    return trace.Return<uint8_t>(cleared ? 1 : 0, error, pErrCode);
}

}  // namespace

// The enter line is written before the index is resolved, so a call with a bad slave index still
// shows its arguments in the log. Passing true opens ids 100 to 126.
VEXO_API uint8_t ecSlv_SetInfo_A(int nNetID, int nSlvIdx, int nId, int nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_SetInfo_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SetInfo_A (0x%x, %d, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlvIdx,
                     nId, nValue, TraceAddr(pErrCode));
    return SetInfo(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, nId, nValue, true, pErrCode);
}

// Differs from the _A form in how the slave is found and in passing false, which limits the ids to
// -1 to 31.
VEXO_API uint8_t ecSlv_SetInfo(int nNetID, uint16_t wSlvAddr, int nId, int nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_SetInfo");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_SetInfo (0x%x, 0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     wSlvAddr, nId, nValue, TraceAddr(pErrCode));
    return SetInfo(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, nId, nValue, false, pErrCode);
}

VEXO_API int ecSlv_GetInfo_A(int nNetID, int nSlvIdx, int nId, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetInfo_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetInfo_A (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlvIdx,
                     nId, TraceAddr(pErrCode));
    return GetInfo(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, nId, true, pErrCode);
}

VEXO_API int ecSlv_GetInfo(int nNetID, uint16_t wSlvAddr, int nId, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetInfo");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetInfo (0x%x, 0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), wSlvAddr,
                     nId, TraceAddr(pErrCode));
    return GetInfo(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, nId, false, pErrCode);
}

VEXO_API uint16_t ecSlv_GetComErrSum_A(int nNetID, int nSlvIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetComErrSum_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetComErrSum_A (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlvIdx,
                     TraceAddr(pErrCode));
    return GetComErrSum(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, pErrCode);
}

VEXO_API uint16_t ecSlv_GetComErrSum(int nNetID, uint16_t wSlvAddr, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_GetComErrSum");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_GetComErrSum (0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID), wSlvAddr,
                     TraceAddr(pErrCode));
    return GetComErrSum(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, pErrCode);
}

VEXO_API uint8_t ecSlv_ClearComErrSum_A(int nNetID, int nSlvIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_ClearComErrSum_A");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ClearComErrSum_A (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlvIdx,
                     TraceAddr(pErrCode));
    return ClearComErrSum(trace, SlaveTargetByIndex(nNetID, nSlvIdx), nNetID, pErrCode);
}

VEXO_API uint8_t ecSlv_ClearComErrSum(int nNetID, uint16_t wSlvAddr, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_ClearComErrSum");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_ClearComErrSum (0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     wSlvAddr, TraceAddr(pErrCode));
    return ClearComErrSum(trace, SlaveTargetByAddr(nNetID, wSlvAddr), nNetID, pErrCode);
}
