// The ecNet_ exports that act on a whole network: where it sits, whether it
// has booted, the fast-function type of its _FF commands, its AL state,
// slave counts and the restart of the board's firmware.

#include <cstdint>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "ErrOut.h"
#include "ExportPrecheck.h"
#include "NetAlState.h"
#include "NetCmdCodes.h"
#include "NetCtxtConst.h"
#include "NetFlags.h"
#include "NetSlaveCount.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

// Answers questions about a network and sends it commands, mixing three sources: the manager's own
// tables for position and fast-function type, the shared flag word for boot state, and internal
// functions or board commands for AL state, slave counts and the firmware restart. Most exports
// pass the network precheck first; the two position lookups and the boot query leave it out, so
// they can answer for a network that is not running. The restart clears the very two flags that
// the boot query tests, which is how a reset becomes visible to a waiting application.
VEXO_API int ecNet_GetDevIdx(int nNetID, int* pErrCode) {
    const int board = WdmMgr().GetBoardIdx(nNetID);
    SetErr(pErrCode, board < 0 ? ecErr_BadNet : ecErr_None);
    return board;
}

// A negative index doubles as the failure mark: it is returned unchanged and reported as
// ecErr_BadNet. Like ecNet_GetDevIdx, this one writes no trace.
VEXO_API int ecNet_GetLocNetIdx(int nNetID, int* pErrCode) {
    const int port = WdmMgr().GetPortIdx(nNetID);
    SetErr(pErrCode, port < 0 ? ecErr_BadNet : ecErr_None);
    return port;
}

// An application can poll this while a network starts. A network that is known but not ready gives
// 0 with ecErr_None; only an unknown one gives an error.
VEXO_API uint8_t ecNet_IsBootCompt(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_IsBootCompt");
    _ecDlog_LogEnter(trace.Log(), "ecNet_IsBootCompt (0x%x, 0x%x): ", nNetID, TraceAddr(pErrCode));
    // Uses the table entry rather than NetPrecheckCode, which would refuse a network that does not
    // cycle yet, the very state this call has to report.
    const TWdmNetEntry* entry = WdmMgr().GetNetEntry(nNetID);
    if (entry == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_BadNet, pErrCode);
    constexpr std::uint32_t kBooted = NetFlags::Cycling | NetFlags::HostTablesBuilt;
    // Both bits must be set, hence the comparison with the mask instead of a test for non-zero:
    // cycling without the host tables still counts as not booted. One load serves both bits, so
    // they are from the same moment. A missing context also means not booted.
    const bool booted = entry->NetCtxt != nullptr && (LoadShared(entry->NetCtxt->NetFlags) & kBooted) == kBooted;
    return trace.Return<uint8_t>(booted ? 1 : 0, ecErr_None, pErrCode);
}

