/*
 * Packs each option into a small array, sends it to the board as one command and reports success
 * as an error of 0. Changing the redundancy support takes a second step, a broadcast write to the
 * slaves, made only after the board took the setting.
 */
#include "NetOptions.h"

#include <array>

#include "DspCmdSender.h"
#include "EcRawDgram.h"
#include "NetRawDgram.h"
#include "SlvCmdCodes.h"

namespace vexo {
namespace {

constexpr std::uint8_t kLoopAutoCloseAll = 0x55;
constexpr std::uint8_t kLoopAutoAll = 0x00;
constexpr std::uint32_t kLoopWriteTimeout = 1000;

}  // namespace

bool _ecNet_CloseTwoPorts(int net, std::int32_t posA, std::int32_t portA, std::int32_t posB, std::int32_t portB,
                          int* err) {
    std::array<std::int32_t, 4> payload{posA, portA, posB, portB};
    // A local error decides the result even when the caller passes no err.
    int error = 0;
    _ecGn_SendDspCmd(net, kDspTargetNet, NetOptCmd::ClosePorts, sizeof payload, payload.data(), &error);
    if (err != nullptr) *err = error;
    return error == 0;
}

std::uint8_t _ecNet_GetEnableRedundSupport(int net, int* err) {
    std::array<std::uint8_t, 2> payload{kRedundGet, 0};
    int error = 0;
    _ecGn_SendDspCmd(net, kDspTargetNet, NetOptCmd::RedundSupport, payload.size(), payload.data(), &error);
    if (err != nullptr) *err = error;
    return error == 0 ? payload[1] : 0;
}

bool _ecNet_SetEnableRedundSupport(int net, std::uint8_t enable, int* err) {
    std::array<std::uint8_t, 2> payload{kRedundSet, enable};
    int error = 0;
    _ecGn_SendDspCmd(net, kDspTargetNet, NetOptCmd::RedundSupport, payload.size(), payload.data(), &error);
    if (error == 0) {
        std::uint8_t loop = enable != 0 ? kLoopAutoCloseAll : kLoopAutoAll;
        // This write reuses the error, so false can also mean that the board took the setting but
        // the broadcast failed.
        _ecNet_SendRcvEcatCmd(net, EcatCmd::BWR, 0, EscReg::LoopControl, sizeof loop, &loop, kLoopWriteTimeout, &error);
    }
    if (err != nullptr) *err = error;
    return error == 0;
}

}  // namespace vexo
