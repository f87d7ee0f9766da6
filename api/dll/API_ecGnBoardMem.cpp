// The ecGn_ exports that read and write board memory by device index,
// region and byte offset, one value or a block of values at a time.

#include "ApiCallFrame.h"
#include "GnArgChecks.h"
#include "GnDataTrace.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

using Region = std::uint32_t;
using Offset = std::uint32_t;

// The part every export shares after its entry line: the argument checks,
// the request through the board manager's wrapper, the exit line.
template <class Result, class Request>
Result RunBoardMem(CApiCallFrame& trace, int dev, int region, int offset, int* errOut, Request request) {
    // The check gets the caller's signed values, before any cast. A nonzero code ends the call
    // here with result 0, so neither WdmMgr() nor `request` runs for a refused call. The count and
    // data pointer of the block exports are not among the arguments checked here; they go on to
    // the request as given.
    if (const int code = _ecGn_BoardMemCheckCode(dev, region, offset))
        return trace.ReturnEarly<Result>(0, code, errOut);
    // The wrapper writes to this local and not to the caller's pErrCode, which only the trace
    // frame handles. Starting from 0 means that a request which leaves it untouched is passed on
    // with error 0.
    int error = 0;
    // The casts belong after the check: as an unsigned 32-bit value an offset of -4 becomes
    // 4294967292 and can no longer be told from a large offset.
    const Result result = request(WdmMgr(), static_cast<Region>(region), static_cast<Offset>(offset), error);
    // Result and error travel side by side, neither derived from the other. This matters for the
    // single-value reads, where 0 can be the memory's content as well as the result of a refused
    // call; the error code tells the two apart.
    return trace.Return(result, error, errOut);
}

}  // namespace

// The three single-value writes differ only in the width of Value and in the manager method they
// call. The returned uint8_t is that method's result, or 0 when the argument check refused the
// call.
VEXO_API uint8_t ecGn_OutpB(int nDevIdx, int nRegion, int nByteOfs, uint8_t Value, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_OutpB");
    // Comes before the argument check, so that a refused call is logged with its arguments too.
    // %02x pads the byte to two digits: 5 appears as 0x05.
    _ecDlog_LogEnter(trace.Log(), "ecGn_OutpB (%d, %d, %d, 0x%02x, 0x%x): ", nDevIdx, nRegion, nByteOfs, Value,
                     TraceAddr(pErrCode));
    // Capturing by reference holds because RunBoardMem calls the lambda before it returns. The
    // device index comes from that capture, as the helper hands over only the converted region and
    // offset.
    return RunBoardMem<uint8_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) -> uint8_t {
                                    return mgr.OutpB(nDevIdx, region, offset, Value, &error);
                                });
}

// The offset is passed on unscaled and stays a byte offset at this width too, so neighbouring
// 16-bit values lie 2 apart in nByteOfs, not 1.
VEXO_API uint8_t ecGn_OutpW(int nDevIdx, int nRegion, int nByteOfs, uint16_t Value, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_OutpW");
    _ecDlog_LogEnter(trace.Log(), "ecGn_OutpW (%d, %d, %d, 0x%04x, 0x%x): ", nDevIdx, nRegion, nByteOfs, Value,
                     TraceAddr(pErrCode));
    return RunBoardMem<uint8_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) -> uint8_t {
                                    return mgr.OutpW(nDevIdx, region, offset, Value, &error);
                                });
}

VEXO_API uint8_t ecGn_OutpD(int nDevIdx, int nRegion, int nByteOfs, uint32_t Value, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_OutpD");
    // The 4 in %04x is a minimum width, so a 32-bit value loses no digits: 0x12345678 prints in
    // full, and 5 prints as 0x0005.
    _ecDlog_LogEnter(trace.Log(), "ecGn_OutpD (%d, %d, %d, 0x%04x, 0x%x): ", nDevIdx, nRegion, nByteOfs, Value,
                     TraceAddr(pErrCode));
    return RunBoardMem<uint8_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) -> uint8_t {
                                    return mgr.OutpD(nDevIdx, region, offset, Value, &error);
                                });
}

VEXO_API uint8_t ecGn_OutpsB(int nDevIdx, int nRegion, int nByteOfs, int nCount, const uint8_t* pData,
                             int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_OutpsB");
    _ecDlog_LogEnter(trace.Log(), "ecGn_OutpsB (%d, %d, %d, %d, 0x%x, 0x%x): ", nDevIdx, nRegion, nByteOfs, nCount,
                     TraceAddr(pData), TraceAddr(pErrCode));
    return RunBoardMem<uint8_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) -> uint8_t {
                                    // Runs inside the request, hence only once the argument check
                                    // has passed, and ahead of the write, so the data are traced
                                    // even when the write then fails. The last argument is the
                                    // size of one value in bytes.
                                    _ecGn_TraceData(trace.Log(), "pData", kSkipWriteDataLine, pData, nCount, 1);
                                    return mgr.OutpsB(nDevIdx, region, offset, nCount, pData, &error);
                                });
}

VEXO_API uint8_t ecGn_OutpsW(int nDevIdx, int nRegion, int nByteOfs, int nCount, const uint16_t* pData,
                             int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_OutpsW");
    _ecDlog_LogEnter(trace.Log(), "ecGn_OutpsW (%d, %d, %d, %d, 0x%x, 0x%x): ", nDevIdx, nRegion, nByteOfs, nCount,
                     TraceAddr(pData), TraceAddr(pErrCode));
    return RunBoardMem<uint8_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) -> uint8_t {
                                    // The count is in values and the width goes beside it: three
                                    // words are passed as 3 and 2, not as 6 bytes.
                                    _ecGn_TraceData(trace.Log(), "pData", kSkipWriteDataLine, pData, nCount, 2);
                                    return mgr.OutpsW(nDevIdx, region, offset, nCount, pData, &error);
                                });
}

