// Digital outputs: the writers of single and multiple channels by global or
// slave-local number and of the board's own outputs (slave 0xFFFF), and the
// readers of what the output image holds.

#include "VexoEcatSdk.h"
#include "io/DioAccess.h"
#include "io/IoExportFrame.h"

using namespace vexo;

// Sets digital outputs through the DoPut helpers and reads them back through the same Dio helpers
// that serve the inputs, here with kDoSide. An export builds its trace frame, logs the raw
// arguments, then lets IoExport run the access in a lambda that has its own error pointer. Writers
// are traced as commands and readers as gets. A single state is reduced to a bool on the way, so 1
// and 255 both mean on and only 0 means off, while the log keeps the number as it was passed.
VEXO_API uint8_t ecdoPutOne(int nNetID, uint32_t dwGlobChan, uint8_t byState, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecdoPutOne");
    _ecDlog_LogEnter(trace.Log(), "ecdoPutOne (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), dwGlobChan, byState,
                     TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0,
                             [&](int* error) { return DoPutOne(nNetID, dwGlobChan, byState != 0, error); });
}

// dwStates carries at most 32 channel states, while byNumChans can hold up to 255; both go to
// DoPutMulti unchanged.
VEXO_API uint8_t ecdoPutMulti(int nNetID, uint32_t dwStaGlobChan, uint8_t byNumChans, uint32_t dwStates,
                              int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecdoPutMulti");
    _ecDlog_LogEnter(trace.Log(), "ecdoPutMulti (0x%x, %d, %d, 0x%x, 0x%x): ", TraceNet(nNetID), dwStaGlobChan,
                     byNumChans, dwStates, TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return DoPutMulti(nNetID, dwStaGlobChan, byNumChans, dwStates, error);
    });
}

// Differs from ecdiGetOne only in passing kDoSide, which makes DioGetOne read the output side.
VEXO_API uint8_t ecdoGetOne(int nNetID, uint32_t dwGlobChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecdoGetOne");
    _ecDlog_LogEnter(trace.Log(), "ecdoGetOne (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwGlobChan, TraceAddr(pErrCode));
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0,
                             [&](int* error) { return DioGetOne(kDoSide, nNetID, dwGlobChan, error); });
}

VEXO_API uint32_t ecdoGetMulti(int nNetID, uint32_t dwStaGlobChan, uint8_t byNumChans, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecdoGetMulti");
    _ecDlog_LogEnter(trace.Log(), "ecdoGetMulti (0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), dwStaGlobChan, byNumChans,
                     TraceAddr(pErrCode));
    // The states come back in one uint32_t, so 0 can mean that all the channels are off or that
    // the call failed; the error decides.
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return DioGetMulti(kDoSide, nNetID, dwStaGlobChan, byNumChans, error);
    });
}

VEXO_API uint8_t ecdoPutOne_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, uint8_t byState, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecdoPutOne_L");
    _ecDlog_LogEnter(trace.Log(), "ecdoPutOne_L (0x%x, 0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr, nLocChan,
                     byState, TraceAddr(pErrCode));
    // Reduces byState to a bool exactly as ecdoPutOne does, so both forms treat any non-zero state
    // as on.
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return DoPutOneLocal(nNetID, wSlvAddr, nLocChan, byState != 0, error);
    });
}

VEXO_API uint8_t ecdoPutMulti_L(int nNetID, uint16_t wSlvAddr, int32_t nStaLocChan, uint8_t byNumChans,
                                uint32_t dwStates, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecdoPutMulti_L");
    _ecDlog_LogEnter(trace.Log(), "ecdoPutMulti_L (0x%x, 0x%x, %d, %d, 0x%x, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nStaLocChan, byNumChans, dwStates, TraceAddr(pErrCode));
    // Slave 0xFFFF gets no special branch here; DoPutMultiLocal receives it like a station
    // address.
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return DoPutMultiLocal(nNetID, wSlvAddr, nStaLocChan, byNumChans, dwStates, error);
    });
}

VEXO_API uint8_t ecdoGetOne_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecdoGetOne_L");
    _ecDlog_LogEnter(trace.Log(), "ecdoGetOne_L (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr, nLocChan,
                     TraceAddr(pErrCode));
    // Reads with kDoSide, so the same slave and channel numbers passed to ecdiGetOne_L ask for an
    // input instead.
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0,
                             [&](int* error) { return DioGetOneLocal(kDoSide, nNetID, wSlvAddr, nLocChan, error); });
}

VEXO_API uint32_t ecdoGetMulti_L(int nNetID, uint16_t wSlvAddr, int32_t nStaLocChan, uint8_t byNumChans,
                                 int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecdoGetMulti_L");
    _ecDlog_LogEnter(trace.Log(), "ecdoGetMulti_L (0x%x, 0x%x, %d, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nStaLocChan, byNumChans, TraceAddr(pErrCode));
    // The side, slave, first channel and count go on as given, and an error comes back through the
    // lambda's pointer.
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return DioGetMultiLocal(kDoSide, nNetID, wSlvAddr, nStaLocChan, byNumChans, error);
    });
}
