// ecGn_ReadInPDO: a network's input process data read straight from the
// board rather than from the mapped image.

#include <cstring>

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "GnDataTrace.h"
#include "LockedBuffer.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// Slack behind the data that the driver may touch.
constexpr std::size_t kInPdoBufferSlack = 8;

}  // namespace

VEXO_API uint8_t ecGn_ReadInPDO(int nNetID, int nByteOfs, int nLength, void* pBuffer, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecGn_ReadInPDO");
    _ecDlog_LogEnter(trace.Log(), "ecGn_ReadInPDO (%d, %d, %d, 0x%x, 0x%x): ", nNetID, nByteOfs, nLength,
                     TraceAddr(pBuffer), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // A null buffer is accepted only together with length 0.
    if (nByteOfs < 0 || nLength < 0 || (nLength > 0 && pBuffer == nullptr))
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);

    // Relies on the sign check above: a length of -1 would convert to the largest size_t, and
    // adding the slack of 8 would wrap it to a 7-byte allocation.
    const auto length = static_cast<std::size_t>(nLength);
    auto buffer = LockedBuffer::Allocate(length + kInPdoBufferSlack);
    if (!buffer) return trace.ReturnEarly<uint8_t>(0, ecErr_NoMemory, pErrCode);
    const CWdmMgr& mgr = WdmMgr();
    const std::int32_t result = mgr.DrvRequest(mgr.GetBoardIdx(nNetID), nullptr, 0, WdmReqCode::ReadInPDO,
                                               mgr.GetPortIdx(nNetID), nByteOfs, nLength, buffer->data());
    // The driver fills the private buffer, so the slack bytes never reach the caller. The test
    // keeps memcpy away from a null pBuffer, which length 0 allows.
    if (length != 0) std::memcpy(pBuffer, buffer->data(), length);
    buffer.reset();

    _ecGn_TraceData(trace.Log(), "pBuffer", kSkipInPdoDataLine, pBuffer, nLength, 1);
    // The driver's 0 for success is turned into the export's 1; a driver result of -5 returns 0
    // with -5 as the error code.
    return trace.Return<uint8_t>(result == 0 ? 1 : 0, result, pErrCode);
}
