#include "io/DioAccess.h"

#include <algorithm>
#include <array>

#include "WdmMgr.h"
#include "io/DoOutputLock.h"
#include "io/ImageBits.h"
#include "io/IoCmdCodes.h"
#include "io/OnboardIo.h"
#include "network/OutputSync.h"

namespace vexo {
namespace {

constexpr unsigned kMaxRunBits = 32;

// The image of the side, or null with -71 (inputs) or -72 (outputs).
PdoImage* ImageOf(const DioSide& side, const TWdmNetEntry& entry, int* error) {
    PdoImage* image = side.input ? entry.InPdo : entry.OutPdo;
    if (image == nullptr) *error = side.input ? ecErr_NoInPdoImage : ecErr_NoOutPdoImage;
    return image;
}

// The image of the side on the network, or null with its error.
PdoImage* ImageOf(const DioSide& side, int net, int* error) {
    const TWdmNetEntry* entry = WdmMgr().GetNetEntry(net);
    return entry != nullptr ? ImageOf(side, *entry, error) : nullptr;
}

// The network's entry with its context view, or null with -70.
const TWdmNetEntry* EntryWithContext(int net, int* error) {
    const TWdmNetEntry* entry = WdmMgr().GetNetEntry(net);
    if (entry != nullptr && entry->NetCtxt != nullptr) return entry;
    *error = ecErr_NoNetCtxt;
    return nullptr;
}

// Whether the address's byte lies in the image; -90 when not.
bool ByteInImage(std::uint32_t address, int* error) {
    if (LogBitByte(address) < kPdoImageSize) return true;
    *error = ecErr_ImageAddr;
    return false;
}

// Whether the writer holds the output mutex; -115 when not.
bool Obtained(const DoOutputLock& lock, int* error) {
    if (lock.Owned()) return true;
    *error = ecErr_DoMutexBusy;
    return false;
}

// Obtained, and the image bytes the writer changes no longer wait for their
// synchronisation from the board, which would undo the change (-116 when
// they still do).
bool ReadyToWrite(const DoOutputLock& lock, int net, std::uint32_t first, std::uint32_t count, int* error) {
    return Obtained(lock, error) && _ecNet_SettleOutputSync(lock, net, first, count, error);
}

bool ReadOnboardByte(const DioSide& side, int net, std::uint8_t& byte, int* error) {
    return side.input ? ReadOnboardInputs(net, byte, error) : ReadOnboardOutputs(net, byte, error);
}

// Where bit `position` of a map's run lies: its bits run on from bit
// StaLogBit of byte StaLogAddr (less the input bias).
struct BitPlace {
    std::uint32_t byte;
    unsigned bit;
};
BitPlace PlaceInRun(const DioSide& side, const DioMap& map, std::uint32_t position) {
    const std::uint32_t offset = map.logBit + position;
    return {map.logAddr - side.addrBias + offset / 8, static_cast<unsigned>(offset % 8)};
}

// The places of up to 32 global channels from `first`, walking the maps in
// table order: a map that holds the next channel gives as many of its bits
// as are still wanted, then the walk goes on with the next map. `limit` is
// the number of places wanted (1-32); the count of places found is returned.
std::size_t GlobalRun(const DioSide& side, WdmNetCtxt& ctxt, std::uint32_t first, unsigned limit,
                      std::array<BitPlace, kMaxRunBits>& places) {
    std::size_t found = 0;
    std::uint32_t chan = first;
    for (const TEcDioChanMap& record : DioMaps(side, ctxt)) {
        const DioMap map = DioMap::Load(record);
        if (!map.Holds(chan)) continue;
        for (std::uint32_t j = chan - map.firstChan; j < map.numChans && found < limit; ++j, ++chan)
            places[found++] = PlaceInRun(side, map, j);
        if (found == limit) break;
    }
    return found;
}

bool AllInImage(const std::array<BitPlace, kMaxRunBits>& places, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (places[i].byte >= kPdoImageSize) return false;
    return true;
}

}  // namespace

std::uint8_t DioGetOne(const DioSide& side, int net, std::uint32_t chan, int* error) {
    const TWdmNetEntry* entry = EntryWithContext(net, error);
    if (entry == nullptr) return 0;
    const std::uint32_t address = GlobChanToLogBitAddr(side, *entry->NetCtxt, chan, error);
    if (*error != ecErr_None || !ByteInImage(address, error)) return 0;
    const PdoImage* image = ImageOf(side, *entry, error);
    return image != nullptr && ImageBit(*image, LogBitByte(address), LogBitShift(address)) ? 1 : 0;
}

std::uint32_t DioGetMulti(const DioSide& side, int net, std::uint32_t first, std::uint8_t count, int* error) {
    *error = ecErr_None;
    const TWdmNetEntry* entry = EntryWithContext(net, error);
    if (entry == nullptr) return 0;
    const unsigned wanted = count == 0 || count > kMaxRunBits ? kMaxRunBits : count;
    std::array<BitPlace, kMaxRunBits> places;
    const std::size_t found = GlobalRun(side, *entry->NetCtxt, first, wanted, places);
    // A map whose bits run past the image is not read at all.
    if (!AllInImage(places, found)) {
        *error = ecErr_ImageAddr;
        return 0;
    }
    const PdoImage* image = ImageOf(side, *entry, error);
    if (image == nullptr) return 0;
    std::uint32_t states = 0;
    for (std::size_t k = 0; k < found; ++k)
        if (ImageBit(*image, places[k].byte, places[k].bit)) states |= 1u << k;
    return states;
}

std::uint8_t DioGetOneLocal(const DioSide& side, int net, std::uint16_t staAddr, std::int32_t chan, int* error) {
    *error = ecErr_None;
    if (staAddr == kOnboardSlave) {
        std::uint8_t byte = 0;
        if (!ReadOnboardByte(side, net, byte, error)) return 0;
        // Channels 8-31 read 0; the channel is taken modulo 32.
        const unsigned bit = static_cast<std::uint32_t>(chan) & 31u;
        return bit < 8 ? static_cast<std::uint8_t>((byte >> bit) & 1u) : 0;
    }
    const std::uint32_t address = side.input ? _ecdi_LocalChanToLogBitAddr(net, staAddr, chan, error)
                                             : _ecdo_LocalChanToLogBitAddr(net, staAddr, chan, error);
    if (*error != ecErr_None || !ByteInImage(address, error)) return 0;
    const PdoImage* image = ImageOf(side, net, error);
    return image != nullptr && ImageBit(*image, LogBitByte(address), LogBitShift(address)) ? 1 : 0;
}

std::uint32_t DioGetMultiLocal(const DioSide& side, int net, std::uint16_t staAddr, std::int32_t first,
                               std::uint8_t count, int* error) {
    *error = ecErr_None;
    if (staAddr == kOnboardSlave) {
        std::uint8_t byte = 0;
        if (!ReadOnboardByte(side, net, byte, error)) return 0;
        std::uint32_t states = 0;
        for (unsigned k = 0; k < count; ++k) {
            const unsigned chan = (static_cast<std::uint32_t>(first) + k) & 0xFFu;
            if (chan >= kOnboardBits) continue;
            const std::uint32_t mask = 1u << (k % 32);
            states = ((byte >> chan) & 1u) != 0 ? states | mask : states & ~mask;
        }
        return states;
    }
    const unsigned wanted = count > kMaxRunBits ? kMaxRunBits : count;
    const std::uint32_t address = LocalRunToLogBitAddr(side, net, staAddr, first, wanted, error);
    if (*error != ecErr_None || !ByteInImage(address, error)) return 0;
    if (first < 0) return 0;
    const PdoImage* image = ImageOf(side, net, error);
    if (image == nullptr) return 0;
    const std::uint32_t byte = LogBitByte(address);
    const unsigned startBit = LogBitShift(address);
    // A count of 0 reads the bytes the start bit reaches into: the rest of
    // the start byte, nothing when the run starts at bit 0.
    if (wanted == 0) return startBit == 0 ? 0 : static_cast<std::uint32_t>(LoadImageByte(*image, byte) >> startBit);
    return ReadImageBits(*image, byte, startBit, wanted);
}

std::uint8_t DoPutOne(int net, std::uint32_t chan, bool on, int* error) {
    const TWdmNetEntry* entry = EntryWithContext(net, error);
    if (entry == nullptr) return 0;
    const std::uint32_t address = GlobChanToLogBitAddr(kDoSide, *entry->NetCtxt, chan, error);
    if (*error != ecErr_None || !ByteInImage(address, error)) return 0;
    PdoImage* image = ImageOf(kDoSide, *entry, error);
    if (image == nullptr) return 0;
    const DoOutputLock lock(net);
    if (!ReadyToWrite(lock, net, LogBitByte(address), 1, error)) return 0;
    SetImageBit(*image, LogBitByte(address), LogBitShift(address), on);
    return 1;
}

std::uint8_t DoPutMulti(int net, std::uint32_t first, std::uint8_t count, std::uint32_t values, int* error) {
    *error = ecErr_None;
    const TWdmNetEntry* entry = EntryWithContext(net, error);
    if (entry == nullptr) return 0;
    const unsigned wanted = count > kMaxRunBits ? kMaxRunBits : count;
    if (wanted == 0) return 1;
    std::array<BitPlace, kMaxRunBits> places;
    const std::size_t found = GlobalRun(kDoSide, *entry->NetCtxt, first, wanted, places);
    if (found == 0) return 1;  // no map holds the first channel: nothing to write
    // Bits outside the image refuse the whole call before anything changes.
    if (!AllInImage(places, found)) {
        *error = ecErr_ImageAddr;
        return 0;
    }
    PdoImage* image = ImageOf(kDoSide, *entry, error);
    if (image == nullptr) return 0;
    const auto [low, high] = std::minmax_element(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(found),
                                                 [](const BitPlace& a, const BitPlace& b) { return a.byte < b.byte; });
    const DoOutputLock lock(net);
    if (!ReadyToWrite(lock, net, low->byte, high->byte - low->byte + 1, error)) return 0;
    for (std::size_t i = 0; i < found; ++i) SetImageBit(*image, places[i].byte, places[i].bit, ((values >> i) & 1u) != 0);
    return 1;
}

namespace {

// Changes the board's output byte under the output mutex: reads it, lets
// `change` set or clear its bits, writes it back with command 62.
template <class Change>
std::uint8_t ChangeOnboardOutputs(int net, int* error, Change change) {
    const DoOutputLock lock(net);
    if (!Obtained(lock, error)) return 0;
    std::uint8_t byte = 0;
    if (!ReadOnboardOutputs(net, byte, error)) return 0;
    change(byte);
    return WriteOnboardOutputs(net, byte, error) ? 1 : 0;
}

}  // namespace

std::uint8_t DoPutOneLocal(int net, std::uint16_t staAddr, std::int32_t chan, bool on, int* error) {
    *error = ecErr_None;
    if (staAddr == kOnboardSlave) {
        if (chan < 0 || chan >= kOnboardBits) {
            *error = ecErr_BadAxis;
            return 0;
        }
        return ChangeOnboardOutputs(net, error, [&](std::uint8_t& byte) {
            const auto mask = static_cast<std::uint8_t>(1u << chan);
            byte = on ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
        });
    }
    const std::uint32_t address = _ecdo_LocalChanToLogBitAddr(net, staAddr, chan, error);
    if (*error != ecErr_None || !ByteInImage(address, error)) return 0;
    PdoImage* image = ImageOf(kDoSide, net, error);
    if (image == nullptr) return 0;
    const DoOutputLock lock(net);
    if (!ReadyToWrite(lock, net, LogBitByte(address), 1, error)) return 0;
    // A negative channel names no bit: nothing changes.
    SetImageBit(*image, LogBitByte(address), LogBitShift(address), on);
    return 1;
}

std::uint8_t DoPutMultiLocal(int net, std::uint16_t staAddr, std::int32_t first, std::uint8_t count,
                             std::uint32_t values, int* error) {
    *error = ecErr_None;
    if (staAddr == kOnboardSlave) {
        if (static_cast<std::uint32_t>(first) >= kOnboardBits) {
            *error = ecErr_BadAxis;
            return 0;
        }
        return ChangeOnboardOutputs(net, error, [&](std::uint8_t& byte) {
            for (unsigned i = 0; i < count; ++i) {
                const unsigned chan = (static_cast<std::uint32_t>(first) + i) & 0xFFu;
                if (chan >= kOnboardBits) continue;
                const auto mask = static_cast<std::uint8_t>(1u << chan);
                byte = ((values >> (i % 32)) & 1u) != 0 ? static_cast<std::uint8_t>(byte | mask)
                                                       : static_cast<std::uint8_t>(byte & ~mask);
            }
        });
    }
    const unsigned wanted = count > kMaxRunBits ? kMaxRunBits : count;
    const std::uint32_t address = LocalRunToLogBitAddr(kDoSide, net, staAddr, first, wanted, error);
    if (*error != ecErr_None) return 0;
    if (first < 0) return 1;  // names no bit: nothing written
    const std::uint32_t byte = LogBitByte(address);
    const unsigned startBit = LogBitShift(address);
    if (byte >= kPdoImageSize || byte + FieldBytes(startBit, wanted) > kPdoImageSize) {
        *error = ecErr_ImageAddr;
        return 0;
    }
    PdoImage* image = ImageOf(kDoSide, net, error);
    if (image == nullptr) return 0;
    const DoOutputLock lock(net);
    if (!ReadyToWrite(lock, net, byte, FieldBytes(startBit, wanted), error)) return 0;
    if (wanted != 0) WriteImageBits(*image, byte, startBit, wanted, values);
    return 1;
}

}  // namespace vexo
