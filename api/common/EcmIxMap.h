#pragma once
// Interpolation map record of the shared context (IxMapTbl), written by the
// driver when it posts a map command (and put back when the board refuses
// it), read by the library.

#include <cstddef>
#include <cstdint>

#include "NetCtxtConst.h"

struct TEcmIxMap {
    std::uint8_t Mapped;                      // 1 once the map was ever mapped
    std::uint8_t AxisCount;                   // axes of the last map command
    std::uint16_t Reserved;
    std::uint8_t Axes[vexo::kMaxIxMapAxes];   // axis numbers in mapping order
};
static_assert(sizeof(TEcmIxMap) == 36);
static_assert(offsetof(TEcmIxMap, Mapped) == 0);
static_assert(offsetof(TEcmIxMap, AxisCount) == 1);
static_assert(offsetof(TEcmIxMap, Reserved) == 2);
static_assert(offsetof(TEcmIxMap, Axes) == 4);
