#pragma once
// A single-axis command straight to the board's normal sender (target 0,
// never through the list-motion router): the answer comes back over the
// payload, the result is the command's error.

#include <cstdint>

#include "DspCmdSender.h"
#include "SxCmdCodes.h"

namespace vexo {

template <class Payload>
int SendAxisDirect(int net, std::uint16_t code, Payload& payload, std::uint16_t length = sizeof(Payload)) {
    int error = 0;
    _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, code, length, &payload, &error);
    return error;
}

}  // namespace vexo
