/*
 * Builds a compact list of each slave's active output descriptors from the shared slave table, and
 * looks units up by slave and unit index with bounds checks.
 */
#include "OutPDOUnitTable.h"

#include <cstring>
#include <new>

#include "EcSlvEntry.h"

namespace vexo {

OutPDOUnitTablePtr OutPDOUnitTable::Build(const WdmNetCtxt& ctx, unsigned slaveCount) {
  OutPDOUnitTablePtr table = wdm::PoolNew<OutPDOUnitTable>(kDriverPoolTag);
  if (!table) return table;
  try {
    table->records_.resize(BoundedCount(slaveCount, kMaxSlaves));
  } catch (const std::bad_alloc&) {
    table.reset();
    return table;
  }
  for (std::size_t slave = 0; slave < table->records_.size(); ++slave) {
    OutPDOUnit& record = table->records_[slave];
    for (unsigned desc = 0; desc < kNumPdoUnits; ++desc) {
      // Loaded once, so kind, active mark and length all come from the same word.
      const std::uint32_t word = LoadShared(ctx.SlvTbl[slave].PdoUnit[desc]);
      if (PdoUnitDesc::Kind.get(word) != PdoUnitDesc::kKindOutput || PdoUnitDesc::Active.get(word) == 0) continue;
      // Units are packed: if descriptors 1 and 4 qualify, they become units 0 and 1, and DescIdx
      // leads back to the descriptor.
      OutPDOUnitEntry& entry = record.Units[record.UnitCount++];
      entry.DescIdx = static_cast<std::uint8_t>(desc);
      entry.Length = static_cast<std::uint16_t>(PdoUnitDesc::Length.get(word));
    }
  }
  return table;
}

OutPDOUnit* OutPDOUnitTable::Slave(unsigned slave) { return slave < records_.size() ? &records_[slave] : nullptr; }

OutPDOUnitEntry* OutPDOUnitTable::Unit(unsigned slave, unsigned unit) {
  OutPDOUnit* record = Slave(slave);
  return record != nullptr && unit < record->UnitCount ? &record->Units[unit] : nullptr;
}

}  // namespace vexo
