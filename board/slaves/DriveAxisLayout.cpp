/*
 * Derives a drive's PDO range from its axis count and uses the same layout to turn a PDO number
 * back into a sub-axis.
 */
#include "slaves/DriveAxisLayout.h"

namespace sim {

std::optional<TEcSlvAxisLayout> AxisLayoutOf(const SlaveDescription& slave) {
  if (slave.kind != SlaveKind::ServoDrive) return std::nullopt;
  TEcSlvAxisLayout layout{};
  layout.MultiAxis = slave.axes > 1 ? 1 : 0;
  layout.AxisObjStride = kAxisObjectStride;
  layout.PdoOfsFirst = 0;
  // The end is inclusive: two axes give 0x10 * 2 - 1 = 0x1F, so receive PDOs run from 0x1600 to
  // 0x161F.
  layout.PdoOfsLast = static_cast<std::uint16_t>(kAxisPdoStep * slave.axes - 1);
  layout.SubAxisMask = 0x00F0;
  layout.SubAxisShift = 4;
  return layout;
}

int SubAxisOfPdo(std::uint16_t pdo, const TEcSlvAxisLayout& layout) {
  if (layout.MultiAxis == 0) return 0;
  const std::uint16_t base = pdo >= kTxPdoBase ? kTxPdoBase : kRxPdoBase;
  const auto low = static_cast<std::uint16_t>(base + layout.PdoOfsFirst);
  const auto high = static_cast<std::uint16_t>(base + layout.PdoOfsLast);
  if (pdo < low || pdo > high) return -1;
  // For 0x1A10, the mask leaves 0x10 and the shift by 4 gives sub-axis 1.
  return (pdo & layout.SubAxisMask) >> (layout.SubAxisShift & 31);
}

}  // namespace sim
