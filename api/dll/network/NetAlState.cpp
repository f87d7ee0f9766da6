/*
 * Reads a network's AL state with a driver request and asks for a new one with a board command.
 * Both setters go through one helper, which checks the state and then calls the sender it was
 * given, so they differ only in that sender.
 */
#include "NetAlState.h"

#include "DspCmdSender.h"
#include "ErrOut.h"
#include "NetCmdCodes.h"
#include "WdmMgr.h"

namespace vexo {

std::uint8_t GetAlState(const CWdmMgr& mgr, int net, int* err) {
    std::uint8_t state = 0;
    const std::int32_t result =
        mgr.DrvRequest(mgr.GetBoardIdx(net), &state, sizeof state, WdmReqCode::GetAlState, mgr.GetPortIdx(net));
    SetErr(err, result);
    // A failed request gives 0, which is none of the AL states.
    return result == 0 ? state : 0;
}

std::uint8_t _ecNet_GetAlState(int net, int* err) { return GetAlState(WdmMgr(), net, err); }

namespace {

using Sender = std::int32_t (*)(int, int, std::uint16_t, std::uint16_t, void*, int*, std::uint16_t);

std::int32_t SendAlState(Sender send, int net, std::uint8_t state, int* err) {
    // The fast form gets no answer, so a state the board cannot take is
    // refused here, for both forms alike.
    if (!AlState::IsState(state)) {
        // State 5, for example, ends here with the error and index 0.
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    return send(net, kDspTargetNet, NetCmd::SetAlState, sizeof state, &state, err, kSetAlStateTimeoutMs);
}

}  // namespace

std::int32_t _ecNet_SetAlState(int net, std::uint8_t state, int* err) {
    return SendAlState(&_ecGn_SendDspCmd, net, state, err);
}

std::int32_t _ecNet_SetAlState_FF(int net, std::uint8_t state, int* err) {
    return SendAlState(&_ecGn_SendDspCmd_FF, net, state, err);
}

}  // namespace vexo
