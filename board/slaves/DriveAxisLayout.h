#pragma once
// How a simulated servo drive names its axes in its PDOs: sub-axis n has
// receive PDO 0x1600 + 0x10 n and transmit PDO 0x1A00 + 0x10 n, and its CoE
// objects lie 0x800 apart. The drive answers this as its axis layout, the
// configuration writer assigns these PDOs, and the board maps the axes of a
// configuration with it exactly as the library's host tables do.

#include <cstdint>
#include <optional>

#include "SlaveDescription.h"
#include "VexoEcatRecords.h"

namespace sim {

inline constexpr std::uint16_t kRxPdoBase = 0x1600;
inline constexpr std::uint16_t kTxPdoBase = 0x1A00;
inline constexpr std::uint16_t kAxisPdoStep = 0x10;
inline constexpr std::uint16_t kAxisObjectStride = 0x800;

constexpr std::uint16_t RxPdoOfAxis(int subAxis) {
  return static_cast<std::uint16_t>(kRxPdoBase + kAxisPdoStep * subAxis);
}
constexpr std::uint16_t TxPdoOfAxis(int subAxis) {
  return static_cast<std::uint16_t>(kTxPdoBase + kAxisPdoStep * subAxis);
}

// The layout a slave answers for its axes; nothing for a slave that is no drive.
std::optional<TEcSlvAxisLayout> AxisLayoutOf(const SlaveDescription& slave);

// The sub-axis `pdo` names under `layout`, or -1 when it lies outside the
// layout's PDO range. A single-axis layout names sub-axis 0 with every PDO.
int SubAxisOfPdo(std::uint16_t pdo, const TEcSlvAxisLayout& layout);

}  // namespace sim
