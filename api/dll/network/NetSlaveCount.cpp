/*
 * Fetches either count through one helper, whose local count is overwritten by the answer; err
 * tells a failed command from a true count of 0.
 */
#include "NetSlaveCount.h"

#include "DspCmdSender.h"
#include "NetCmdCodes.h"

namespace vexo {
namespace {

std::uint32_t AskCount(int net, std::uint16_t code, int* err) {
    std::uint32_t count = 0;  // answered in place
    return _ecGn_SendDspCmd(net, kDspTargetNet, code, sizeof count, &count, err) != 0 ? count : 0;
}

}  // namespace

std::uint32_t _ecNet_ScanSlaves(int net, int* err) { return AskCount(net, NetCmd::ScanSlaves, err); }

std::uint32_t _ecNet_GetCfgSlaveCount(int net, int* err) { return AskCount(net, NetCmd::GetCfgSlaveCount, err); }

}  // namespace vexo
