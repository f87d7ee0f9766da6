#pragma once
// The slave-present test of the slave-access family: a slave's state byte
// as the driver keeps it in the slave table.

#include <cstdint>

namespace vexo {

// Bits 4-11 of the slave's table word (its low nibble the AL state: 1 INIT,
// 2 PRE-OP, 3 BOOT, 4 SAFE-OP, 8 OP; 0 the slave is absent). Error 0, or
// -69/-70 and 0 when the network has no context. An index past the table
// reads 0 instead of memory beyond it.
std::uint8_t _ecSlv_GetAlState(int net, int slvIdx, int* err);

}  // namespace vexo
