/*
 * Translates digital points between channel numbers and packed logical bit addresses, in both
 * directions. Global channels are resolved through the channel maps, slave-local ones through the
 * slave's active PDO sections or its axis status record, and on-board ones are carried in the
 * address itself. The shared helpers take a DioSide, which selects the maps, section kind and
 * address bias; the _ecdi_ and _ecdo_ functions at the end bind it to inputs or outputs. Nothing
 * is cached here: each lookup reads the shared tables again, and failures are reported through the
 * error pointer.
 */
#include "io/DioChanLookup.h"

#include "EcmAxisInfo.h"
#include "EcmAxisStatus.h"
#include "ErrOut.h"
#include "SlaveChecks.h"
#include "WdmMgr.h"
#include "network/SlavePdoOffset.h"

namespace vexo {
namespace {

// The reverse lookups also return this with no error set, when the address is well formed but no
// map or section covers it.
constexpr std::uint32_t kNoChannel = 0xFFFFFFFFu;
constexpr std::uint32_t kNoSlave = 0xFFFF;

// Writes the error only on failure, so callers must clear or set it themselves on the other paths.
WdmNetCtxt* ContextOf(int net, int* err) {
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) SetErr(err, ecErr_NoNetCtxt);
    return ctxt;
}

std::uint32_t SlaveIndexOf(const DioSide& side, int net, std::uint32_t chan, int* err) {
    SetErr(err, ecErr_None);
    WdmNetCtxt* ctxt = ContextOf(net, err);
    if (ctxt == nullptr) return 0;
    // The bound is the sum of all map lengths, not the highest channel number a map holds.
    if (chan >= NumDioChannels(side, *ctxt)) {
        SetErr(err, ecErr_BadAxis);
        return 0;
    }
    for (const TEcDioChanMap& record : DioMaps(side, *ctxt)) {
        const DioMap map = DioMap::Load(record);
        if (map.Holds(chan)) return map.slvIdx;
    }
    // Reached when the channel is below the total but no map holds it: the result is 0 with no
    // error.
    return 0;
}

std::uint32_t NumChannelsOf(const DioSide& side, int net, int* err) {
    SetErr(err, ecErr_None);
    WdmNetCtxt* ctxt = ContextOf(net, err);
    return ctxt != nullptr ? NumDioChannels(side, *ctxt) : 0;
}

// The error needs no clearing first, since GlobChanToLogBitAddr writes it whether or not it finds
// the channel.
std::uint32_t GlobChanOf(const DioSide& side, int net, std::uint32_t chan, int* err) {
    WdmNetCtxt* ctxt = ContextOf(net, err);
    return ctxt != nullptr ? GlobChanToLogBitAddr(side, *ctxt, chan, err) : 0;
}

// Compares flat bit positions. With a map at byte 10, bit 4 (bias removed), holding 8 channels
// from 32, the address byte 11, bit 1 is position 89; the map starts at 84, so the channel is 37.
// The first matching map in table order decides.
std::uint32_t LogBitAddrToGlobChan(const DioSide& side, int net, std::uint32_t address, int* err) {
    SetErr(err, ecErr_None);
    WdmNetCtxt* ctxt = ContextOf(net, err);
    if (ctxt == nullptr) return kNoChannel;
    if (LogBitKind(address) == kLogBitKindOnboard) {
        SetErr(err, ecErr_WrongAddrKind);
        return LogBitUpper(address);
    }
    const auto position = static_cast<std::int32_t>(8 * LogBitByte(address) + LogBitUpper(address));
    for (const TEcDioChanMap& record : DioMaps(side, *ctxt)) {
        const DioMap map = DioMap::Load(record);
        // Signed arithmetic lets a map address below the bias give a negative start instead of
        // wrapping to a huge one.
        const std::int32_t start = 8 * (static_cast<std::int32_t>(map.logAddr) - static_cast<std::int32_t>(side.addrBias)) +
                                   static_cast<std::int32_t>(map.logBit);
        if (position >= start && position <= start + static_cast<std::int32_t>(map.numChans) - 1)
            return map.firstChan + static_cast<std::uint32_t>(position - start);
    }
    return kNoChannel;
}

// Whether the byte lies in one of the slave's active sections of the side.
bool InOwnSection(const DioSide& side, const TEcSlvEntry& slave, std::uint32_t byte) {
    for (const std::uint32_t& unitWord : slave.PdoUnit) {
        const std::uint32_t unit = LoadShared(unitWord);
        if (PdoUnitDesc::Kind.get(unit) != side.unitKind || PdoUnitDesc::Active.get(unit) == 0) continue;
        // A section start below the bias wraps to a very large number and so fails the comparison
        // with the byte.
        const std::uint32_t start = PdoUnitDesc::LogStart.get(unit) - side.addrBias;
        if (start <= byte && byte < start + PdoUnitDesc::Length.get(unit)) return true;
    }
    return false;
}

// Whether slave-local channels `first` to `last` (0 or more) are all the
// slave's own, its channels starting at image byte `chanStart`: every byte
// they lie in is in one of the slave's active sections of the side. The
// input channels of a slave that drives axes start at its first axis's
// status record instead, and are the bits of that record; such a slave has
// no output channels of its own (what they would count from lies in the
// input image, and its output bytes are its axes' commands).
bool SlaveOwnsLocalChans(const DioSide& side, const WdmNetCtxt& ctxt, const TEcSlvEntry& slave,
                         std::uint32_t chanStart, std::uint32_t first, std::uint32_t last) {
    if (LoadField(slave.Info, SlvInfo::AxisType) != 0) {
        if (!side.input) return false;
        // The section service found the axis below kMaxAxes.
        const std::uint32_t firstAxis = (LoadField(slave.Info, SlvInfo::StaAddr) & 0xFF) - 1;
        // The low byte of the station address counts axes from 1, so 5 means table index 4. The
        // modulo keeps the index inside the table even for a low byte of 0, where the subtraction
        // wraps.
        const std::uint32_t recType = AxisFlags::StsRecType.get(LoadShared(ctxt.AxisTbl[firstAxis % kMaxAxes].Flags));
        // Testing the last channel covers the run: channel n lies in byte n / 8 of the record, and
        // the first is not above the last.
        return last / 8 < AxisSts::RecordSize(recType);
    }
    // Each byte is tested because the slave's sections need not adjoin. Channels 6 to 9 touch
    // bytes 0 and 1 from the start, and both must belong to the slave.
    for (std::uint32_t byte = chanStart + first / 8; byte <= chanStart + last / 8; ++byte)
        if (!InOwnSection(side, slave, byte)) return false;
    return true;
}

}  // namespace

