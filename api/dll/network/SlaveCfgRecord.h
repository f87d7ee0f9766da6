#pragma once
// Reading aids for TEcSlaveCfg: its bit fields, the walk over its PDO
// assignment area, and the normalisation applied before a record is sent.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "SharedWord.h"
#include "VexoEcatRecords.h"

namespace vexo::SlvCfgBits {
inline constexpr BitField SmIdxOutMbx{0, 4};
inline constexpr BitField SmIdxInMbx{4, 4};
inline constexpr BitField AxisType{8, 4};
inline constexpr BitField NumSM{12, 4};
inline constexpr BitField SmSyncMode{16, 4};
inline constexpr BitField AliasMode{20, 2};
inline constexpr BitField AliasSize{22, 2};
}  // namespace vexo::SlvCfgBits

namespace vexo {

// ESC register of the configured station alias.
inline constexpr std::uint16_t kStationAliasReg = 0x0012;

// One PDO assignment object of a slave record: its sync manager, the count
// it claims and the values that lie inside the assignment area.
struct PdoAssignObj {
    std::uint8_t smIdx;
    std::uint8_t numAssVals;
    std::span<const std::uint8_t> valueBytes;  // 2 bytes per value, cut at the area's end

    std::size_t ValueCount() const { return valueBytes.size() / 2; }
    std::uint16_t Value(std::size_t i) const {
        return static_cast<std::uint16_t>(valueBytes[2 * i] | (valueBytes[2 * i + 1] << 8));
    }
};

// Calls `visit` for each of the record's NumPdoAssObjs objects that starts
// inside the assignment area; never reads past it.
void ForEachPdoAssignObj(const TEcSlaveCfg& cfg, const std::function<void(const PdoAssignObj&)>& visit);

// What the slave-record setter changes before sending: an alias mode of 0
// or 3 becomes mode 1, size 2, register 0x0012; a sync manager or FMMU of
// length 0 is sent inactive.
void NormaliseSlaveCfg(TEcSlaveCfg& cfg);

}  // namespace vexo
