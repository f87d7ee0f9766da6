#pragma once
// The AL state of a network as the board reports it (driver request 24).

#include <cstdint>

class CWdmMgr;

namespace vexo {

// The state byte; 0 when the request fails. The request's status goes
// through err.
std::uint8_t GetAlState(const CWdmMgr& mgr, int net, int* err);
std::uint8_t _ecNet_GetAlState(int net, int* err);

}  // namespace vexo
