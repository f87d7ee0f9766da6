#pragma once
// The frame of the I/O channel exports after their entry line: the network
// checks (-20 invalid network; -9 network not cycling or its context view
// missing, skipped while host tables are being built), then the export's
// own work with a local error, whose outcome is copied to the caller's
// error pointer and traced.
//
//   CApiCallFrame trace(kCallClassGet, "ecdiGetLogicAddr");
//   _ecDlog_LogEnter(trace.Log(), "ecdiGetLogicAddr (0x%x, %d, 0x%x): ", ...);
//   return IoExport(trace, net, err, 0u, [&](int* error) { return ...; });

#include <cstdint>

#include "ExportPrecheck.h"
#include "network/TraceResult.h"

namespace vexo {

// `frameFail` when the network checks fail ("Ret=%d, Err=%d\n"); otherwise
// the result of `work(&error)` ("Ret=%d, Err=%d\n\n").
template <class Result, class Work>
Result IoExport(CApiCallFrame& trace, int net, int* err, Result frameFail, Work work) {
    if (const int code = NetPrecheckCode(net)) [[unlikely]]
        return ReturnEarlyTraced(trace, frameFail, code, err);
    int error = ecErr_None;
    const Result result = work(&error);
    return ReturnTraced(trace, result, error, err);
}

// The network's value as the trace shows it.
inline unsigned TraceNet(int net) { return static_cast<unsigned>(net); }

}  // namespace vexo
