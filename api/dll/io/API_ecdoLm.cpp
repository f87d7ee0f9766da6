// Digital outputs as steps of a list-motion channel: the change is queued in
// the channel's host queue (its feeder passes it on to the board in list
// order) instead of being written into the output image.

#include "Clock.h"
#include "EcmQueCtl.h"
#include "IndexChecks.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "io/DioChanLookup.h"
#include "io/IoCmdCodes.h"
#include "io/IoExportFrame.h"
#include "motion/LmCmdListHook.h"

using namespace vexo;

namespace {

constexpr std::int32_t kLmStepTarget = 0;

// -55 for an index outside 0-7, -1040 when this process does not own the channel.
bool CheckLmChannel(int net, int lmIdx, int* error) {
    if (lmIdx < 0 || !_ecmLm_IsValidIdx(net, static_cast<std::uint16_t>(lmIdx), error)) {
        *error = ecErr_BadLmPtmChan;
        return false;
    }
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) {
        *error = ecErr_NoNetCtxt;
        return false;
    }
    if (LoadShared(ctxt->LmCtl[lmIdx].OwnerPid) != win::GetCurrentProcessId()) {
        *error = ecErr_NotChanOwner;
        return false;
    }
    return true;
}

// Queues the step for the output point `address`; 1, or 0 with the error.
std::uint8_t QueueStep(int net, int lmIdx, std::int32_t chan, std::uint32_t address, std::uint8_t state,
                       std::int32_t value, int* error) {
    if (*error != ecErr_None) return 0;
    if (LogBitByte(address) >= kPdoImageSize) {
        *error = ecErr_ImageAddr;
        return 0;
    }
    LmDoStepPayload step{lmIdx, chan, address, value, state, {}};
    const int queued = _ecmLm_AddToCmdList(net, lmIdx, kLmStepTarget, IoCmd::kLmDoStep, sizeof step, &step, error);
    // The queue gives up without a code when the channel changed owner while
    // it waited for room: nothing was queued, so that is reported.
    if (queued != 1 && *error == ecErr_None) *error = ecErr_NotChanOwner;
    return queued == 1 ? 1 : 0;
}

}  // namespace

VEXO_API uint8_t ecdoLmPutOne(int nNetID, int nLmIdx, uint32_t dwGlobChan, uint8_t byState, int32_t nValue,
                              int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecdoLmPutOne");
    _ecDlog_LogEnter(trace.Log(), "ecdoLmPutOne (0x%x, %d, %d, %d, %d, 0x%x): ", TraceNet(nNetID), nLmIdx, dwGlobChan,
                     byState, nValue, TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0, [&](int* error) -> uint8_t {
        if (!CheckLmChannel(nNetID, nLmIdx, error)) return 0;
        const std::uint32_t address = _ecdo_GlobChanToLogBitAddr(nNetID, dwGlobChan, error);
        return QueueStep(nNetID, nLmIdx, static_cast<std::int32_t>(dwGlobChan), address, byState, nValue, error);
    });
}

VEXO_API uint8_t ecdoLmPutOne_L(int nNetID, int nLmIdx, uint16_t wSlvAddr, int32_t nLocChan, uint8_t byState,
                                int32_t nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecdoLmPutOne_L");
    _ecDlog_LogEnter(trace.Log(), "ecdoLmPutOne_L (0x%x, %d, 0x%x, %d, %d, %d, 0x%x): ", TraceNet(nNetID), nLmIdx,
                     wSlvAddr, nLocChan, byState, nValue, TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0, [&](int* error) -> uint8_t {
        if (!CheckLmChannel(nNetID, nLmIdx, error)) return 0;
        std::uint32_t address = 0;
        if (wSlvAddr == kOnboardSlave) {
            if (nLocChan < 0 || nLocChan >= kOnboardBits) {
                *error = ecErr_BadAxis;
                return 0;
            }
            address = _ecdo_OnboardChanToLogBitAddr(nNetID, nLocChan, error);
        } else {
            address = _ecdo_LocalChanToLogBitAddr(nNetID, wSlvAddr, nLocChan, error);
        }
        return QueueStep(nNetID, nLmIdx, nLocChan, address, byState, nValue, error);
    });
}
