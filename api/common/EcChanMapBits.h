#pragma once
// Bit fields of the analog channel map's bit word and the channel-map types
// of the configuration (TEcAioChanMap and TEcDioChanMap are in the public
// header).

#include <cstdint>

#include "SharedWord.h"
#include "VexoEcatRecords.h"

namespace vexo::AioBits {
inline constexpr BitField StaLogBit{0, 4};
inline constexpr BitField BitLength{4, 6};
inline constexpr BitField DataType{10, 3};
inline constexpr BitField ScaleType{13, 3};
}  // namespace vexo::AioBits

namespace vexo {
enum class ChanMapType : std::uint8_t { Di = 0, Do = 1, Ai = 2, Ao = 3 };
}  // namespace vexo