// Gives the address of the run's first channel after checking the whole run. With the section at
// byte 20, channel 13 becomes byte 21, bit 5. A count of 0 is checked like a count of 1.
std::uint32_t LocalRunToLogBitAddr(const DioSide& side, int net, std::uint16_t staAddr, std::int32_t first,
                                   std::uint32_t count, int* err) {
    const int slvIdx = _ecSlv_AddrToIndex(net, staAddr, err);
    if (slvIdx < 0) return 0;
    // A slave without such a section reports the service's error; its
    // address is formed from offset 0 all the same.
    int error = ecErr_None;
    const auto sectionOffset = side.input ? _ecSlv_InPDO_GetOffset : _ecSlv_OutPDO_GetOffset;
    const auto sectStart = static_cast<std::uint32_t>(sectionOffset(net, static_cast<std::uint16_t>(slvIdx), 0, &error));
    SetErr(err, error);
    // A negative channel gets the marker 0xFFFF in place of a bit and skips the ownership check.
    // DioGetMultiLocal and DoPutMultiLocal test the sign themselves before they touch the image.
    if (first < 0) return MakeLogBitAddr(sectStart, kLogBitKindLocal, 0xFFFF);
    const auto channel = static_cast<std::uint32_t>(first);
    // A channel past the slave's own would name another slave's bits (or,
    // its byte cut to 14 bits, any byte of the image): refused.
    if (error == ecErr_None) {
        WdmNetCtxt* ctxt = ContextOf(net, err);
        if (ctxt == nullptr) return 0;
        // Summed in 64 bits, so that a large count cannot wrap round to a small last channel and
        // pass the check.
        const std::uint64_t last = std::uint64_t{channel} + (count > 0 ? count - 1 : 0);
        if (last > 0xFFFFFFFFu ||
            !SlaveOwnsLocalChans(side, *ctxt, ctxt->SlvTbl[slvIdx], sectStart, channel, static_cast<std::uint32_t>(last))) {
            SetErr(err, ecErr_BadAxis);
            return 0;
        }
    }
    return MakeLogBitAddr(sectStart + channel / 8, kLogBitKindLocal, channel % 8);
}

