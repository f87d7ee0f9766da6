#include "HostTables.h"

#include <array>
#include <atomic>
#include <bitset>

#include "EcmAxisStatus.h"
#include "ExportPrecheck.h"
#include "HostCfgFlag.h"
#include "IndexChecks.h"
#include "NetFlags.h"
#include "SlaveCfgRecord.h"
#include "motion/SxAxisReads.h"
#include "motion/SxAxisStatus.h"
#include "motion/SxCmdCodes.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

constexpr std::uint16_t kRxPdoBase = 0x1600;
constexpr std::uint16_t kTxPdoBase = 0x1A00;
constexpr std::uint32_t kSlvTblKeepBits = 0x80000000u;  // bit 31 of a PDO unit descriptor is not ours

// Marks a host-table build as running for the process (exports skip their
// cycling test meanwhile); nested or parallel builds keep the mark until the
// last one ends.
class BuildingHostTablesMark {
 public:
    BuildingHostTablesMark() {
        if (running_.fetch_add(1) == 0) g_bBuildingHostTables.store(true);
    }
    ~BuildingHostTablesMark() {
        if (running_.fetch_sub(1) == 1) g_bBuildingHostTables.store(false);
    }
    BuildingHostTablesMark(const BuildingHostTablesMark&) = delete;
    BuildingHostTablesMark& operator=(const BuildingHostTablesMark&) = delete;

 private:
    static inline std::atomic<int> running_{0};
};

// Reads a count of the context, cuts it to its table and writes the cut back.
template <class T>
unsigned ClampCount(T& field, unsigned tableSize) {
    const unsigned count = LoadShared(field);
    if (count <= tableSize) return count;
    StoreShared(field, static_cast<T>(tableSize));
    return tableSize;
}

std::uint32_t PdoUnitDescriptor(const TEcFmmuCfg& fmmu) {
    std::uint32_t desc = 0;
    desc = PdoUnitDesc::LogStart.with(desc, fmmu.StaLAddr & 0x3FFF);
    desc = PdoUnitDesc::Length.with(desc, fmmu.Len & 0x3FFFu);
    desc = PdoUnitDesc::Kind.with(desc, fmmu.Type & 3u);
    desc = PdoUnitDesc::Active.with(desc, fmmu.Activate & 1u);
    return desc;
}

void StoreSlaveRecord(TEcSlvEntry& entry, const TEcSlaveCfg& cfg) {
    StoreShared(entry.VendId, cfg.VendId);
    StoreShared(entry.ProdCode, cfg.ProdCode);
    for (unsigned n = 0; n < kNumPdoUnits; ++n)
        StoreField(entry.PdoUnit[n], BitField{0, 31}, PdoUnitDescriptor(cfg.FMMU[n]) & ~kSlvTblKeepBits);
}

// One build of one network.
class HostTableBuild {
 public:
    HostTableBuild(int net, WdmNetCtxt& ctxt) : net_(net), ctxt_(ctxt), capacity_(_ecGn_GetMaxAxisCount(net)) {}

    void Run() {
        ClampCounts();
        TEcNetCfgHeader header{};
        if (ecCfg_GetNetConfig(net_, &header, nullptr) == 0) return;
        StoreShared(ctxt_.CfgFlagsBit1Copy, static_cast<std::uint8_t>((header.CfgFlags >> 1) & 1));
        ForgetAxes();
        ReadSections();
        MapSlaves();
        StoreShared(ctxt_.NumAxes, static_cast<std::uint8_t>(found_ & 0xFF));
        PlaceAxisRecords();
        ReadChanMaps();
        if (ok_) {
            // The board is told first: a device load of another process
            // that finds the tables marked built asks the board whether it
            // still holds them, and must not be answered "no" by a board
            // that has not been told yet. A board without slaves is told as
            // well, so that its network counts as settled: a saved file
            // written later is found by the next device load.
            _ecNet_SetHostCfgFlag(net_, 1, nullptr);
            SetBits(ctxt_.NetFlags, NetFlags::HostTablesBuilt);
        }
    }

