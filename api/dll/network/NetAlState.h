#pragma once
// A network's AL state: read from the board (driver request 24) and
// requested for the whole network (board command 20).

#include <cstdint>

class CWdmMgr;

namespace vexo {

// The state byte; 0 when the request fails. The request's status goes
// through err.
std::uint8_t GetAlState(const CWdmMgr& mgr, int net, int* err);
std::uint8_t _ecNet_GetAlState(int net, int* err);

// Asks the board to bring every slave of the network to `state` (an AL
// state, else -60 and nothing is sent). The normal form waits for the
// board's answer; the fast form (_FF) only posts the command. Result: the
// command index, 0 with the error on failure.
std::int32_t _ecNet_SetAlState(int net, std::uint8_t state, int* err);
std::int32_t _ecNet_SetAlState_FF(int net, std::uint8_t state, int* err);

}  // namespace vexo
