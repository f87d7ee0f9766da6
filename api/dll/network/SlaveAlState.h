#pragma once
// The state byte the board reports for a slave (bits 4-11 of its slave-table
// word 0): its low nibble the AL state, 0 for an absent slave. Other
// families use it as the slave-present test.

#include <cstdint>

namespace vexo {

// Error 0, or -69/-70 (no context) with result 0. An index outside the
// 1000-entry slave table reads as an absent slave.
std::uint8_t _ecSlv_GetAlState(int net, std::uint16_t slvIdx, int* err);

}  // namespace vexo