 private:
    void ClampCounts() {
        ClampCount(ctxt_.NumISects, kMaxPdoSects);
        ClampCount(ctxt_.NumOSects, kMaxPdoSects);
        ClampCount(ctxt_.NumSlvs, kMaxSlaves);
        ClampCount(ctxt_.NumDiChMap, kMaxChanMaps);
        ClampCount(ctxt_.NumDoChMap, kMaxChanMaps);
        ClampCount(ctxt_.NumAiChMap, kMaxChanMaps);
        ClampCount(ctxt_.NumAoChMap, kMaxChanMaps);
    }

    void ForgetAxes() {
        for (TEcmAxisInfo& axis : ctxt_.AxisTbl) {
            ClearBits(axis.Flags, AxisFlags::kConfigured);
            StoreShared(axis.SlvIdx, std::int16_t{-1});
        }
    }

    // The answers refresh the driver's copy of the sections; only their success counts here.
    void ReadSections() {
        TEcPdoLogicSect sect{};
        const unsigned numIn = ClampCount(ctxt_.NumISects, kMaxPdoSects);
        for (unsigned s = 0; s < numIn; ++s)
            if (ecCfg_GetInPDOLogicSect(net_, static_cast<int>(s), &sect, nullptr) == 0) ok_ = false;
        const unsigned numOut = ClampCount(ctxt_.NumOSects, kMaxPdoSects);
        for (unsigned s = 0; s < numOut; ++s)
            if (ecCfg_GetOutPDOLogicSect(net_, static_cast<int>(s), &sect, nullptr) == 0) ok_ = false;
    }

    void MapSlaves() {
        const unsigned numSlvs = ClampCount(ctxt_.NumSlvs, kMaxSlaves);
        for (unsigned i = 0; i < numSlvs; ++i) {
            TEcSlaveCfg cfg{};
            if (ecCfg_GetSlaveConfig(net_, i, &cfg, nullptr) == 0) {
                ok_ = false;
                continue;
            }
            if (SlvCfgBits::AxisType.get(cfg.SlvCfgBits) != 0) MapDriveAxes(i, cfg);
            StoreSlaveRecord(ctxt_.SlvTbl[i], cfg);
        }
    }

    // The axes a drive slave serves: its first axis is its station address's
    // low byte minus 1, the others follow from the sub-axes its PDO
    // assignments name. An axis goes to the first slave that claims it; one
    // beyond the board's capacity is mapped but left unconfigured.
    void MapDriveAxes(unsigned slvIdx, const TEcSlaveCfg& cfg) {
        TEcSlvAxisLayout layout{};
        if (!_ecmGn_GetSlaveAxisLayout(net_, static_cast<int>(slvIdx), &layout, nullptr)) {
            ok_ = false;  // without its layout the slave's axes are unknown
            return;
        }
        const auto firstAxis = static_cast<std::uint16_t>((cfg.PhysAddr & 0xFF) - 1);
        if (firstAxis >= kMaxAxes) return;
        unsigned count = 0;
        ForEachPdoAssignObj(cfg, [&](const PdoAssignObj& obj) {
            for (std::size_t v = 0; v < obj.ValueCount(); ++v) {
                const std::int32_t sub = _ecCfg_PdoIdxToAxis(obj.Value(v), layout);
                if (sub < 0) continue;
                const std::int32_t axis = firstAxis + sub;
                if (axis >= static_cast<std::int32_t>(kMaxAxes) || claimed_[axis]) continue;
                TEcmAxisInfo& info = ctxt_.AxisTbl[axis];
                if (TestBits(info.Flags, AxisFlags::kConfigured)) continue;
                if (static_cast<int>(found_) < capacity_)
                    SetBits(info.Flags, AxisFlags::kConfigured);
                else
                    ClearBits(info.Flags, AxisFlags::kConfigured);
                StoreField(info.Flags, AxisFlags::SubAxis, static_cast<std::uint32_t>(sub) & 3);
                StoreShared(info.SlvIdx, static_cast<std::int16_t>(slvIdx));
                StoreShared(ctxt_.AxisObjStride[axis], layout.AxisObjStride);
                claimed_[axis] = true;
                ++count;
                ++found_;
            }
        });
        StoreField(ctxt_.SlvTbl[slvIdx].Info, SlvInfo::NumAxes, count & 3);
    }

