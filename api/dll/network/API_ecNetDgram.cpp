// ecNet_SendRcvEcatCmd: one raw EtherCAT datagram through the board.

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "NetRawDgram.h"
#include "VexoEcatSdk.h"

using namespace vexo;

// Passes one raw datagram to the driver layer and returns the index it gives back, with 0 standing
// for failure. The network and the length are checked first; pDataBuf serves for both the data
// sent and the data received.
VEXO_API int ecNet_SendRcvEcatCmd(int nNetID, uint16_t Cmd, uint16_t Adp, uint16_t Ado, uint16_t Len,
                                  void* pDataBuf, uint32_t Timeout, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecNet_SendRcvEcatCmd");
    _ecDlog_LogEnter(trace.Log(), "ecNet_SendRcvEcatCmd (%d, 0x%x, 0x%x, 0x%x, %d, 0x%x, %d, 0x%x): ", nNetID, Cmd,
                     Adp, Ado, Len, TraceAddr(pDataBuf), static_cast<int>(Timeout), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    if (Len > kMaxRawDgramLen) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    int error = 0;
    const int index = _ecNet_SendRcvEcatCmd(nNetID, Cmd, Adp, Ado, Len, pDataBuf, Timeout, &error);
    // The buffer is dumped only when there is a log, a reply and at least one byte: bytes[0] is
    // printed ahead of the loop to get the spacing right, so a length of 0 must not get here.
    if (trace.Log() != nullptr && index != 0 && pDataBuf != nullptr && Len != 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(pDataBuf);
        _ecDlog_LogParam(trace.Log(), "[out] pDataBuf[] = (HEX){%02x", bytes[0]);
        for (std::uint16_t i = 1; i < Len; ++i) _ecDlog_LogText(trace.Log(), " %02x", bytes[i]);
        _ecDlog_LogText(trace.Log(), "}\n");
    }
    return trace.Return(index, error, pErrCode);
}
