// Digital inputs: single and multiple channels by global or slave-local
// number, and the board's own inputs (slave 0xFFFF).

#include "VexoEcatSdk.h"
#include "io/DioAccess.h"
#include "io/IoExportFrame.h"

using namespace vexo;

// Turns calls for digital input states into reads through the Dio helpers, with kDiSide choosing
// the input side. An export builds its CApiCallFrame, writes the entry line with the raw
// arguments, then hands IoExport a lambda that does the read. The frame has to come first, because
// the entry line goes to trace.Log() and IoExport takes the same frame. The read reports its error
// through the int pointer given to the lambda, not through pErrCode.
VEXO_API uint8_t ecdiGetOne(int nNetID, uint32_t dwGlobChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecdiGetOne");
    _ecDlog_LogEnter(trace.Log(), "ecdiGetOne (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwGlobChan, TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0,
                             [&](int* error) { return DioGetOne(kDiSide, nNetID, dwGlobChan, error); });
}

// byNumChans goes to DioGetMulti as given, although the uint32_t result has room for the states of
// no more than 32 channels.
VEXO_API uint32_t ecdiGetMulti(int nNetID, uint32_t dwStaGlobChan, uint8_t byNumChans, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecdiGetMulti");
    _ecDlog_LogEnter(trace.Log(), "ecdiGetMulti (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), dwStaGlobChan, byNumChans,
                     TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return DioGetMulti(kDiSide, nNetID, dwStaGlobChan, byNumChans, error);
    });
}

VEXO_API uint8_t ecdiGetOne_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecdiGetOne_L");
    _ecDlog_LogEnter(trace.Log(), "ecdiGetOne_L (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr, nLocChan,
                     TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0,
                             [&](int* error) { return DioGetOneLocal(kDiSide, nNetID, wSlvAddr, nLocChan, error); });
}

// Slave 0xFFFF, the board's own inputs, is passed on like any other address; telling it apart is
// left to DioGetMultiLocal.
VEXO_API uint32_t ecdiGetMulti_L(int nNetID, uint16_t wSlvAddr, int32_t nStaLocChan, uint8_t byNumChans,
                                 int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecdiGetMulti_L");
    _ecDlog_LogEnter(trace.Log(), "ecdiGetMulti_L (0x%x, 0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nStaLocChan, byNumChans, TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return DioGetMultiLocal(kDiSide, nNetID, wSlvAddr, nStaLocChan, byNumChans, error);
    });
}