    // The record types and units of the configured axes, then the places of
    // their status records in the image.
    void PlaceAxisRecords() {
        for (unsigned a = 0; a < kMaxAxes; ++a) {
            TEcmAxisInfo& info = ctxt_.AxisTbl[a];
            const int axis = static_cast<int>(a);
            if (!TestBits(info.Flags, AxisFlags::kConfigured)) {
                StoreShared(info.UnitDist, 1.0);
                StoreShared(info.UnitSpeed, 1.0);
                continue;
            }
            int err = 0;
            const std::int32_t recType = _ecmSxCfg_ReadMioProp(net_, axis, SxCmd::kMioPropStsRecType, &err);
            if (err == 0)
                StoreField(info.Flags, AxisFlags::StsRecType, static_cast<std::uint32_t>(recType) & 0xF);
            else
                ok_ = false;
            const double unitDist = _ecmSxCfg_ReadUnitDist(net_, axis, &err);
            StoreUnit(info.UnitDist, unitDist, err);
            const double unitSpeed = _ecmSxCfg_ReadUnitSpeed(net_, axis, &err);
            StoreUnit(info.UnitSpeed, unitSpeed, err);
        }
        _ecmSxSt_PlaceStatusRecords(net_, nullptr);
    }

    // Unit values are kept at single precision, as the board holds them.
    void StoreUnit(double& field, double value, int err) {
        if (err != 0) {
            ok_ = false;
            return;
        }
        StoreShared(field, static_cast<double>(static_cast<float>(value)));
    }

    void ReadChanMaps() {
        struct MapKind {
            std::uint8_t type;
            std::uint16_t WdmNetCtxt::*count;
            int size;
        };
        static constexpr std::array<MapKind, 4> kKinds{{
            {0, &WdmNetCtxt::NumDiChMap, 8},
            {1, &WdmNetCtxt::NumDoChMap, 8},
            {2, &WdmNetCtxt::NumAiChMap, 16},
            {3, &WdmNetCtxt::NumAoChMap, 16},
        }};
        std::array<std::uint8_t, 16> buffer{};
        for (const MapKind& kind : kKinds) {
            const unsigned count = ClampCount(ctxt_.*kind.count, kMaxChanMaps);
            for (unsigned i = 0; i < count; ++i)
                if (ecCfg_GetChanMap(net_, kind.type, static_cast<int>(i), buffer.data(), kind.size, nullptr) == 0)
                    ok_ = false;
        }
    }

    const int net_;
    WdmNetCtxt& ctxt_;
    const int capacity_;
    bool ok_ = true;
    unsigned found_ = 0;
    std::bitset<kMaxAxes> claimed_;
};

}  // namespace

std::int32_t _ecCfg_PdoIdxToAxis(std::uint16_t pdoIdx, const TEcSlvAxisLayout& layout) {
    if (layout.MultiAxis == 0) return 0;
    const std::uint16_t base = pdoIdx >= kTxPdoBase ? kTxPdoBase : kRxPdoBase;
    const auto low = static_cast<std::uint16_t>(base + layout.PdoOfsFirst);
    const auto high = static_cast<std::uint16_t>(base + layout.PdoOfsLast);
    if (pdoIdx < low || pdoIdx > high) return -1;
    return (pdoIdx & layout.SubAxisMask) >> (layout.SubAxisShift & 31);
}

void _ecCfg_BuildHostTables(int net) {
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) return;
    const std::uint32_t flags = LoadShared(ctxt->NetFlags);
    if ((flags & NetFlags::Cycling) == 0 || (flags & NetFlags::HostTablesBuilt) != 0) return;
    BuildingHostTablesMark mark;
    HostTableBuild(net, *ctxt).Run();
}

}  // namespace vexo
