#pragma once
// Slave-table entry of the shared context (SlvTbl): eleven 32-bit words.
// Bit words are plain words changed through SharedWord.h, never C bit-fields,
// because the driver and other processes change their bits concurrently.

#include <cstddef>
#include <cstdint>

#include "NetCtxtConst.h"
#include "SharedWord.h"

struct TEcSlvEntry {
    std::uint32_t Info;                         // see vexo::SlvInfo
    std::uint32_t VendId;
    std::uint32_t ProdCode;
    std::uint32_t PdoUnit[vexo::kNumPdoUnits];  // see vexo::PdoUnitDesc
};
static_assert(sizeof(TEcSlvEntry) == 44);
static_assert(offsetof(TEcSlvEntry, Info) == 0);
static_assert(offsetof(TEcSlvEntry, VendId) == 4);
static_assert(offsetof(TEcSlvEntry, ProdCode) == 8);
static_assert(offsetof(TEcSlvEntry, PdoUnit) == 12);

namespace vexo::SlvInfo {

inline constexpr BitField AxisType{0, 3};
inline constexpr BitField Reversed{3, 1};    // reverse-connected
inline constexpr BitField State{4, 8};       // the slave's state byte as the board reports it
inline constexpr BitField AlState{4, 4};     // low nibble of the state byte; 0 absent
inline constexpr BitField Lost{12, 1};
inline constexpr BitField EnteredOp{13, 1};
inline constexpr BitField NumAxes{14, 2};    // axes mapped on the slave
inline constexpr BitField StaAddr{16, 16};   // station address

inline constexpr std::uint32_t kReversed = Reversed.mask();
inline constexpr std::uint32_t kLost = Lost.mask();
inline constexpr std::uint32_t kEnteredOp = EnteredOp.mask();

// EtherCAT AL states as they appear in AlState.
inline constexpr std::uint32_t kAlInit = 1;
inline constexpr std::uint32_t kAlPreOp = 2;
inline constexpr std::uint32_t kAlSafeOp = 4;
inline constexpr std::uint32_t kAlOp = 8;

}  // namespace vexo::SlvInfo

namespace vexo::PdoUnitDesc {

inline constexpr BitField LogStart{0, 14};   // logical start address (inputs biased)
inline constexpr BitField Length{14, 14};    // bytes
inline constexpr BitField Kind{28, 2};
inline constexpr BitField Active{30, 1};

inline constexpr std::uint32_t kKindInput = 1;
inline constexpr std::uint32_t kKindOutput = 2;

}  // namespace vexo::PdoUnitDesc
