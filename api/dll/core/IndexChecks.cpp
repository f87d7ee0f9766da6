/*
 * Guards indexes before they reach into tables and derives a board's axis capacity from its
 * network context. The overloads without a manager pass in WdmMgr() and leave the logic to the
 * ones that take it.
 */
#include "IndexChecks.h"

#include "ErrOut.h"
#include "WdmMgr.h"

namespace vexo {

bool IsValidAxis(const CWdmMgr& mgr, int net, std::uint16_t axis, int* err) {
    SetErr(err, ecErr_None);
    // The range test has to precede the table access below, since axis indexes AxisTbl directly:
    // 63 goes on, 64 stops here.
    if (axis >= kMaxAxes) {
        SetErr(err, ecErr_BadAxis);
        return false;
    }
    const WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) {
        SetErr(err, ecErr_NoNetCtxt);
        return false;
    }
    return TestBits(ctxt->AxisTbl[axis].Flags, AxisFlags::kConfigured);
}

bool _ecmSx_IsValidAxis(int net, std::uint16_t axis, int* err) { return IsValidAxis(WdmMgr(), net, axis, err); }

bool _ecmIx_IsValidMapIdx(int, std::uint16_t mapIdx, int* err) {
    if (mapIdx < kMaxIxMaps) return true;
    SetErr(err, ecErr_BadIxMap);
    return false;
}

bool _ecmLm_IsValidIdx(int, std::uint16_t chanIdx, int*) { return chanIdx < kNumLmChans; }

int GetMaxAxisCount(const CWdmMgr& mgr, int net) {
    const WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) return 0;
    // An id outside the three listed falls to 64, the same bound that IsValidAxis applies.
    switch (LoadShared(ctxt->DevSubsysId)) {
        case 0xA55F: return 8;
        case 0xA550: return 16;
        case 0xA551: return 32;
        default: return 64;
    }
}

int _ecGn_GetMaxAxisCount(int net) { return GetMaxAxisCount(WdmMgr(), net); }

}  // namespace vexo
