// ecNet_DCMeas_: the on-demand distributed-clock measurement of a network
// and the values its cache holds.

#include "ApiCallFrame.h"
#include "DcMeasThread.h"
#include "DcSetupIni.h"
#include "ExportPrecheck.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// The network's entry once the checks passed; null (after the early exit)
// when they did not.
template <class Result>
TWdmNetEntry* Checked(CApiCallFrame& trace, int net, int* err, Result& early) {
    // On a failed precheck the trace is closed and the caller's error set here, so the export has
    // only to return early as it stands.
    if (const int code = NetPrecheckCode(net)) {
        // Result{} is zero for the integer and floating-point types used below, so a failed check
        // reads as 0 or 0.0.
        early = trace.ReturnEarly<Result>(Result{}, code, err);
        return nullptr;
    }
    return WdmMgr().GetNetEntry(net);
}

}  // namespace

// Starts the measurement thread for the network and returns 1 once it is seen running. The work
// goes on after the return; IsBusy and GetStatus follow it through the same network entry.
VEXO_API uint8_t ecNet_DCMeas_Start(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_DCMeas_Start");
    _ecDlog_LogEnter(trace.Log(), "ecNet_DCMeas_Start (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    // Result is deduced from this variable, so its type has to match the export's return type.
    uint8_t early = 0;
    TWdmNetEntry* entry = Checked(trace, nNetID, pErrCode, early);
    if (entry == nullptr) return early;
    if (_ecNet_DCMeas_StartThread(nNetID, *entry)) return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
    // Not seen running: the caller's error is left as it was.
    _ecDlog_LogExit(trace.Log(), "Ret=%d, Err=%d\n\n", 0, 0);
    return 0;
}

// Asks for the running measurement to be stopped. The error is ecErr_None whatever the outcome, so
// the caller learns from the return value alone whether the abort took effect.
VEXO_API uint8_t ecNet_DCMeas_Abort(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_DCMeas_Abort");
    _ecDlog_LogEnter(trace.Log(), "ecNet_DCMeas_Abort (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    uint8_t early = 0;
    TWdmNetEntry* entry = Checked(trace, nNetID, pErrCode, early);
    if (entry == nullptr) return early;
    return trace.Return<uint8_t>(_ecNet_DCMeas_Abort(*entry) ? 1 : 0, ecErr_None, pErrCode);
}

VEXO_API double ecNet_DCMeas_GetProgress(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_DCMeas_GetProgress");
    _ecDlog_LogEnter(trace.Log(), "ecNet_DCMeas_GetProgress (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    double early = 0.0;
    if (Checked(trace, nNetID, pErrCode, early) == nullptr) return early;
    return trace.Return<double>(0.0, ecErr_None, pErrCode);
}

VEXO_API uint8_t ecNet_DCMeas_IsBusy(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_DCMeas_IsBusy");
    _ecDlog_LogEnter(trace.Log(), "ecNet_DCMeas_IsBusy (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    uint8_t early = 0;
    TWdmNetEntry* entry = Checked(trace, nNetID, pErrCode, early);
    if (entry == nullptr) return early;
    // Running is atomic-style state shared with the measurement, so the answer is a snapshot and
    // may be out of date by the time the caller acts on it.
    return trace.Return<uint8_t>(entry->DcMeas.Running.load() != 0 ? 1 : 0, ecErr_None, pErrCode);
}

// Folds two fields into one number: 0 while no measurement has finished, 1 for a finished one that
// succeeded, and the measurement's own result code otherwise. pErrCode tells only whether the
// query worked, not how the measurement went.
VEXO_API int ecNet_DCMeas_GetStatus(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_DCMeas_GetStatus");
    _ecDlog_LogEnter(trace.Log(), "ecNet_DCMeas_GetStatus (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    int early = 0;
    TWdmNetEntry* entry = Checked(trace, nNetID, pErrCode, early);
    if (entry == nullptr) return early;
    int status = 0;
    // Result is read only once Done is set, so a value from an unfinished run is not reported.
    if (entry->DcMeas.Done.load() != 0) {
        const int result = entry->DcMeas.Result.load();
        // A result of 0 has to be moved to 1, because 0 already means not finished. For example,
        // Done=1 with Result=0 gives 1, and Done=1 with Result=-5 gives -5.
        status = result == 0 ? 1 : result;
    }
    return trace.Return<int>(status, ecErr_None, pErrCode);
}

// Looks a slave up by its position in the stored measurement values. It starts no measurement and
// does not look at Done.
VEXO_API uint8_t ecNet_DCMeas_GetSlaveInfo_A(int nNetID, int nIndex, TEcDCMeasSlvInfo* pInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_DCMeas_GetSlaveInfo_A");
    _ecDlog_LogEnter(trace.Log(), "ecNet_DCMeas_GetSlaveInfo_A (0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nIndex, TraceAddr(pInfo), TraceAddr(pErrCode));
    uint8_t early = 0;
    if (Checked(trace, nNetID, pErrCode, early) == nullptr) return early;
    // A missing entry is no error: the call returns 0 with ecErr_None, so the two have to be read
    // together.
    const bool present = _ecNet_DCSetup_ReadIniSlave(nNetID, nIndex, pInfo);
    return trace.Return<uint8_t>(present ? 1 : 0, ecErr_None, pErrCode);
}

// The same lookup keyed by station address instead of position.
VEXO_API uint8_t ecNet_DCMeas_GetSlaveInfo(int nNetID, uint16_t wStaAddr, TEcDCMeasSlvInfo* pInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_DCMeas_GetSlaveInfo");
    _ecDlog_LogEnter(trace.Log(), "ecNet_DCMeas_GetSlaveInfo (0x%x, 0x%04x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), wStaAddr, TraceAddr(pInfo), TraceAddr(pErrCode));
    uint8_t early = 0;
    if (Checked(trace, nNetID, pErrCode, early) == nullptr) return early;
    // As with the lookup by index, an address that is not found gives 0 with ecErr_None, while a
    // failed precheck gives 0 with its own code.
    const bool found = _ecNet_DCSetup_FindIniSlave(nNetID, wStaAddr, pInfo);
    return trace.Return<uint8_t>(found ? 1 : 0, ecErr_None, pErrCode);
}
