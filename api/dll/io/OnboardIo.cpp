/*
 * Passes the board's digital bytes through whole, with no single-channel form: a caller changing
 * one output merges its bit into the byte read before writing it back.
 */
#include "io/OnboardIo.h"

#include "DspCmdSender.h"
#include "ErrOut.h"
#include "WdmMgr.h"
#include "io/IoCmdCodes.h"

namespace vexo {

bool ReadOnboardInputs(int net, std::uint8_t& byte, int* err) {
    return WdmMgr().ReadNetMemExt(net, kOnboardInputsOffset, 1, &byte, err);
}

bool ReadOnboardOutputs(int net, std::uint8_t& byte, int* err) {
    return WdmMgr().ReadNetMemExt(net, kOnboardOutputsOffset, 1, &byte, err);
}

bool WriteOnboardOutputs(int net, std::uint8_t byte, int* err) {
    std::uint8_t payload = byte;
    int error = ecErr_None;
    // The error is collected locally, so the result does not depend on what the caller passed as
    // err.
    _ecGn_SendDspCmd(net, IoCmd::kOnboardTarget, IoCmd::kSetOnboardOutputs, sizeof payload, &payload, &error,
                     IoCmd::kOnboardTimeoutMs);
    SetErr(err, error);
    return error == ecErr_None;
}

}  // namespace vexo
