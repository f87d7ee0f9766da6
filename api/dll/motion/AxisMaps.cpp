/*
 * Translates between axes and slaves by reading the shared tables of a network's mapped context.
 * Each lookup fetches the context anew and holds nothing between calls. The station address is
 * found in two steps, axis to slave index and then index to address.
 */
#include "AxisMaps.h"

#include "EcSlvEntry.h"
#include "EcmAxisInfo.h"
#include "ErrOut.h"
#include "SlaveChecks.h"
#include "WdmMgr.h"

namespace vexo {

int _ecmGn_AxisToSlaveIndex(int net, int axis, int* err) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) {
        SetErr(err, ecErr_NoNetCtxt);
        return -1;
    }
    if (axis < 0 || axis >= static_cast<int>(kMaxAxes)) {
        SetErr(err, ecErr_BadAxis);
        return -1;
    }
    return LoadShared(ctxt->AxisTbl[axis].SlvIdx);
}

int _ecmGn_AxisToSlaveID(int net, int axis, int* err) {
    // Must start at no error: the index lookup writes it only on failure.
    int error = ecErr_None;
    const int slave = _ecmGn_AxisToSlaveIndex(net, axis, &error);
    if (error != ecErr_None) {
        SetErr(err, error);
        return -1;
    }
    // An axis without a slave (-1) is index 0xFFFF: no slave has it (-25).
    const std::uint32_t address = _ecSlv_IndexToAddr(net, static_cast<std::uint16_t>(slave), err);
    return address == 0xFFFFFFFFu ? -1 : static_cast<int>(address);
}

int _ecmGn_SlaveIndexToAxis(int net, int slvIdx, int* err) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) {
        SetErr(err, ecErr_NoNetCtxt);
        return -1;
    }
    // Set before the range test, so an index outside the table gives -1 without an error.
    SetErr(err, ecErr_None);
    if (slvIdx < 0 || slvIdx >= static_cast<int>(kMaxSlaves)) return -1;
    // Station address 0x0105 has low byte 5 and gives axis 4.
    return static_cast<int>(LoadField(ctxt->SlvTbl[slvIdx].Info, SlvInfo::StaAddr) & 0xFF) - 1;
}

int _ecmGn_AxisSubAxis(int net, int axis) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr || axis < 0 || axis >= static_cast<int>(kMaxAxes)) return 0;
    return static_cast<int>(LoadField(ctxt->AxisTbl[axis].Flags, AxisFlags::SubAxis));
}

}  // namespace vexo