namespace {

// The channel is counted from the start of the slave's first active, non-empty section of the
// side, even when the byte lies in a later one. With sections of 2 bytes at 20 and 30, byte 31,
// bit 3 is channel 8 * 11 + 3 = 91.
std::uint32_t LogBitAddrToLocalChan(const DioSide& side, int net, std::uint32_t address, std::uint16_t* staAddr,
                                    int* err) {
    // Set before the first possible return, so the caller finds no stale station address when the
    // lookup fails. The pointer may be null.
    if (staAddr != nullptr) *staAddr = kNoSlave;
    SetErr(err, ecErr_None);
    WdmNetCtxt* ctxt = ContextOf(net, err);
    if (ctxt == nullptr) return kNoChannel;
    if (LogBitKind(address) == kLogBitKindOnboard) {
        SetErr(err, ecErr_WrongAddrKind);
        return LogBitUpper(address);
    }
    const std::uint32_t byte = LogBitByte(address);
    const std::uint32_t bit = LogBitUpper(address);
    std::uint32_t result = kNoChannel;
    // The stored slave count is bounded to the table size before it is used as the loop limit.
    const unsigned slaves = BoundedCount(LoadShared(ctxt->NumSlvs), kMaxSlaves);
    for (unsigned slave = 0; slave < slaves; ++slave) {
        const TEcSlvEntry& entry = ctxt->SlvTbl[slave];
        bool haveBase = false;
        std::uint32_t base = 0;
        for (const std::uint32_t& unitWord : entry.PdoUnit) {
            const std::uint32_t unit = LoadShared(unitWord);
            const std::uint32_t length = PdoUnitDesc::Length.get(unit);
            // Empty and inactive sections must be skipped before the base is taken, or channels
            // would be counted from the wrong byte.
            if (PdoUnitDesc::Kind.get(unit) != side.unitKind || length == 0 || PdoUnitDesc::Active.get(unit) == 0)
                continue;
            const std::uint32_t start = PdoUnitDesc::LogStart.get(unit) - side.addrBias;
            if (!haveBase) {
                base = start;
                haveBase = true;
            }
            if (start <= byte && byte < start + length) {
                if (staAddr != nullptr) *staAddr = static_cast<std::uint16_t>(LoadField(entry.Info, SlvInfo::StaAddr));
                result = bit + 8 * (byte - base);
                // Leaves only the section loop. The scan goes on with the next slave, and a later
                // match replaces both the channel and the station address.
                break;
            }
        }
    }
    return result;
}

std::uint32_t OnboardChanToLogBitAddr(const DioSide& side, std::int32_t chan, int* err) {
    SetErr(err, ecErr_None);
    // A negative channel yields the 0xFFFF marker without an error, as in the slave-local form.
    if (chan < 0) return MakeLogBitAddr(0, kLogBitKindOnboard, 0xFFFF);
    // Out of range is reported, the address returned all the same.
    if (chan > side.onboardLimit) SetErr(err, ecErr_BadAxis);
    return MakeLogBitAddr(0, kLogBitKindOnboard, static_cast<std::uint32_t>(chan) & 0xFFFF);
}

std::uint32_t LogBitAddrToOnboardChan(int net, std::uint32_t address, int* err) {
    SetErr(err, ecErr_None);
    // The context is not used for the conversion, but without one the call fails and returns 0.
    if (ContextOf(net, err) == nullptr) return 0;
    // An address of another kind is reported, yet its upper part is still returned.
    if (LogBitKind(address) != kLogBitKindOnboard) SetErr(err, ecErr_WrongAddrKind);
    return LogBitUpper(address);
}

}  // namespace

