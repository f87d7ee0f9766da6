// The ecNet_ network options: the error-counter poll switch and the
// clearing of every slave's communication-error sum, the board's STM
// function, closing two slave ports and redundancy support.

#include <cstdint>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "ExportPrecheck.h"
#include "NetCtxtConst.h"
#include "NetFlags.h"
#include "NetOptions.h"
#include "SlvCmdCodes.h"
#include "SlvErrTotals.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

// Switches and reads network options by two routes. The error-counter poll switch is a bit in the
// network context's shared flag word, changed and tested directly here, whereas the STM function
// goes to the board as a command and the port and redundancy calls go to internal functions of the
// same name with a leading underscore. The exports all open a trace frame, log their arguments and
// run the network precheck before touching anything, and close the frame with the value and error
// they return.
VEXO_API uint8_t ecNet_SlvComErrSum_SetEnable(int nNetID, uint8_t bEnable, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_SlvComErrSum_SetEnable");
    _ecDlog_LogEnter(trace.Log(), "ecNet_SlvComErrSum_SetEnable (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     bEnable, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    // The context is looked up separately from the precheck and may still be null; error then
    // holds the reason and is passed on.
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, &error);
    if (ctxt == nullptr) return trace.ReturnEarly<uint8_t>(0, error, pErrCode);
    // One atomic change of the shared word: the driver and other processes
    // change its other bits at any time.
    if ((bEnable & 1u) != 0) {
        // Only bit 0 of bEnable counts: 1 and 3 switch polling on, 0 and 2 switch it off.
        SetBits(ctxt->NetFlags, NetFlags::ErrCntPoll);
    } else {
        ClearBits(ctxt->NetFlags, NetFlags::ErrCntPoll);
    }
    // Success means the flag was changed. Nothing here waits for the poll itself to start or stop.
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

// A return of 0 can mean that polling is off or that the call failed; only the error code
// separates the two.
VEXO_API uint8_t ecNet_SlvComErrSum_GetEnable(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_SlvComErrSum_GetEnable");
    _ecDlog_LogEnter(trace.Log(), "ecNet_SlvComErrSum_GetEnable (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, &error);
    if (ctxt == nullptr) return trace.ReturnEarly<uint8_t>(0, error, pErrCode);
    // The flag is reduced to 0 or 1, so the bit's position in the word never reaches the caller.
    return trace.Return<uint8_t>(TestBits(ctxt->NetFlags, NetFlags::ErrCntPoll) ? 1 : 0, ecErr_None, pErrCode);
}

// Clears slave by slave through the single-slave function, so the sums are not cleared at one
// common instant.
VEXO_API uint8_t ecNet_SlvComErrSum_ClearAll(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_SlvComErrSum_ClearAll");
    _ecDlog_LogEnter(trace.Log(), "ecNet_SlvComErrSum_ClearAll (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, &error);
    if (ctxt == nullptr) return trace.ReturnEarly<uint8_t>(0, error, pErrCode);
    // The count lies in shared memory and may change, so it is loaded once and bounded by
    // kMaxSlaves; the loop then runs to a fixed end. A count of 0 skips the loop and still
    // succeeds.
    const unsigned count = BoundedCount(LoadShared(ctxt->NumSlvs), kMaxSlaves);
    // Each slave's own failure shows only in its register write's trace.
    for (unsigned slave = 0; slave < count; ++slave) _ecSlv_ClearComErrSum(nNetID, static_cast<std::uint16_t>(slave), nullptr);
    // The result is 1 once the loop has run, whatever the single slaves answered, because they are
    // called with a null error pointer.
    return trace.Return<uint8_t>(1, ecErr_None, pErrCode);
}

// Sent to the board as a one-byte command rather than set as a flag in the context.
VEXO_API uint8_t ecNet_SetEnableSTM(int nNetID, uint8_t bEnable, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_SetEnableSTM");
    _ecDlog_LogEnter(trace.Log(), "ecNet_SetEnableSTM (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), bEnable,
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    // The payload is the byte as the caller gave it, without the masking to bit 0 used for the
    // poll switch. The send's return value is not used; error alone decides.
    _ecGn_SendDspCmd(nNetID, kDspTargetNet, NetOptCmd::SetEnableStm, sizeof bEnable, &bEnable, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Positions and ports are handed on as given; the only test made in this function is the network
// precheck.
VEXO_API uint8_t ecNet_CloseTwoPorts(int nNetID, int nPosA, int nPortA, int nPosB, int nPortB, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_CloseTwoPorts");
    _ecDlog_LogEnter(trace.Log(), "ecNet_CloseTwoPorts (0x%x, %d, %d, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nPosA, nPortA, nPosB, nPortB, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    // Success and error come back separately, and both are passed on unchanged apart from the bool
    // becoming 1 or 0.
    const bool closed = _ecNet_CloseTwoPorts(nNetID, nPosA, nPortA, nPosB, nPortB, &error);
    return trace.Return<uint8_t>(closed ? 1 : 0, error, pErrCode);
}

// Returns the setting byte itself, not a 0/1 reduction of it, so compare it with care. A 0 needs
// the error code to tell a setting from a refusal.
VEXO_API uint8_t ecNet_GetEnableRedundSupport(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_GetEnableRedundSupport");
    _ecDlog_LogEnter(trace.Log(), "ecNet_GetEnableRedundSupport (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    const std::uint8_t setting = _ecNet_GetEnableRedundSupport(nNetID, &error);
    return trace.Return(setting, error, pErrCode);
}

// bEnable is passed on unmasked; any reading of its bits is up to the internal setter.
VEXO_API uint8_t ecNet_SetEnableRedundSupport(int nNetID, uint8_t bEnable, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_SetEnableRedundSupport");
    _ecDlog_LogEnter(trace.Log(), "ecNet_SetEnableRedundSupport (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     bEnable, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    // The bool says whether the setting was taken, not what the setting now is.
    const bool set = _ecNet_SetEnableRedundSupport(nNetID, bEnable, &error);
    return trace.Return<uint8_t>(set ? 1 : 0, error, pErrCode);
}
