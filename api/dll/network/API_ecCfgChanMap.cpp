// The ecCfg_ exports of the digital and analog channel maps.

#include <cstdint>
#include <cstring>

#include "ApiCallFrame.h"
#include "CfgCmdCodes.h"
#include "CfgTraceLines.h"
#include "DspCmdSender.h"
#include "ExportPrecheck.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Zeroes the whole command first, so map bytes that a shorter map type does not fill go to the
// board as 0.
TEcChanMapCmd ChanMapCmd(std::uint8_t mapType, int mapIdx) {
    TEcChanMapCmd cmd{};
    cmd.MapType = mapType;
    cmd.MapIdx = static_cast<std::uint16_t>(mapIdx);
    return cmd;
}

// The size must match exactly; a larger buffer is refused just like a smaller one. Call it only
// after the map type has been checked.
bool SizeFitsType(std::uint8_t mapType, int size) {
    return size == static_cast<int>(ChanMapSize(mapType));
}

}  // namespace

VEXO_API uint8_t ecCfg_SetChanMap(int nNetID, uint8_t nMapType, int nMapIdx, const void* pChanMapData, int nSize,
                                  int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecCfg_SetChanMap");
    _ecDlog_LogEnter(trace.Log(), "ecCfg_SetChanMap (0x%x, %d, %d, 0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nMapType, nMapIdx, TraceAddr(pChanMapData), nSize, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The order matters: the type is checked first, so ChanMapSize is asked only about types up to
    // kMapTypeAo.
    if (nMapType > kMapTypeAo || pChanMapData == nullptr || !SizeFitsType(nMapType, nSize))
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);

    TraceChanMapIn(trace.Log(), nMapType, pChanMapData);
    TEcChanMapCmd cmd = ChanMapCmd(nMapType, nMapIdx);
    // Copies only the bytes of this map type, yet the command goes out at its full size whatever
    // the type.
    std::memcpy(cmd.Map, pChanMapData, ChanMapSize(nMapType));
    int error = 0;
    _ecGn_SendDspCmd(nNetID, kDspTargetNet, CfgCmd::kSetChanMap, sizeof cmd, &cmd, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Sends a command with an empty map and takes the answer from the same struct. A wrong nSize is
// refused only after the command has run, and that refusal then replaces the command's own error.
VEXO_API uint8_t ecCfg_GetChanMap(int nNetID, uint8_t nMapType, int nMapIdx, void* pChanMapBuf, int nSize,
                                  int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecCfg_GetChanMap");
    _ecDlog_LogEnter(trace.Log(), "ecCfg_GetChanMap (0x%x, %d, %d, 0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nMapType, nMapIdx, TraceAddr(pChanMapBuf), nSize, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (nMapType > kMapTypeAo || pChanMapBuf == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);

    TEcChanMapCmd cmd = ChanMapCmd(nMapType, nMapIdx);
    int error = 0;
    _ecGn_SendDspCmd(nNetID, kDspTargetNet, CfgCmd::kGetChanMap, sizeof cmd, &cmd, &error);
    // The read has refreshed the driver's copy even when the caller's size is wrong.
    if (!SizeFitsType(nMapType, nSize)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // The copy does not depend on the command's error, so after a failure the buffer has still
    // been overwritten. Callers must go by the returned 0 or 1, not by the buffer's contents.
    std::memcpy(pChanMapBuf, cmd.Map, ChanMapSize(nMapType));
    TraceChanMapOut(trace.Log(), nMapType, pChanMapBuf);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}
