/*
 * Reads a map's axis list from the shared context and uses it to decide where that map's commands
 * go. The send function looks for a list-motion channel among the map's axes: with one the command
 * joins that channel's queue, without one it goes out through the normal or the fast sender. The
 * lookup is repeated on each send, so the route follows the mapping of that moment. Mapping the
 * axes skips this choice and sends directly.
 */
#include "IxRouter.h"

#include <algorithm>
#include <bitset>

#include "DspCmdSender.h"
#include "EcmIxMap.h"
#include "ErrOut.h"
#include "IndexChecks.h"
#include "IxCmdCodes.h"
#include "IxPayload.h"
#include "SharedWord.h"
#include "VexoEcatErrCode.h"
#include "WdmMgr.h"
#include "motion/LmCmdListHook.h"
#include "motion/SxAxisStatus.h"

namespace vexo {

int _ecmIx_GetAxisList(int net, int map, std::uint16_t* list) {
    if (map < 0 || map >= static_cast<int>(kMaxIxMaps)) return 0;
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) return 0;
    const TEcmIxMap& entry = ctxt->IxMapTbl[map];
    // An unmapped map leaves `list` untouched, so callers must go by the returned count.
    if (LoadShared(entry.Mapped) == 0) return 0;
    // The driver keeps counts of at most 32; a record read while it changes stays bounded.
    const int count = std::min<int>(LoadShared(entry.AxisCount), static_cast<int>(kMaxIxMapAxes));
    for (int i = 0; i < count; ++i) list[i] = LoadShared(entry.Axes[i]);
    return count;
}

int _ecmIx_GetLmMapIdx(int net, int map, int* /*err*/) {
    std::uint16_t axes[kMaxAxes];
    const int count = _ecmIx_GetAxisList(net, map, axes);
    for (int i = 0; i < count; ++i) {
        // Axes outside list motion are skipped: with axes 4 and 6, where just 6 is on channel 1,
        // the result is 1.
        if (const int lmIdx = _ecmSxSt_GetLmMapIdx(net, axes[i], nullptr); lmIdx >= 0) return lmIdx;
    }
    return -1;
}

bool _ecmIx_IsLmMapped(int net, int map, int* err) { return _ecmIx_GetLmMapIdx(net, map, err) >= 0; }

std::uint32_t _ecmIx_SendCmd(int net, int map, bool fast, int target, std::uint16_t code, std::uint16_t length,
                             void* payload, int* err) {
    int error = 0;
    std::uint32_t result = 0;
    if (const int lmIdx = _ecmIx_GetLmMapIdx(net, map, nullptr); lmIdx >= 0) {
        // `fast` has no effect on this path, and the board's later answer lands in the feeder's
        // own copy, not in `payload`.
        result = static_cast<std::uint32_t>(_ecmLm_AddToCmdList(net, lmIdx, target, code, length, payload, &error));
    } else {
        result = static_cast<std::uint32_t>(fast ? _ecGn_SendDspCmd_FF(net, target, code, length, payload, &error)
                                                 : _ecGn_SendDspCmd(net, target, code, length, payload, &error));
    }
    // Written on success too, so the caller's variable does not keep an older error.
    SetErr(err, error);
    return result;
}

std::uint32_t _ecmIx_MapAxes(bool fast, int net, int map, int count, const int* axes, int* err) {
    if (count < 2 || count > static_cast<int>(kMaxIxMapAxes)) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    if (axes == nullptr) {
        SetErr(err, ecErr_NullData);
        return 0;
    }
    IxMapAxesPayload payload{map, count, {}};
    // Remembers the axes already taken: the list 3, 5, 3 fails at its third entry, and nothing has
    // been sent by then.
    std::bitset<kMaxAxes> named;
    for (int i = 0; i < count; ++i) {
        // Whole values: 65536 names no axis, it is not axis 0.
        if (axes[i] < 0 || axes[i] >= static_cast<int>(kMaxAxes) ||
            !_ecmSx_IsValidAxis(net, static_cast<std::uint16_t>(axes[i]), nullptr) || named.test(axes[i])) {
            SetErr(err, ecErr_BadAxis);
            return 0;
        }
        named.set(axes[i]);
        payload.Axes[i] = static_cast<std::uint8_t>(axes[i]);
    }
    // Map and count take 8 bytes and each axis one, so two axes send 10 bytes of the larger
    // struct.
    const auto length = static_cast<std::uint16_t>(8 + count);
    return static_cast<std::uint32_t>(
        fast ? _ecGn_SendDspCmd_FF(net, IxCmd::kTarget, IxCmd::kMapAxes, length, &payload, err)
             : _ecGn_SendDspCmd(net, IxCmd::kTarget, IxCmd::kMapAxes, length, &payload, err));
}

}  // namespace vexo