VEXO_API uint8_t ecGn_OutpsD(int nDevIdx, int nRegion, int nByteOfs, int nCount, const uint32_t* pData,
                             int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_OutpsD");
    _ecDlog_LogEnter(trace.Log(), "ecGn_OutpsD (%d, %d, %d, %d, 0x%x, 0x%x): ", nDevIdx, nRegion, nByteOfs, nCount,
                     TraceAddr(pData), TraceAddr(pErrCode));
    return RunBoardMem<uint8_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) -> uint8_t {
                                    // The width 4 has to match the element type of pData,
                                    // uint32_t.
                                    _ecGn_TraceData(trace.Log(), "pData", kSkipWriteDataLine, pData, nCount, 4);
                                    return mgr.OutpsD(nDevIdx, region, offset, nCount, pData, &error);
                                });
}

// The reads return the value itself, so a caller that must tell a failure from a real 0 has to
// pass pErrCode. They are framed as kCallClassGet, the writes as kCallClassCommand.
VEXO_API uint8_t ecGn_InpB(int nDevIdx, int nRegion, int nByteOfs, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_InpB");
    _ecDlog_LogEnter(trace.Log(), "ecGn_InpB (%d, %d, %d, 0x%x): ", nDevIdx, nRegion, nByteOfs, TraceAddr(pErrCode));
    return RunBoardMem<uint8_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) {
                                    return mgr.InpB(nDevIdx, region, offset, &error);
                                });
}

VEXO_API uint16_t ecGn_InpW(int nDevIdx, int nRegion, int nByteOfs, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_InpW");
    _ecDlog_LogEnter(trace.Log(), "ecGn_InpW (%d, %d, %d, 0x%x): ", nDevIdx, nRegion, nByteOfs, TraceAddr(pErrCode));
    // Result has to be as wide as the value read: with uint8_t, as the writes use, 0x1234 would
    // come back as 0x34.
    return RunBoardMem<uint16_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                 [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) {
                                     return mgr.InpW(nDevIdx, region, offset, &error);
                                 });
}

VEXO_API uint32_t ecGn_InpD(int nDevIdx, int nRegion, int nByteOfs, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_InpD");
    _ecDlog_LogEnter(trace.Log(), "ecGn_InpD (%d, %d, %d, 0x%x): ", nDevIdx, nRegion, nByteOfs, TraceAddr(pErrCode));
    return RunBoardMem<uint32_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                 [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) {
                                     return mgr.InpD(nDevIdx, region, offset, &error);
                                 });
}

// Unlike the single-value reads, the block reads return a success flag and deliver the data
// through pBuffer, which needs room for nCount values of its element type.
VEXO_API uint8_t ecGn_InpsB(int nDevIdx, int nRegion, int nByteOfs, int nCount, uint8_t* pBuffer, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_InpsB");
    _ecDlog_LogEnter(trace.Log(), "ecGn_InpsB (%d, %d, %d, %d, 0x%x): ", nDevIdx, nRegion, nByteOfs, nCount,
                     TraceAddr(pBuffer));
    return RunBoardMem<uint8_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) -> uint8_t {
                                    const bool read = mgr.InpsB(nDevIdx, region, offset, nCount, pBuffer, &error);
                                    // Traced after the read, the reverse of the block writes,
                                    // because the board's data are in the buffer only then. `read`
                                    // keeps the outcome until the trace is done.
                                    _ecGn_TraceData(trace.Log(), "pBuffer", kSkipReadDataLine, pBuffer, nCount, 1);
                                    return read;
                                });
}

VEXO_API uint8_t ecGn_InpsW(int nDevIdx, int nRegion, int nByteOfs, int nCount, uint16_t* pBuffer,
                            int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_InpsW");
    _ecDlog_LogEnter(trace.Log(), "ecGn_InpsW (%d, %d, %d, %d, 0x%x): ", nDevIdx, nRegion, nByteOfs, nCount,
                     TraceAddr(pBuffer));
    return RunBoardMem<uint8_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) -> uint8_t {
                                    const bool read = mgr.InpsW(nDevIdx, region, offset, nCount, pBuffer, &error);
                                    _ecGn_TraceData(trace.Log(), "pBuffer", kSkipReadDataLine, pBuffer, nCount, 2);
                                    // The lambda's declared return type turns the bool into 1 or
                                    // 0.
                                    return read;
                                });
}

VEXO_API uint8_t ecGn_InpsD(int nDevIdx, int nRegion, int nByteOfs, int nCount, uint32_t* pBuffer,
                            int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_InpsD");
    _ecDlog_LogEnter(trace.Log(), "ecGn_InpsD (%d, %d, %d, %d, 0x%x): ", nDevIdx, nRegion, nByteOfs, nCount,
                     TraceAddr(pBuffer));
    return RunBoardMem<uint8_t>(trace, nDevIdx, nRegion, nByteOfs, pErrCode,
                                [&](const CWdmMgr& mgr, Region region, Offset offset, int& error) -> uint8_t {
                                    const bool read = mgr.InpsD(nDevIdx, region, offset, nCount, pBuffer, &error);
                                    // Has to stay behind InpsD for the same reason as in the byte
                                    // version; 10 values of width 4 stand for 40 bytes.
                                    _ecGn_TraceData(trace.Log(), "pBuffer", kSkipReadDataLine, pBuffer, nCount, 4);
                                    return read;
                                });
}
