// The firmware's cycle processing time, as it writes it into the network's
// two board-memory windows.

#include <algorithm>
#include <cstdint>

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

constexpr std::uint32_t kFirstWordOfs = 4;   // in the network's window
constexpr std::uint32_t kSecondWordOfs = 0;  // in the network's second window

// Any selector other than these two returns the second word alone.
enum Selector : std::uint8_t { kLarger = 0, kFirst = 1 };

}  // namespace

// Reads only the words the selector needs. With 150 in the first word and 120 in the second,
// selector 0 gives 150, selector 1 gives 150 and selector 2 gives 120.
VEXO_API uint32_t ecNet_GetCycleProcessTime(int nNetID, uint8_t bySelector, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_GetCycleProcessTime");
    _ecDlog_LogEnter(trace.Log(), "ecNet_GetCycleProcessTime (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     bySelector, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint32_t>(0, code, pErrCode);
    const CWdmMgr& mgr = WdmMgr();
    int error = ecErr_None;
    std::uint32_t first = 0;
    if (bySelector == kFirst || bySelector == kLarger) {
        // A failed read ends the call with 0 and the error, so selector 0 never falls back to the
        // one word it could read.
        if (!mgr.ReadNetMem(nNetID, kFirstWordOfs, sizeof first, &first, &error))
            return trace.Return<uint32_t>(0, error, pErrCode);
        // Returning here keeps selector 1 independent of the second window, just as other nonzero
        // selectors never touch the first.
        if (bySelector == kFirst) return trace.Return(first, ecErr_None, pErrCode);
    }
    std::uint32_t second = 0;
    if (!mgr.ReadNetMemExt(nNetID, kSecondWordOfs, sizeof second, &second, &error))
        return trace.Return<uint32_t>(0, error, pErrCode);
    return trace.Return(bySelector == kLarger ? std::max(first, second) : second, ecErr_None, pErrCode);
}
