#include "AxisSdo.h"

#include "AxisMaps.h"
#include "EcmAxisInfo.h"
#include "ErrOut.h"
#include "WdmMgr.h"
#include "network/CoeSdo.h"

namespace vexo {
namespace {

struct AxisObject {
    std::uint16_t slave;
    std::uint16_t index;
};

// The axis's slave and the object index for its sub-axis; nothing (error
// set) without a context, for an axis outside the table or without a slave.
bool Locate(int net, int axis, std::uint16_t objIdx, AxisObject& object, int* err) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) {
        SetErr(err, ecErr_NoNetCtxt);
        return false;
    }
    const int slave = _ecmGn_AxisToSlaveIndex(net, axis, err);
    if (axis < 0 || axis >= static_cast<int>(kMaxAxes)) return false;
    // Without a slave the command would go to the whole network.
    if (slave < 0) {
        SetErr(err, ecErr_BadSlave);
        return false;
    }
    const std::uint32_t subAxis = LoadField(ctxt->AxisTbl[axis].Flags, AxisFlags::SubAxis);
    object = {static_cast<std::uint16_t>(slave),
              static_cast<std::uint16_t>(objIdx + subAxis * LoadShared(ctxt->AxisObjStride[axis]))};
    return true;
}

}  // namespace

int _ecmSx_WriteAxisSdo(int net, int axis, std::uint16_t objIdx, std::uint8_t subIdx, std::uint8_t flags, int n,
                        const void* data, int* err) {
    AxisObject object{};
    if (!Locate(net, axis, objIdx, object, err)) return 0;
    return _ecSlv_WriteCoeSdo(net, object.slave, object.index, subIdx, flags, n, data, err);
}

int _ecmSx_ReadAxisSdo(int net, int axis, std::uint16_t objIdx, std::uint8_t subIdx, std::uint8_t flags, int n,
                       void* buffer, int* err) {
    AxisObject object{};
    if (!Locate(net, axis, objIdx, object, err)) return 0;
    return _ecSlv_ReadCoeSdo(net, object.slave, object.index, subIdx, flags, n, buffer, err);
}

}  // namespace vexo
