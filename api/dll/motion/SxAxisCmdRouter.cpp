#include "SxAxisCmdRouter.h"

#include "DspCmdSender.h"
#include "EcErrCode.h"
#include "ErrOut.h"
#include "LmCmdListHook.h"
#include "SxAxisStatus.h"
#include "SxCmdCodes.h"

namespace vexo {
namespace {

// Moves that must not start on a busy axis and that read as busy once
// started; the moves in a given time as well, which the driver marks
// move-pending as it does the others.
bool IsMoveStart(std::uint16_t code) {
    return code == SxCmd::kMoveRel || code == SxCmd::kMoveAbs || code == SxCmd::kMoveRelInTime ||
           code == SxCmd::kMoveAbsInTime;
}

}  // namespace

std::int32_t _ecmSx_SendAxisCmd(int net, int axis, bool fast, std::uint16_t code, std::uint16_t length,
                                void* payload, int* err) {
    int error = 0;
    std::int32_t result = 0;
    if (const int lmIdx = _ecmSxSt_GetLmMapIdx(net, axis, nullptr); lmIdx >= 0) {
        result = _ecmLm_AddToCmdList(net, lmIdx, SxCmd::kAxisTarget, code, length, payload, &error);
    } else {
        if (IsMoveStart(code) && _ecmSxSt_IsBusy(net, axis, nullptr)) {
            SetErr(err, ecErr_AxisBusy);
            return 0;
        }
        result = fast ? _ecGn_SendDspCmd_FF(net, SxCmd::kAxisTarget, code, length, payload, &error)
                      : _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, code, length, payload, &error);
        if (IsMoveStart(code) && error == 0) _ecmSxSt_SetMoveCmdBusy(net, axis, &error);
    }
    SetErr(err, error);
    return result;
}

}  // namespace vexo
