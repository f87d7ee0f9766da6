#include "network/IndexCompletion.h"

#include <optional>

#include "ErrOut.h"
#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "WdmMgr.h"
#include "network/PollingWait.h"

namespace vexo {
namespace {

constexpr std::uint32_t kMaxCmdIdx = 0xFFFF;

// The driver writes the entries before the count, so the list read here is at
// worst one change behind.
bool IsCmdIdxPending(const WdmNetCtxt& ctxt, std::uint32_t index) {
    // The driver never gives out 0, and no 16-bit entry can hold a larger index.
    if (index == 0 || index > kMaxCmdIdx) return false;
    const unsigned count = BoundedCount(LoadShared(ctxt.NumPendCmds), kMaxPendCmds);
    for (unsigned i = 0; i < count; ++i)
        if (LoadShared(ctxt.PendCmdIdx[i]) == index) return true;
    return false;
}

bool WaitCmdIdx(int net, std::uint32_t index, int* err, WaitMessages messages) {
    int error = ecErr_None;
    const bool completed = WaitPolling(messages, [&]() -> std::optional<bool> {
        if (_ecNet_IsCmdIdxCompt(net, index, &error)) return error == ecErr_None;
        if (!IsNetCycling(net)) {
            error = ecErr_NetNotCycling;
            return false;
        }
        return std::nullopt;
    });
    SetErr(err, error);
    return completed;
}

}  // namespace

bool _ecNet_IsCmdIdxCompt(int net, std::uint32_t index, int* err) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, err);
    return ctxt == nullptr || !IsCmdIdxPending(*ctxt, index);
}

bool _ecNet_WaitCmdIdxCompt(int net, std::uint32_t index, int* err) {
    return WaitCmdIdx(net, index, err, WaitMessages::Blocked);
}

bool _ecNet_WaitCmdIdxCompt_NB(int net, std::uint32_t index, int* err) {
    return WaitCmdIdx(net, index, err, WaitMessages::Pumped);
}

}  // namespace vexo
