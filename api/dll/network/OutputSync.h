#pragma once
// Output synchronisation: when the driver starts a slave's outputs with
// output units in initial-value mode 3, the board keeps the outputs the
// slave holds and marks the slave's handshake byte (bits 0 and 1) once its
// output copy holds them; the house-keeping thread then has the driver copy
// them into OutPDOImage (request 888) and marks the byte done (bit 2).

#include <cstdint>

namespace vexo {

// The frame's precheck (-20, -9), then request 888 for the slave index;
// the request's outcome is not examined: 1 with error 0.
std::uint8_t _ecSlv_SyncOPDO_A(int net, std::uint16_t slvIdx, int* err);
// The same for the slave of a station address (-25 when no slave has it).
std::uint8_t _ecSlv_SyncOPDO(int net, std::uint16_t staAddr, int* err);

}  // namespace vexo
