/*
 * Decides whether a board-command index has left the driver's published list, and polls until it
 * has. Both waits share one loop and differ only in whether messages are pumped between polls.
 */
#include "network/IndexCompletion.h"

#include <optional>

#include "ErrOut.h"
#include "PublishedCmdIdx.h"
#include "WdmMgr.h"
#include "network/PollingWait.h"

namespace vexo {
namespace {

constexpr std::uint32_t kMaxCmdIdx = 0xFFFF;

bool IsCmdIdxPending(const WdmNetCtxt& ctxt, std::uint32_t index) {
    // The driver never gives out 0, and no 16-bit entry can hold a larger index.
    if (index == 0 || index > kMaxCmdIdx) return false;
    // The range test above makes this narrowing lossless; without it 0x10005 would be looked up as
    // 5.
    return IsCmdIdxPublished(ctxt, static_cast<std::uint16_t>(index));
}

bool WaitCmdIdx(int net, std::uint32_t index, int* err, WaitMessages messages) {
    int error = ecErr_None;
    const bool completed = WaitPolling(messages, [&]() -> std::optional<bool> {
        // A missing context also counts as complete, but with an error set, so the wait ends with
        // false.
        if (_ecNet_IsCmdIdxCompt(net, index, &error)) return error == ecErr_None;
        // Asked only after the completion test; otherwise an index that is already complete could
        // be reported as -9.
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