// With a map at byte 100, bit 6 (bias removed), starting at channel 16, channel 27 has offset 11:
// bitPos is 3 + 6 = 9, which gives byte 100 + 1 + 1 = 102, bit 1. The loop does not stop at a
// match, so if maps overlap the last one in table order decides.
std::uint32_t GlobChanToLogBitAddr(const DioSide& side, WdmNetCtxt& ctxt, std::uint32_t chan, int* err) {
    std::uint32_t address = 0;
    bool found = false;
    for (const TEcDioChanMap& record : DioMaps(side, ctxt)) {
        const DioMap map = DioMap::Load(record);
        if (!map.Holds(chan)) continue;
        const std::uint32_t offset = chan - map.firstChan;
        const std::uint32_t bitPos = offset % 8 + map.logBit;
        address = MakeLogBitAddr(map.logAddr - side.addrBias + offset / 8 + bitPos / 8, kLogBitKindGlobal, bitPos % 8);
        found = true;
    }
    // Address 0 is returned when nothing is found and could also name a real point, so callers
    // must test the error.
    SetErr(err, found ? ecErr_None : ecErr_BadAxis);
    return address;
}

std::uint32_t NumDioChannels(const DioSide& side, WdmNetCtxt& ctxt) {
    std::uint32_t total = 0;
    for (const TEcDioChanMap& record : DioMaps(side, ctxt)) total += LoadShared(record.NumChans);
    return total;
}

std::uint32_t _ecdi_GetSlaveIndex(int net, std::uint32_t chan, int* err) { return SlaveIndexOf(kDiSide, net, chan, err); }
std::uint32_t _ecdo_GetSlaveIndex(int net, std::uint32_t chan, int* err) { return SlaveIndexOf(kDoSide, net, chan, err); }

std::uint32_t _ecdi_GetNumChannels(int net, int* err) { return NumChannelsOf(kDiSide, net, err); }
std::uint32_t _ecdo_GetNumChannels(int net, int* err) { return NumChannelsOf(kDoSide, net, err); }

std::uint32_t _ecdi_GlobChanToLogBitAddr(int net, std::uint32_t chan, int* err) {
    return GlobChanOf(kDiSide, net, chan, err);
}
std::uint32_t _ecdo_GlobChanToLogBitAddr(int net, std::uint32_t chan, int* err) {
    return GlobChanOf(kDoSide, net, chan, err);
}

std::uint32_t _ecdi_LogBitAddrToGlobChan(int net, std::uint32_t address, int* err) {
    return LogBitAddrToGlobChan(kDiSide, net, address, err);
}
std::uint32_t _ecdo_LogBitAddrToGlobChan(int net, std::uint32_t address, int* err) {
    return LogBitAddrToGlobChan(kDoSide, net, address, err);
}

std::uint32_t _ecdi_LocalChanToLogBitAddr(int net, std::uint16_t staAddr, std::int32_t chan, int* err) {
    // A run of one, so ownership is checked for just this channel.
    return LocalRunToLogBitAddr(kDiSide, net, staAddr, chan, 1, err);
}
std::uint32_t _ecdo_LocalChanToLogBitAddr(int net, std::uint16_t staAddr, std::int32_t chan, int* err) {
    return LocalRunToLogBitAddr(kDoSide, net, staAddr, chan, 1, err);
}

std::uint32_t _ecdi_LogBitAddrToLocalChan(int net, std::uint32_t address, std::uint16_t* staAddr, int* err) {
    return LogBitAddrToLocalChan(kDiSide, net, address, staAddr, err);
}
std::uint32_t _ecdo_LogBitAddrToLocalChan(int net, std::uint32_t address, std::uint16_t* staAddr, int* err) {
    return LogBitAddrToLocalChan(kDoSide, net, address, staAddr, err);
}

// The network is ignored: on-board addresses are formed without a context, so this works before
// one exists.
std::uint32_t _ecdi_OnboardChanToLogBitAddr(int, std::int32_t chan, int* err) {
    return OnboardChanToLogBitAddr(kDiSide, chan, err);
}
std::uint32_t _ecdo_OnboardChanToLogBitAddr(int, std::int32_t chan, int* err) {
    return OnboardChanToLogBitAddr(kDoSide, chan, err);
}

// The side plays no part in decoding an on-board address, so the input and output forms give the
// same result.
std::uint32_t _ecdi_LogBitAddrToOnboardChan(int net, std::uint32_t address, int* err) {
    return LogBitAddrToOnboardChan(net, address, err);
}
std::uint32_t _ecdo_LogBitAddrToOnboardChan(int net, std::uint32_t address, int* err) {
    return LogBitAddrToOnboardChan(net, address, err);
}

}  // namespace vexo
