#include "OwnFastStarts.h"

#include <cstdint>
#include <mutex>

#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "WdmMgr.h"

namespace vexo {

OwnStartState _ecmSxSt_OwnStart(int net, int axis) {
    if (axis < 0 || axis >= static_cast<int>(kMaxAxes)) return {};
    const CWdmMgr& mgr = WdmMgr();
    const TWdmNetEntry* entry = mgr.GetNetEntry(net);
    if (entry == nullptr) return {};
    TOwnFastStarts& own = entry->OwnFastStarts;
    const std::uint64_t bit = std::uint64_t{1} << axis;
    // The usual read: nothing posted since the driver last said this axis
    // has nothing standing.
    const std::uint32_t posted = own.Posted.load(std::memory_order_acquire);
    if (own.Asked.load(std::memory_order_acquire) == posted &&
        (own.Standing.load(std::memory_order_acquire) & bit) == 0)
        return {};

    const WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) return {};
    std::lock_guard lock(own.Lock);
    if (own.Asked.load(std::memory_order_relaxed) != posted || (own.Told.Pending & bit) != 0) {
        TFastStartOutcomes told{};
        // A driver that cannot tell leaves the image to say how the start ended.
        if (!mgr.GetFastStartOutcomes(net, told)) return {};
        own.Told = told;
        own.Standing.store(told.Pending | told.Refused, std::memory_order_release);
        own.Asked.store(posted, std::memory_order_release);
    }
    if ((own.Told.Pending & bit) != 0) return {true, 0};
    if ((own.Told.Refused & bit) == 0) return {};
    // The axis moved on since: the refusal is history.
    if (LoadShared(ctxt->AxisMoveOn[axis]) != own.Told.MoveOn[axis]) {
        own.Told.Refused &= ~bit;
        own.Standing.fetch_and(~bit, std::memory_order_acq_rel);
        return {};
    }
    return {false, own.Told.Result[axis]};
}

}  // namespace vexo
