// The ecNet_ exports that replace the board's firmware image and read it
// back, and those that follow, reset and cancel such a transfer from another
// thread of the process.

#include <chrono>
#include <cstring>
#include <thread>

#include "ApiCallFrame.h"
#include "ErrOut.h"
#include "ExportPrecheck.h"
#include "FwStatus.h"
#include "FwTransfer.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// The frame of Cancel and ResetSts.
template <class Work>
uint8_t OnStatus(const char* name, int nNetID, int* pErrCode, Work work) {
    // Takes the network through the precheck, then applies work to its status record. Once the
    // check has passed the export reports success, since work returns nothing.
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, 0x%x): ", name, nNetID, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The record is found by network alone, so the download and the upload exports act on the same
    // one.
    work(*FwStatusOf(nNetID));
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

// Shared by both GetSts exports. The caller gets a copy, so a transfer that is still running does
// not change the values in its hands.
uint8_t GetStatus(const char* name, int nNetID, TEcFwStatus* pStatus, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, 0x%x, 0x%x): ", name, nNetID, TraceAddr(pStatus), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (pStatus == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    *pStatus = FwStatusCopy(*FwStatusOf(nNetID));
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

// Asks the running transfer to stop and waits until it has.
void CancelAndWait(TEcFwStatus& status) {
    // Only a request: the transfer itself has to notice the bit and leave the Running state.
    SetBits(status.Status, FwStatusField::CancelReq.mask());
    // Polls every millisecond with no time limit, so this must not run on the thread that carries
    // out the transfer. With no transfer running the loop ends at once.
    while (LoadField(status.Status, FwStatusField::State) == FwState::Running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// Runs the whole download on the calling thread and returns when it is over. Progress and
// cancelling therefore need a second thread, using GetSts and Cancel.
VEXO_API uint8_t ecNet_FWDnld_Process(int nNetID, const char* szFilePath, uint8_t bVerify, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_FWDnld_Process");
    _ecDlog_LogEnter(trace.Log(), "ecNet_FWDnld_Process (0x%x, %s, %d, 0x%x): ", nNetID, TraceText(szFilePath), bVerify,
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    // Any non-zero bVerify counts as true.
    const bool done = FwDownload(nNetID, szFilePath, bVerify != 0, &error);
    return trace.Return<uint8_t>(done ? 1 : 0, error, pErrCode);
}

// Returns only after the transfer has left Running. Because the status record is shared, this also
// stops an upload on the same network.
VEXO_API uint8_t ecNet_FWDnld_Cancel(int nNetID, int* pErrCode) {
    return OnStatus("ecNet_FWDnld_Cancel", nNetID, pErrCode, CancelAndWait);
}

VEXO_API uint8_t ecNet_FWDnld_GetSts(int nNetID, TEcFwStatus* pStatus, int* pErrCode) {
    return GetStatus("ecNet_FWDnld_GetSts", nNetID, pStatus, pErrCode);
}

// Resets the shared record, so the status of a finished upload goes as well.
VEXO_API uint8_t ecNet_FWDnld_ResetSts(int nNetID, int* pErrCode) {
    return OnStatus("ecNet_FWDnld_ResetSts", nNetID, pErrCode, FwStatusReset);
}

// Reads the description of the board's image without transferring the image. It uses its own
// time-out, kFwInfoTimeoutMs.
VEXO_API uint8_t ecNet_FWUpld_GetFileInfo(int nNetID, TEcFwFileInfo* pFileInfo, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_FWUpld_GetFileInfo");
    _ecDlog_LogEnter(trace.Log(), "ecNet_FWUpld_GetFileInfo (0x%x, 0x%x, 0x%x): ", nNetID, TraceAddr(pFileInfo),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (pFileInfo == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    int error = 0;
    const bool read = FwReadFileInfo(nNetID, *pFileInfo, kFwInfoTimeoutMs, &error);
    return trace.Return<uint8_t>(read ? 1 : 0, error, pErrCode);
}

// The counterpart of the download: it blocks the calling thread until the image has been read back
// to the file or the transfer has failed.
VEXO_API uint8_t ecNet_FWUpld_Process(int nNetID, const char* szFilePath, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_FWUpld_Process");
    _ecDlog_LogEnter(trace.Log(), "ecNet_FWUpld_Process (0x%x, %s, 0x%x): ", nNetID, TraceText(szFilePath),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    // A failed upload leaves through the early return with the transfer's error; only a finished
    // one takes the normal return.
    if (!FwUpload(nNetID, szFilePath, &error)) return trace.ReturnEarly<uint8_t>(0, error, pErrCode);
    return trace.Return<uint8_t>(1, error, pErrCode);
}

// The same function as the download's Cancel under another trace name.
VEXO_API uint8_t ecNet_FWUpld_Cancel(int nNetID, int* pErrCode) {
    return OnStatus("ecNet_FWUpld_Cancel", nNetID, pErrCode, CancelAndWait);
}

VEXO_API uint8_t ecNet_FWUpld_GetSts(int nNetID, TEcFwStatus* pStatus, int* pErrCode) {
    return GetStatus("ecNet_FWUpld_GetSts", nNetID, pStatus, pErrCode);
}

VEXO_API uint8_t ecNet_FWUpld_ResetSts(int nNetID, int* pErrCode) {
    return OnStatus("ecNet_FWUpld_ResetSts", nNetID, pErrCode, FwStatusReset);
}
