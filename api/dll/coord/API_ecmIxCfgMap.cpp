// Interpolation maps: binding 2-32 axes to a map and releasing them.

#include <cstdint>

#include "DspCmdSender.h"
#include "IxCmdCodes.h"
#include "IxExportFrame.h"
#include "IxRouter.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Binding and releasing share one path each: the four exports at the end only pick a name and the
// `fast` flag, and the two helpers trace the call, check the network and map numbers, send, and
// hand back the index the send returned. Binding goes through _ecmIx_MapAxes, releasing straight
// to the DSP sender. A failed check returns 0 with its code before anything is sent.
int MapExport(const char* name, bool fast, int net, int map, int count, const int* axes, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0%d, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), map, count,
                     TraceAddr(axes), TraceAddr(err));
    if (const int code = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, code, err);
    // The list is read here for the trace alone, so a null pointer or a count outside 1 to
    // kMaxIxMapAxes skips the text but not the call: _ecmIx_MapAxes still gets both as given.
    if (trace.Log() != nullptr && axes != nullptr && count > 0 && count <= static_cast<int>(kMaxIxMapAxes)) {
        _ecDlog_LogParam(trace.Log(), "[in] AxisList[] = {%d", axes[0]);
        for (int i = 1; i < count; ++i) _ecDlog_LogText(trace.Log(), ", %d", axes[i]);
        if (!fast) _ecDlog_LogText(trace.Log(), "}\n");
    }
    int error = 0;
    const std::uint32_t index = _ecmIx_MapAxes(fast, net, map, count, axes, &error);
    return trace.Return(static_cast<int>(index), error, err);
}

// The command's whole payload is the 32-bit map number. `fast` changes the sender and nothing
// else: target, code, payload and error handling are the same.
int UnmapExport(const char* name, bool fast, int net, int map, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), map, TraceAddr(err));
    if (const int code = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, code, err);
    std::int32_t payload = map;
    int error = 0;
    // Never queued: a map under list motion is released at once too.
    const std::int32_t index =
        fast ? _ecGn_SendDspCmd_FF(net, IxCmd::kTarget, IxCmd::kUnmapAxes, sizeof payload, &payload, &error)
             : _ecGn_SendDspCmd(net, IxCmd::kTarget, IxCmd::kUnmapAxes, sizeof payload, &payload, &error);
    return trace.Return(index, error, err);
}

}  // namespace

VEXO_API int ecmIxCfg_MapAxes(int nNetID, int nMapID, int nCount, const int* pAxisList, int* pErrCode) {
    return MapExport("ecmIxCfg_MapAxes", false, nNetID, nMapID, nCount, pAxisList, pErrCode);
}
VEXO_API int ecmIxCfg_MapAxes_FF(int nNetID, int nMapID, int nCount, const int* pAxisList, int* pErrCode) {
    return MapExport("ecmIxCfg_MapAxes_FF", true, nNetID, nMapID, nCount, pAxisList, pErrCode);
}
VEXO_API int ecmIxCfg_UnmapAxes(int nNetID, int nMapID, int* pErrCode) {
    return UnmapExport("ecmIxCfg_UnmapAxes", false, nNetID, nMapID, pErrCode);
}
VEXO_API int ecmIxCfg_UnmapAxes_FF(int nNetID, int nMapID, int* pErrCode) {
    return UnmapExport("ecmIxCfg_UnmapAxes_FF", true, nNetID, nMapID, pErrCode);
}