// Stores the type in the library's network entry; no command goes to the board.
VEXO_API uint8_t ecNet_SetFastFuncType(int nNetID, uint8_t Type, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_SetFastFuncType");
    _ecDlog_LogEnter(trace.Log(), "ecNet_SetFastFuncType (0x%x, %d, 0x%x): ", nNetID, Type, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Only the low two bits are kept, so 4 is stored as 0 and 5 as 1, without an error. The entry
    // is used without a null test, so the precheck has to stay ahead of this line.
    StoreField(WdmMgr().GetNetEntry(nNetID)->Flags, NetEntryFlags::FastFuncType, Type & 3u);
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

VEXO_API uint8_t ecNet_GetFastFuncType(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_GetFastFuncType");
    _ecDlog_LogEnter(trace.Log(), "ecNet_GetFastFuncType (0x%x, 0x%x): ", nNetID, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // Reads the same field that ecNet_SetFastFuncType writes, and relies on the precheck for the
    // entry in the same way.
    const auto type = LoadField(WdmMgr().GetNetEntry(nNetID)->Flags, NetEntryFlags::FastFuncType);
    return trace.Return(static_cast<uint8_t>(type), ecErr_None, pErrCode);
}

// State is not tested here; it goes to the internal function, whose index and error are both
// returned.
VEXO_API int ecNet_SetAlState(int nNetID, uint8_t State, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_SetAlState");
    _ecDlog_LogEnter(trace.Log(), "ecNet_SetAlState (0x%x, %d, 0x%x): ", nNetID, State, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    int error = 0;
    const int index = _ecNet_SetAlState(nNetID, State, &error);
    return trace.Return(index, error, pErrCode);
}

// Differs from ecNet_SetAlState only in the internal function it calls and the name it traces.
VEXO_API int ecNet_SetAlState_FF(int nNetID, uint8_t State, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_SetAlState_FF");
    _ecDlog_LogEnter(trace.Log(), "ecNet_SetAlState_FF (0x%x, %d, 0x%x): ", nNetID, State, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    int error = 0;
    const int index = _ecNet_SetAlState_FF(nNetID, State, &error);
    return trace.Return(index, error, pErrCode);
}

// Traced under kCallClassFrequent, not kCallClassGet like the other queries here, so it belongs to
// a separate call class in the log.
VEXO_API uint8_t ecNet_GetAlState(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecNet_GetAlState");
    _ecDlog_LogEnter(trace.Log(), "ecNet_GetAlState (0x%x, 0x%x): ", nNetID, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    const std::uint8_t state = _ecNet_GetAlState(nNetID, &error);
    return trace.Return(state, error, pErrCode);
}

// Returns the number found together with the scan's error. A 0 is a valid count only if the error
// is ecErr_None.
VEXO_API int ecNet_ScanSlaves(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_ScanSlaves");
    _ecDlog_LogEnter(trace.Log(), "ecNet_ScanSlaves (0x%x, 0x%x): ", nNetID, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    int error = 0;
    const auto found = static_cast<int>(_ecNet_ScanSlaves(nNetID, &error));
    return trace.Return(found, error, pErrCode);
}

// Gives the configured count, which is separate from what ecNet_ScanSlaves finds.
VEXO_API int ecNet_GetCfgSlaveCount(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_GetCfgSlaveCount");
    _ecDlog_LogEnter(trace.Log(), "ecNet_GetCfgSlaveCount (0x%x, 0x%x): ", nNetID, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    int error = 0;
    const auto count = static_cast<int>(_ecNet_GetCfgSlaveCount(nNetID, &error));
    return trace.Return(count, error, pErrCode);
}

// Both ends of the range are allowed: 0 and 1000 are sent, -1 and 1001 are refused with
// ecErr_OutOfRange before anything reaches the board.
VEXO_API uint8_t ecNet_SetCfgSlaveCount(int nNetID, int nCount, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_SetCfgSlaveCount");
    _ecDlog_LogEnter(trace.Log(), "ecNet_SetCfgSlaveCount (0x%x, %d, 0x%x): ", nNetID, nCount,
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The driver mirrors the count into the network's slave table, which
    // holds 1000 entries.
    if (nCount < 0 || nCount > static_cast<int>(kMaxSlaves))
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // The conversion must follow the range test, since a negative count would turn into a huge
    // unsigned one, -1 into 4294967295.
    auto count = static_cast<std::uint32_t>(nCount);
    int error = 0;
    // Success is taken from the send's return value, with error only passed along.
    const bool sent = _ecGn_SendDspCmd(nNetID, kDspTargetNet, NetCmd::SetCfgSlaveCount, sizeof count, &count,
                                       &error) != 0;
    return trace.Return<uint8_t>(sent ? 1 : 0, error, pErrCode);
}

// The return value is 1 whenever the precheck passed, even if the send failed, so a caller must
// read the error code to learn of a failed command.
VEXO_API uint8_t ecNet_FwReset(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_FwReset");
    _ecDlog_LogEnter(trace.Log(), "ecNet_FwReset (0x%x, 0x%x): ", nNetID, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    // The command carries no data, and its error is kept for the return while the flags are still
    // cleared below.
    _ecGn_SendDspCmd(nNetID, 0, NetCmd::FwReset, 0, nullptr, &error);
    // Whatever the board answered, the network counts as restarting: every
    // export reports -9 until it cycles again, and the house-keeping thread
    // then downloads its configuration again.
    if (WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, nullptr))
        ClearBits(ctxt->NetFlags, NetFlags::Cycling | NetFlags::HostTablesBuilt);
    return trace.Return<uint8_t>(1, error, pErrCode);
}
