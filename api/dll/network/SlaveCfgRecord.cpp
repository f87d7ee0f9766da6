/*
 * Walks the variable-length PDO assignment area of a slave record and puts a record into the form
 * in which it is sent. The walk copies nothing: each visited object views the bytes of the record,
 * so it must not outlive it.
 */
#include "SlaveCfgRecord.h"

#include <algorithm>

namespace vexo {

void ForEachPdoAssignObj(const TEcSlaveCfg& cfg, const std::function<void(const PdoAssignObj&)>& visit) {
    const std::span<const std::uint8_t> area(cfg.PdoAssign);
    std::size_t pos = 0;
    for (unsigned obj = 0; obj < cfg.NumPdoAssObjs && pos + 2 <= area.size(); ++obj) {
        const std::uint8_t smIdx = area[pos];
        const std::uint8_t numVals = area[pos + 1];
        pos += 2;
        const std::size_t wanted = std::size_t{numVals} * 2;
        // Cut to whole values: 3 values want 6 bytes, but with 5 left the visitor gets 4 bytes, or
        // 2 values.
        const std::size_t inside = std::min(wanted, (area.size() - pos) & ~std::size_t{1});
        visit(PdoAssignObj{smIdx, numVals, area.subspan(pos, inside)});
        // Moves on by the claimed length, so a cut object ends the walk.
        pos += wanted;
    }
}

void NormaliseSlaveCfg(TEcSlaveCfg& cfg) {
    const std::uint32_t aliasMode = SlvCfgBits::AliasMode.get(cfg.SlvCfgBits);
    // Modes 1 and 2 keep their own size and register.
    if (aliasMode == 0 || aliasMode == 3) {
        cfg.SlvCfgBits = SlvCfgBits::AliasMode.with(cfg.SlvCfgBits, 1);
        cfg.SlvCfgBits = SlvCfgBits::AliasSize.with(cfg.SlvCfgBits, 2);
        cfg.AliasReg = kStationAliasReg;
    }
    for (TEcSmCfg& sm : cfg.SM)
        if (sm.Len == 0) sm.ActByte = 0;
    for (TEcFmmuCfg& fmmu : cfg.FMMU)
        if (fmmu.Len == 0) fmmu.Activate = 0;
}

}  // namespace vexo
