// The ecGn_ exports that tell about the loaded boards, the driver's debug
// hooks and the timer-resolution option.

#include "ApiCallFrame.h"
#include "GnArgChecks.h"
#include "TimerResol.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// Window bytes 8-11 of a network: the two firmware version words.
constexpr std::uint32_t kFwVerWordsOfs = 8;

// The number of the board's first network, in ascending network order; -1
// when the board has none.
int FirstNetOfBoard(const CWdmMgr& mgr, int board) {
    // The loop stops at the first match and compares no network numbers, so the result is the
    // lowest one only while NetMap stays in ascending order.
    for (const NetMapPair& pair : mgr.NetMap()) {
        if (mgr.GetBoardIdx(pair.net) == board) return pair.net;
    }
    return -1;
}

}  // namespace

// The count is passed on as it stands with ecErr_None: having no boards is reported as 0, not as
// an error.
VEXO_API int ecGn_GetNumDevices(int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_GetNumDevices");
    _ecDlog_LogEnter(trace.Log(), "ecGn_GetNumDevices (0x%x): ", TraceAddr(pErrCode));
    return trace.Return(WdmMgr().GetBoardCount(), ecErr_None, pErrCode);
}

VEXO_API int ecGn_GetNumNetworks(int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_GetNumNetworks");
    _ecDlog_LogEnter(trace.Log(), "ecGn_GetNumNetworks (0x%x): ", TraceAddr(pErrCode));
    return trace.Return(WdmMgr().GetNetCount(), ecErr_None, pErrCode);
}

VEXO_API uint8_t ecGn_GetDevInfo(int nDevIdx, TEcDevInfo* pDevInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_GetDevInfo");
    _ecDlog_LogEnter(trace.Log(), "ecGn_GetDevInfo (%d, 0x%x, 0x%x): ", nDevIdx, TraceAddr(pDevInfo),
                     TraceAddr(pErrCode));
    // Must stay ahead of GetBoardSlot, whose result is used below without a null test. With two
    // boards loaded, 0 and 1 pass, while -1 and 2 return 0 and leave *pDevInfo untouched.
    if (const int code = _ecGn_DevIdxCheckCode(nDevIdx)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (pDevInfo == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);

    const CWdmMgr& mgr = WdmMgr();
    const TWdmBoardSlot* slot = mgr.GetBoardSlot(nDevIdx);
    // Filled locally from zeros and copied out in one go at the end, so fields that are not
    // reached below read as 0.
    TEcDevInfo info{};
    info.ProdId = slot->DevId;
    info.PhsyId = static_cast<uint16_t>(slot->BoardNum);
    info.NumNets = slot->NumPorts;
    // Stands as the reported error when the board has no network. The call then still returns 1
    // with NetIdx 0, which looks just like network 0, so only the error code tells the two apart.
    int error = ecErr_BadNet;
    if (const int net = FirstNetOfBoard(mgr, nDevIdx); net >= 0) {
        info.NetIdx = static_cast<uint16_t>(net);
        // VerMJ and VerMN are the words at window bytes 8 and 10 as they lie.
        std::uint16_t words[2] = {};
        // Reads 4 bytes from offset 8, one word for each version field. A failure shows only in
        // the error code: the structure is still handed out and the call still returns 1.
        mgr.ReadNetMem(net, kFwVerWordsOfs, sizeof words, words, &error);
        info.VerMJ = words[0];
        info.VerMN = words[1];
    }
    *pDevInfo = info;
    _ecDlog_LogParam(trace.Log(),
                     "[out] *pDevInfo = {ProdId=0x%x, PhsyId=%d, NumNets=%d, NetIdx=%d, VerMJ=%d, VerMN=%d}\n",
                     info.ProdId, info.PhsyId, info.NumNets, info.NetIdx, info.VerMJ, info.VerMN);
    return trace.Return<uint8_t>(1, error, pErrCode);
}

VEXO_API uint8_t ecGn_SetEnableTimerResolSet(uint8_t bEnable, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_SetEnableTimerResolSet");
    _ecDlog_LogEnter(trace.Log(), "ecGn_SetEnableTimerResolSet (%d, 0x%x): ", bEnable, TraceAddr(pErrCode));
    // Any nonzero byte switches the option on, and the getter gives back 1 or 0, not the byte:
    // after setting 5 it returns 1.
    _ecUtl_SetTimerResolOption(bEnable != 0);
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

VEXO_API uint8_t ecGn_GetEnableTimerResolSet(int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_GetEnableTimerResolSet");
    _ecDlog_LogEnter(trace.Log(), "ecGn_GetEnableTimerResolSet (0x%x): ", TraceAddr(pErrCode));
    return trace.Return<uint8_t>(_ecUtl_GetTimerResolOption() ? 1 : 0, ecErr_None, pErrCode);
}

VEXO_API uint32_t ecGn_GetDebugData(int nDevIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_GetDebugData");
    _ecDlog_LogEnter(trace.Log(), "ecGn_GetDebugData (%d, 0x%x): ", nDevIdx, TraceAddr(pErrCode));
    // A rejected index also returns 0, which may be a valid debug value, so callers have to look
    // at the error code to tell them apart.
    if (const int code = _ecGn_DevIdxCheckCode(nDevIdx)) return trace.ReturnEarly<uint32_t>(0, code, pErrCode);
    int error = 0;
    const std::uint32_t value = WdmMgr().GetDebugData(nDevIdx, &error);
    return trace.Return(value, error, pErrCode);
}

VEXO_API uint8_t ecGn_DbgTempCmd(int nDevIdx, int32_t nArg1, int32_t nArg2, int32_t nArg3, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_DbgTempCmd");
    _ecDlog_LogEnter(trace.Log(), "ecGn_DbgTempCmd (%d, %d, %d, %d, 0x%x): ", nDevIdx, nArg1, nArg2, nArg3,
                     TraceAddr(pErrCode));
    if (const int code = _ecGn_DevIdxCheckCode(nDevIdx)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    // The casts keep the bit pattern of negative arguments: -1 reaches the manager as 0xFFFFFFFF.
    // The result is 1 only when the manager accepts the command.
    const bool accepted = WdmMgr().DbgTempCmd(nDevIdx, static_cast<std::uint32_t>(nArg1),
                                              static_cast<std::uint32_t>(nArg2), static_cast<std::uint32_t>(nArg3),
                                              &error);
    return trace.Return<uint8_t>(accepted ? 1 : 0, error, pErrCode);
}
