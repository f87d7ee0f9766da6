// The stop of a map, its busy test and the waits for its axes.

#include <cstdint>

#include "DspCmdSender.h"
#include "IxCmdCodes.h"
#include "IxExportFrame.h"
#include "IxPayload.h"
#include "IxRouter.h"
#include "IxStatus.h"
#include "VexoEcatSdk.h"
#include "network/IndexCompletion.h"

using namespace vexo;

namespace {

// Stops a map, tests whether it is busy and waits for it to finish. Both stop exports share
// StopExport, which sends one payload by the normal or the _FF sender and, for the normal one
// only, can wait before returning. Both wait exports share WaitExport and differ in the wait
// routine they call. The busy test sends no map command: it asks the map's axes one after another.
int StopExport(const char* name, bool fast, int net, int map, int mode, int wait, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    if (fast) {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), map, mode,
                         TraceAddr(err));
    } else {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), map, mode,
                         wait, TraceAddr(err));
    }
    if (const int code = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, code, err);
    // Never queued: a stop reaches the board at once, also under list motion.
    IxStopPayload payload{map, static_cast<std::uint8_t>(mode), {}};
    int error = 0;
    const std::int32_t index =
        fast ? _ecGn_SendDspCmd_FF(net, IxCmd::kTarget, IxCmd::kStop, sizeof payload, &payload, &error)
             : _ecGn_SendDspCmd(net, IxCmd::kTarget, IxCmd::kStop, sizeof payload, &payload, &error);
    // Index 0 means the stop was not sent, so the function leaves with the error and skips the
    // waits, which would have no command to wait for.
    if (index == 0) return trace.ReturnEarly(0, error, err);
    if (!fast && wait != 0) {
        // The order matters: first the stop command itself has to complete, then the map's axes
        // are waited for. The waits get null for their error, so the caller still receives the
        // index and error of the send.
        _ecNet_WaitCmdIdxCompt(net, static_cast<std::uint32_t>(index), nullptr);
        _ecmIxSt_WaitCompt(net, map, nullptr);
    }
    return trace.Return(index, error, err);
}

// Returns 1 only when the chosen wait reports that it ended; otherwise 0, with the reason in the
// error code.
std::uint8_t WaitExport(const char* name, bool pumped, int net, int map, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), map, TraceAddr(err));
    if (const int code = IxPrecheckCode(net, map)) return trace.ReturnEarly<std::uint8_t>(0, code, err);
    int error = 0;
    const bool ended = pumped ? _ecmIxSt_WaitCompt_NB(net, map, &error) : _ecmIxSt_WaitCompt(net, map, &error);
    return trace.Return<std::uint8_t>(ended ? 1 : 0, error, err);
}

}  // namespace

VEXO_API int ecmIxMot_Stop(int nNetID, int nMapID, int StopMode, int IsWaitCompt, int* pErrCode) {
    return StopExport("ecmIxMot_Stop", false, nNetID, nMapID, StopMode, IsWaitCompt, pErrCode);
}
VEXO_API int ecmIxMot_Stop_FF(int nNetID, int nMapID, int StopMode, int* pErrCode) {
    return StopExport("ecmIxMot_Stop_FF", true, nNetID, nMapID, StopMode, 0, pErrCode);
}

// Stops at the first busy axis. With axes 4, 5 and 6 and only 5 moving, 4 and 5 are asked, 6 is
// not, and the result is 1. On that path pErrCode carries the axis's state, so a nonzero code here
// is not necessarily an error.
VEXO_API uint8_t ecmIxSt_IsBusy(int nNetID, int nMapID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmIxSt_IsBusy");
    _ecDlog_LogEnter(trace.Log(), "ecmIxSt_IsBusy (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nMapID,
                     TraceAddr(pErrCode));
    if (const int code = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<std::uint8_t>(0, code, pErrCode);
    std::uint16_t axes[kMaxAxes];
    const int count = _ecmIx_GetAxisList(nNetID, nMapID, axes);
    // A map without axes counts as not busy, with code 0.
    if (count == 0) return trace.ReturnEarly<std::uint8_t>(0, 0, pErrCode);
    int state = 0;
    for (int i = 0; i < count; ++i) {
        // The axis's export traces itself and gives its motion state (or its error).
        if (ecmSxSt_IsBusy(nNetID, axes[i], &state) != 0) return trace.Return<std::uint8_t>(1, state, pErrCode);
    }
    // No axis was busy; the code handed back is what the last axis asked has left in state.
    return trace.Return<std::uint8_t>(0, state, pErrCode);
}

VEXO_API uint8_t ecmIxSt_WaitCompt(int nNetID, int nMapID, int* pErrCode) {
    return WaitExport("ecmIxSt_WaitCompt", false, nNetID, nMapID, pErrCode);
}
VEXO_API uint8_t ecmIxSt_WaitCompt_NB(int nNetID, int nMapID, int* pErrCode) {
    return WaitExport("ecmIxSt_WaitCompt_NB", true, nNetID, nMapID, pErrCode);
}
