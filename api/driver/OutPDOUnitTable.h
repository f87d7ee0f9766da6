#pragma once
// The output units of one network's slaves (`OutPDOUnitTbl`): per slave
// index one `OutPDOUnit` with the slave's active output descriptors in
// descriptor order, each with its initial-value mode, length and the
// user value buffer of mode 2.
//
// A table is built whole from the slave table at passive level and then
// swapped in under the network's output lock; the DPC reads it under that
// lock. Modes and buffers change only under the command lock and, for the
// DPC's sake, under the output lock too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "DriverPool.h"
#include "PoolBytes.h"
#include "WdmNetCtxt.h"

namespace vexo {

enum class OutInitMode : std::uint8_t { None = 0, Zeros = 1, UserValue = 2, Synchronise = 3 };
inline constexpr std::uint32_t kOutInitModeCount = 4;

struct OutPDOUnitEntry {
  std::uint8_t DescIdx = 0;  // the slave's PDO unit descriptor, 0-7
  OutInitMode Mode = OutInitMode::None;
  std::uint16_t Length = 0;  // bytes
  PoolBytes Value;           // mode 2 only
};

struct OutPDOUnit {
  std::uint8_t UnitCount = 0;
  std::array<OutPDOUnitEntry, kNumPdoUnits> Units;

  std::span<OutPDOUnitEntry> Active() { return {Units.data(), UnitCount}; }
};

class OutPDOUnitTable;
using OutPDOUnitTablePtr = wdm::PoolPtr<OutPDOUnitTable>;

class OutPDOUnitTable {
 public:
  // The units of slave indexes below `slaveCount` (at most 1000) as the slave
  // table describes them now; null when the memory cannot be had.
  static OutPDOUnitTablePtr Build(const WdmNetCtxt& ctx, unsigned slaveCount);

  std::size_t Count() const { return records_.size(); }
  // Null when the slave index or the unit index is outside the table.
  OutPDOUnit* Slave(unsigned slave);
  OutPDOUnitEntry* Unit(unsigned slave, unsigned unit);

 private:
  std::vector<OutPDOUnit, DriverPoolAllocator<OutPDOUnit>> records_;
};

}  // namespace vexo
