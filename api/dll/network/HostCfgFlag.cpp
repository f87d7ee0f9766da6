/*
 * Passes one flag byte to and from the board in a 32-bit command payload, reporting errors through
 * an optional pointer.
 */
#include "HostCfgFlag.h"

#include "CfgCmdCodes.h"
#include "DspCmdSender.h"

namespace vexo {

bool _ecNet_SetHostCfgFlag(int net, std::uint8_t value, int* err) {
    std::uint32_t payload = value;
    int error = 0;
    _ecGn_SendDspCmd(net, kDspTargetNet, CfgCmd::kSetHostCfgFlag, sizeof payload, &payload, &error);
    if (err != nullptr) *err = error;
    return error == 0;
}

std::uint8_t _ecNet_GetHostCfgFlag(int net, int* err) {
    std::uint32_t payload = 0;
    int error = 0;
    _ecGn_SendDspCmd(net, kDspTargetNet, CfgCmd::kGetHostCfgFlag, sizeof payload, &payload, &error);
    if (err != nullptr) *err = error;
    // A failed command and a cleared flag both give 0; only err separates them.
    return error == 0 ? static_cast<std::uint8_t>(payload & 0xFF) : 0;
}

}  // namespace vexo
