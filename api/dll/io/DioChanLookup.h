#pragma once
// The digital channels of a network and their addresses: global channels
// counted over the network's digital channel maps, slave-local channels
// counted in bits from the start of one slave's first section of that
// direction, and the board's own channels. Each conversion exists for
// inputs (_ecdi_) and outputs (_ecdo_); the two sides differ only in the
// map table, the input bias of 10000 on map and descriptor addresses, the
// section-offset service, the descriptor type sought and the on-board
// limit (8 against 4).
//
// The maps and the slave table are read without a lock from the shared
// context, which the driver rewrites only while a configuration is applied.
// A map count above the table size is read as 256 and stored back as 256,
// so that every later reader finds it bounded.

#include <cstdint>
#include <span>

#include "EcSlvEntry.h"
#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "WdmNetCtxt.h"
#include "io/LogBitAddr.h"

namespace vexo {

// What differs between the input and the output side.
struct DioSide {
    bool input;
    std::uint32_t addrBias;      // subtracted from map and descriptor addresses
    std::uint32_t unitKind;      // PdoUnitDesc kind of the slave's sections
    std::int32_t onboardLimit;   // highest on-board channel the converter accepts

    std::uint16_t& MapCount(WdmNetCtxt& ctxt) const { return input ? ctxt.NumDiChMap : ctxt.NumDoChMap; }
    TEcDioChanMap* Maps(WdmNetCtxt& ctxt) const { return input ? ctxt.DiChMap : ctxt.DoChMap; }
};

inline constexpr DioSide kDiSide{true, kInputAddrBias, PdoUnitDesc::kKindInput, 8};
inline constexpr DioSide kDoSide{false, 0, PdoUnitDesc::kKindOutput, 4};

// The shared count of a map table, bounded to its 256 records (a larger
// value is stored back as 256).
inline unsigned BoundedMapCount(std::uint16_t& count) {
    const unsigned value = LoadShared(count);
    if (value <= kMaxChanMaps) [[likely]] return value;
    StoreShared(count, static_cast<std::uint16_t>(kMaxChanMaps));
    return kMaxChanMaps;
}

// The maps in use, their count bounded.
inline std::span<TEcDioChanMap> DioMaps(const DioSide& side, WdmNetCtxt& ctxt) {
    return {side.Maps(ctxt), BoundedMapCount(side.MapCount(ctxt))};
}

// One digital channel map as read from the shared context.
struct DioMap {
    std::uint32_t slvIdx;
    std::uint32_t firstChan;  // StaGlobChan
    std::uint32_t numChans;
    std::uint32_t logAddr;    // StaLogAddr as stored (inputs biased)
    std::uint32_t logBit;     // StaLogBit as stored

    static DioMap Load(const TEcDioChanMap& map) {
        return {LoadShared(map.SlvIdx), LoadShared(map.StaGlobChan), LoadShared(map.NumChans),
                LoadShared(map.StaLogAddr), LoadShared(map.StaLogBit)};
    }
    bool Holds(std::uint32_t chan) const { return chan >= firstChan && chan < firstChan + numChans; }
};

// The map-walking forms, on a context the caller holds.
std::uint32_t GlobChanToLogBitAddr(const DioSide& side, WdmNetCtxt& ctxt, std::uint32_t chan, int* err);
std::uint32_t NumDioChannels(const DioSide& side, WdmNetCtxt& ctxt);

// Slave index of the slave holding a global channel: -30 and 0 for a
// channel not below the total count; 0 without error for a channel in a gap
// between maps. -70 without a context.
std::uint32_t _ecdi_GetSlaveIndex(int net, std::uint32_t chan, int* err);
std::uint32_t _ecdo_GetSlaveIndex(int net, std::uint32_t chan, int* err);
// Sum of the maps' channel counts; -70 and 0 without a context.
std::uint32_t _ecdi_GetNumChannels(int net, int* err);
std::uint32_t _ecdo_GetNumChannels(int net, int* err);
// `LogBitAddr` (kind 0) of a global channel; a later map that also holds the
// channel wins. -30 and 0 when no map holds it, -70 without a context.
std::uint32_t _ecdi_GlobChanToLogBitAddr(int net, std::uint32_t chan, int* err);
std::uint32_t _ecdo_GlobChanToLogBitAddr(int net, std::uint32_t chan, int* err);
// Global channel of an address (kinds 0 and 1 alike; the first map in table
// order that covers its bit): 0xFFFFFFFF (-1) with error 0 when none does,
// the upper half of the address with -184 for an on-board address.
std::uint32_t _ecdi_LogBitAddrToGlobChan(int net, std::uint32_t address, int* err);
std::uint32_t _ecdo_LogBitAddrToGlobChan(int net, std::uint32_t address, int* err);
// `LogBitAddr` (kind 1) of a slave-local channel of the slave with that
// station address. -25 and 0 when no slave has it; a slave without a first
// section of that direction reports the section service's error (-60) and
// its address is formed from offset 0. A negative channel gives the
// section's byte with 0xFFFF in bits 16-31. A channel past the slave's own
// (its byte in none of the slave's sections of that direction; for a slave
// that drives axes, whose input channels start at its first axis's status
// record, past that record, and any output channel) gives -30 and 0.
std::uint32_t _ecdi_LocalChanToLogBitAddr(int net, std::uint16_t staAddr, std::int32_t chan, int* err);
std::uint32_t _ecdo_LocalChanToLogBitAddr(int net, std::uint16_t staAddr, std::int32_t chan, int* err);
// The same for the run of `count` channels from `first`: -30 unless every
// one of them is the slave's own. The address is the first channel's.
std::uint32_t LocalRunToLogBitAddr(const DioSide& side, int net, std::uint16_t staAddr, std::int32_t first,
                                   std::uint32_t count, int* err);
// Slave-local channel of an address, counted from the start of the first
// active section of the slave whose section holds the byte (a later slave
// wins), its station address through `staAddr` (0xFFFF when none). -1 with
// error 0 when no slave holds the byte; -184 with the upper half for an
// on-board address; -70 without a context.
std::uint32_t _ecdi_LogBitAddrToLocalChan(int net, std::uint32_t address, std::uint16_t* staAddr, int* err);
std::uint32_t _ecdo_LogBitAddrToLocalChan(int net, std::uint32_t address, std::uint16_t* staAddr, int* err);
// `LogBitAddr` (kind 2) of an on-board channel; -30 (the address still
// returned) above 8 for inputs, above 4 for outputs. The network is not used.
std::uint32_t _ecdi_OnboardChanToLogBitAddr(int net, std::int32_t chan, int* err);
std::uint32_t _ecdo_OnboardChanToLogBitAddr(int net, std::int32_t chan, int* err);
// On-board channel of an address: its upper half, with -184 when the
// address is not of kind 2; -70 and 0 without a context.
std::uint32_t _ecdi_LogBitAddrToOnboardChan(int net, std::uint32_t address, int* err);
std::uint32_t _ecdo_LogBitAddrToOnboardChan(int net, std::uint32_t address, int* err);

}  // namespace vexo
