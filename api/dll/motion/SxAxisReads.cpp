/*
 * Asks the board for axis settings: a record goes out, the sender puts the reply into the same
 * record, and a value from it counts only when the error is 0. Otherwise the value reads return 0.
 */
#include "SxAxisReads.h"

#include "DspCmdSender.h"
#include "ErrOut.h"
#include "SxCmdCodes.h"
#include "SxPayload.h"

namespace vexo {
namespace {

double ReadUnit(int net, int axis, std::uint16_t code, int* err) {
    SxUnitPayload payload{axis, 0.0};
    int error = 0;
    _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, code, sizeof payload, &payload, &error);
    SetErr(err, error);
    return error == 0 ? payload.Value : 0.0;
}

}  // namespace

double _ecmSxCfg_ReadUnitDist(int net, int axis, int* err) { return ReadUnit(net, axis, SxCmd::kGetUnitDist, err); }

double _ecmSxCfg_ReadUnitSpeed(int net, int axis, int* err) {
    return ReadUnit(net, axis, SxCmd::kGetUnitSpeed, err);
}

std::int32_t _ecmSxCfg_ReadMioProp(int net, int axis, std::int32_t propId, int* err) {
    SxMioPropPayload payload{static_cast<std::uint16_t>(axis), static_cast<std::uint16_t>(propId), 0};
    int error = 0;
    _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kGetMioProp, sizeof payload, &payload, &error);
    SetErr(err, error);
    return error == 0 ? payload.Value : 0;
}

// A null layout returns before err is written, so err keeps the caller's value. After a false
// return the content of layout is not a valid answer.
bool _ecmGn_GetSlaveAxisLayout(int net, int slvIdx, TEcSlvAxisLayout* layout, int* err) {
    if (layout == nullptr) return false;
    int error = 0;
    _ecGn_SendDspCmd(net, slvIdx, SxCmd::kGetSlaveAxisLayout, sizeof *layout, layout, &error);
    SetErr(err, error);
    return error == 0;
}

}  // namespace vexo
