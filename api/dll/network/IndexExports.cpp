// The exports that tell, or wait until, a board-command index has completed
// or a new input image has arrived.

#include <cstdint>
#include <optional>

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "SharedWord.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "network/IndexCompletion.h"
#include "network/PollingWait.h"

using namespace vexo;

namespace {

// The frame every export here opens with: trace record, entry line, precheck.
class IndexCallFrame {
 public:
    // The constructor does not end a refused call. Each user has to test Refusal() and leave
    // through ReturnEarly before it touches the network's context.
    IndexCallFrame(std::uint8_t callClass, const char* name, int net, std::uint32_t index, int* err)
        : trace_(callClass, name) {
        // The index is printed as a signed number, so 0xFFFFFFFF appears as -1.
        _ecDlog_LogEnter(trace_.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net),
                         static_cast<int>(index), TraceAddr(err));
        // Done after the entry line, so that a refused call is listed with its arguments too.
        refusal_ = NetPrecheckCode(net);
    }

    CApiCallFrame& Trace() { return trace_; }
    int Refusal() const { return refusal_; }

 private:
    CApiCallFrame trace_;
    int refusal_;
};

// Waits until ecNet_IsPDOIdxCompt, with its own precheck and trace, reports
// a newer input image. A poll that is refused ends the wait with its error,
// and so does a network that stops cycling while the precheck is suspended
// for a host-table build, or that exchanges no process data: no image would
// ever arrive.
std::uint8_t WaitPdoIdx(const char* name, int net, std::uint32_t index, int* err, WaitMessages messages) {
    // This frame records the wait itself, in the command class. The polls below open their own
    // frames in the frequent class.
    IndexCallFrame frame(kCallClassCommand, name, net, index, err);
    if (frame.Refusal() != ecErr_None) return frame.Trace().ReturnEarly<std::uint8_t>(0, frame.Refusal(), err);
    int error = ecErr_None;
    const bool arrived = WaitPolling(messages, [&]() -> std::optional<bool> {
        // The result is tested before the error and the network's state, so an image that has
        // arrived ends the wait even if the network has just stopped.
        if (ecNet_IsPDOIdxCompt(net, index, &error) != 0) return true;
        // A 0 with an error is a refused poll; a 0 without one only means that no newer image is
        // there yet.
        if (error != ecErr_None) return false;
        // Asked again on every round, since the network can stop while the call is waiting.
        error = ImageWaitRefusal(net);
        if (error != ecErr_None) return false;
        return std::nullopt;
    });
    return frame.Trace().Return<std::uint8_t>(arrived ? 1 : 0, error, err);
}

// The index counterpart of WaitPdoIdx. The polling happens in IndexCompletion.cpp, whose functions
// open no trace frame, so only the wait itself is recorded here.
std::uint8_t WaitCmdIdx(const char* name, int net, std::uint32_t index, int* err, WaitMessages messages) {
    IndexCallFrame frame(kCallClassCommand, name, net, index, err);
    if (frame.Refusal() != ecErr_None) return frame.Trace().ReturnEarly<std::uint8_t>(0, frame.Refusal(), err);
    int error = ecErr_None;
    // The error goes to a local first; the frame then hands it to the caller's pointer along with
    // the result. A network that stops cycling gives 0 with -9.
    const bool completed = messages == WaitMessages::Pumped ? _ecNet_WaitCmdIdxCompt_NB(net, index, &error)
                                                            : _ecNet_WaitCmdIdxCompt(net, index, &error);
    return frame.Trace().Return<std::uint8_t>(completed ? 1 : 0, error, err);
}

}  // namespace

// The index returned here is what a caller passes on to ecNet_IsPDOIdxCompt or one of its waits to
// learn of a newer image. 0 is also the result on an error, so check pErrCode.
VEXO_API uint16_t ecNet_GetLastPDOIdx(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_GetLastPDOIdx");
    _ecDlog_LogEnter(trace.Log(), "ecNet_GetLastPDOIdx (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint16_t>(0, code, pErrCode);
    int error = ecErr_None;
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, &error);
    if (ctxt == nullptr) return trace.Return<uint16_t>(0, error, pErrCode);
    return trace.Return(LoadShared(ctxt->LastPDOIdx), ecErr_None, pErrCode);
}

VEXO_API uint8_t ecNet_IsPDOIdxCompt(int nNetID, uint32_t dwPDOIdx, int* pErrCode) {
    IndexCallFrame frame(kCallClassFrequent, "ecNet_IsPDOIdxCompt", nNetID, dwPDOIdx, pErrCode);
    if (frame.Refusal() != ecErr_None) return frame.Trace().ReturnEarly<uint8_t>(0, frame.Refusal(), pErrCode);
    int error = ecErr_None;
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, &error);
    // Without a context the answer is 1 together with the lookup's error, so a loop that watches
    // only the result still ends.
    if (ctxt == nullptr) return frame.Trace().Return<uint8_t>(1, error, pErrCode);
    // Compared for inequality, not order, so a counter that wraps round still counts as moved on.
    // With a last index of 7, asking for 7 gives 0, while 6 and also 8 give 1.
    const bool passed = LoadShared(ctxt->LastPDOIdx) != dwPDOIdx;
    return frame.Trace().Return<uint8_t>(passed ? 1 : 0, ecErr_None, pErrCode);
}

// Takes the index of an image already seen and returns at once if the network has moved on from
// it.
VEXO_API uint8_t ecNet_WaitPDOIdxCompt(int nNetID, uint32_t dwPDOIdx, int* pErrCode) {
    return WaitPdoIdx("ecNet_WaitPDOIdxCompt", nNetID, dwPDOIdx, pErrCode, WaitMessages::Blocked);
}

VEXO_API uint8_t ecNet_WaitPDOIdxCompt_NB(int nNetID, uint32_t dwPDOIdx, int* pErrCode) {
    return WaitPdoIdx("ecNet_WaitPDOIdxCompt_NB", nNetID, dwPDOIdx, pErrCode, WaitMessages::Pumped);
}

// Index 0 and anything above 0xFFFF count as complete at once, since neither can be in the
// published list.
VEXO_API uint8_t ecNet_IsCmdIdxCompt(int nNetID, uint32_t dwCmdIdx, int* pErrCode) {
    IndexCallFrame frame(kCallClassFrequent, "ecNet_IsCmdIdxCompt", nNetID, dwCmdIdx, pErrCode);
    if (frame.Refusal() != ecErr_None) return frame.Trace().ReturnEarly<uint8_t>(0, frame.Refusal(), pErrCode);
    int error = ecErr_None;
    // Without a context this is true and error is set, so the export returns 1 with an error code.
    const bool complete = _ecNet_IsCmdIdxCompt(nNetID, dwCmdIdx, &error);
    return frame.Trace().Return<uint8_t>(complete ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecNet_WaitCmdIdxCompt(int nNetID, uint32_t dwCmdIdx, int* pErrCode) {
    return WaitCmdIdx("ecNet_WaitCmdIdxCompt", nNetID, dwCmdIdx, pErrCode, WaitMessages::Blocked);
}

// Messages are handled on the calling thread during the wait, so its handlers can run before this
// call returns.
VEXO_API uint8_t ecNet_WaitCmdIdxCompt_NB(int nNetID, uint32_t dwCmdIdx, int* pErrCode) {
    return WaitCmdIdx("ecNet_WaitCmdIdxCompt_NB", nNetID, dwCmdIdx, pErrCode, WaitMessages::Pumped);
}
