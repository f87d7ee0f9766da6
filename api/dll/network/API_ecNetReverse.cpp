// ecNet_CheckReverseConnections: the reverse-connection test as an export.

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "ReverseConnections.h"
#include "VexoEcatSdk.h"

using namespace vexo;

// Runs the network precheck, then returns the int from _ecNet_CheckReverseConnections as it
// stands; past the precheck the error code is ecErr_None, so pErrCode reports a refused network
// and nothing about the test itself.
VEXO_API int ecNet_CheckReverseConnections(int nNetID, int* pNumSlaves, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_CheckReverseConnections");
    _ecDlog_LogEnter(trace.Log(), "ecNet_CheckReverseConnections (0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pNumSlaves), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<int>(0, code, pErrCode);
    const int reversed = _ecNet_CheckReverseConnections(nNetID, pNumSlaves, false);
    return trace.Return<int>(reversed, ecErr_None, pErrCode);
}
