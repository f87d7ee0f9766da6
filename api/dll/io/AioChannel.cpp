/*
 * Turns an analog channel number into a checked copy of its map record and converts between the
 * field's raw bits and scaled values. AioLocalRecord first maps a slave-local channel to its
 * record number; AioFieldOf then yields the AioField that the other steps take. A reading goes on
 * through ReadAioRaw and ScaleAioRaw, a writing through UnscaleAioValue and WriteAioRaw. The raw
 * steps do no checks of their own, so they rely on the limits AioFieldOf has enforced.
 */
#include "io/AioChannel.h"

#include <algorithm>
#include <cmath>

#include "SlaveChecks.h"
#include "WdmMgr.h"
#include "io/DioChanLookup.h"
#include "io/ImageBits.h"

namespace vexo {
namespace {

// Range scaling divides by the span, so UnscaleAioValue refuses spans inside this distance of 0.
constexpr double kMinSpan = 1e-10;
constexpr double kMinGain = 1e-10;

// The bounded count becomes the span's size, so each later test against maps.size() also keeps the
// index within that bound.
std::span<TEcAioChanMap> AioMaps(const AioSide& side, WdmNetCtxt& ctxt) {
    return {side.Maps(ctxt), BoundedMapCount(side.MapCount(ctxt))};
}

// As a double, 2^32 is exact; a 32-bit integer shift could not form it for a 32-bit field.
double PowerOfTwo(unsigned exponent) { return std::ldexp(1.0, static_cast<int>(exponent)); }

}  // namespace

std::optional<AioField> AioFieldOf(const AioSide& side, WdmNetCtxt* ctxt, std::uint32_t chan, bool haveImage,
                                   int* error) {
    if (ctxt == nullptr) {
        *error = ecErr_NoNetCtxt;
        return std::nullopt;
    }
    const std::span<TEcAioChanMap> maps = AioMaps(side, *ctxt);
    if (chan >= maps.size()) {
        *error = ecErr_BadAxis;
        return std::nullopt;
    }
    const TEcAioChanMap& map = maps[chan];
    // Loaded once, so that start bit, length and both types come from the same reading of the
    // shared word.
    const std::uint32_t bitFields = LoadShared(map.BitFields);
    // Input addresses carry the bias; one below it wraps far outside the image.
    const auto byte = static_cast<std::uint16_t>(LoadShared(map.StaLogAddr) - side.addrBias);
    const AioField field{byte,
                         AioBits::StaLogBit.get(bitFields),
                         AioBits::BitLength.get(bitFields),
                         AioBits::DataType.get(bitFields),
                         AioBits::ScaleType.get(bitFields),
                         LoadShared(map.ScaleMin),
                         LoadShared(map.ScaleMax)};
    if (field.byte >= kPdoImageSize || !haveImage) {
        *error = ecErr_ImageAddr;
        return std::nullopt;
    }
    // ReadAioRaw shifts by bits - 1, so a length of 0 must not get past here.
    if (field.startBit > 7 || field.bits == 0 || field.bits > kMaxFieldBits) {
        *error = ecErr_BadAnalogBits;
        return std::nullopt;
    }
    // A valid first byte is not enough: 8 bits from start bit 4 also need the following byte.
    if (field.byte + FieldBytes(field.startBit, field.bits) > kPdoImageSize) {
        *error = ecErr_ImageAddr;
        return std::nullopt;
    }
    return field;
}

std::optional<std::uint32_t> AioLocalRecord(const AioSide& side, int net, std::uint16_t staAddr,
                                            std::int32_t localChan, int* error) {
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) {
        *error = ecErr_NoNetCtxt;
        return std::nullopt;
    }
    if (!_ecSlv_IsValidAddr(net, staAddr, nullptr)) {
        *error = ecErr_BadSlave;
        return std::nullopt;
    }
    const int slvIdx = _ecSlv_AddrToIndex(net, staAddr, nullptr);
    const std::span<TEcAioChanMap> maps = AioMaps(side, *ctxt);
    // Local channel n is the slave's own n-th record: a channel past the
    // slave's records would name another slave's channel.
    std::int32_t seen = 0;
    // A negative channel skips the scan and ends in the error below. If the slave has records 2, 5
    // and 6, its local channel 1 is record 5.
    for (std::size_t record = 0; localChan >= 0 && record < maps.size(); ++record) {
        if (static_cast<int>(LoadShared(maps[record].SlvIdx)) != slvIdx) continue;
        if (seen++ == localChan) return static_cast<std::uint32_t>(record);
    }
    *error = ecErr_BadAxis;
    return std::nullopt;
}

// Index 0 may also be a real slave, so only the error tells a failure apart.
std::uint32_t AioSlaveIndex(const AioSide& side, int net, std::uint32_t chan, int* error) {
    *error = ecErr_None;
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) {
        *error = ecErr_NoNetCtxt;
        return 0;
    }
    const std::span<TEcAioChanMap> maps = AioMaps(side, *ctxt);
    if (chan >= maps.size()) {
        *error = ecErr_BadAxis;
        return 0;
    }
    return LoadShared(maps[chan].SlvIdx);
}

std::uint32_t AioNumChannels(const AioSide& side, int net, int* error) {
    *error = ecErr_None;
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) {
        *error = ecErr_NoNetCtxt;
        return 0;
    }
    return LoadShared(side.MapCount(*ctxt));
}

std::uint32_t ReadAioRaw(const PdoImage& image, const AioField& field, bool signExtend) {
    std::uint32_t raw = ReadImageBits(image, field.byte, field.startBit, field.bits);
    // A 12-bit 0x800 becomes 0xFFFFF800, that is -2048. A 32-bit field is already complete, and
    // shifting by 32 would be undefined.
    if (signExtend && field.dataType == kAioSigned && field.bits < kMaxFieldBits && ((raw >> (field.bits - 1)) & 1u) != 0)
        raw |= ~((1u << field.bits) - 1u);
    return raw;
}

void WriteAioRaw(PdoImage& image, const AioField& field, std::uint32_t raw) {
    WriteImageBits(image, field.byte, field.startBit, field.bits, raw);
}

// A signed field needs its raw value sign-extended. With 16 bits, min -10 and span 20, raw -32768
// gives -10 and 32767 gives 10.
double ScaleAioRaw(const AioField& field, std::uint32_t raw, double min, double span) {
    const bool gain = field.scaleType == kAioScaleGain;
    if (field.scaleType != kAioScaleRange && !gain) return 0.0;
    if (field.dataType == kAioSigned) {
        const double value = static_cast<std::int32_t>(raw);
        if (gain) return min * value;
        return span / (PowerOfTwo(field.bits) - 1.0) * (value + PowerOfTwo(field.bits - 1)) + min;
    }
    if (field.dataType == kAioUnsigned) {
        const double value = raw;
        if (gain) return min * value;
        // 2^n, not 2^n - 1: the largest raw value lands one step below max.
        return span / PowerOfTwo(field.bits) * value + min;
    }
    return 0.0;
}

// For 12 unsigned bits, min 0 and span 10, the value 5 gives raw 2048, while 10 gives 4096 and is
// clamped to 4095.
std::optional<std::uint32_t> UnscaleAioValue(const AioField& field, double value, double min, double span,
                                             int* error) {
    const bool gain = field.scaleType == kAioScaleGain;
    const bool known = (field.dataType == kAioSigned || field.dataType == kAioUnsigned) &&
                       (field.scaleType == kAioScaleRange || gain);
    // The span is tested for gain channels too, although their raw value is formed from min alone.
    if (!known || std::isnan(span) || (span > -kMinSpan && span < kMinSpan)) {
        *error = ecErr_BadAnalogBits;
        return std::nullopt;
    }
    if (std::isnan(value)) {
        *error = ecErr_OutOfRange;
        return std::nullopt;
    }
    const bool isSigned = field.dataType == kAioSigned;
    const double lo = isSigned ? -PowerOfTwo(field.bits - 1) : 0.0;
    const double hi = isSigned ? PowerOfTwo(field.bits - 1) - 1.0 : PowerOfTwo(field.bits) - 1.0;
    double raw = 0.0;
    if (gain) {
        // A gain too close to 0 is not divided by; the value itself is then taken as the raw
        // value.
        raw = std::trunc(std::abs(min) > kMinGain ? value / min : value);
    } else if (isSigned) {
        // The cut is made on the distance from min, before lo shifts the result into the signed
        // range.
        raw = std::trunc((hi - lo) / span * (value - min)) + lo;
    } else {
        raw = std::trunc(PowerOfTwo(field.bits) / span * (value - min));
    }
    // Infinite operands can still give a NaN here, for example an infinite value with an infinite
    // gain. The clamp would let it through, and converting it to an integer is undefined.
    if (std::isnan(raw)) {
        *error = ecErr_OutOfRange;
        return std::nullopt;
    }
    raw = std::clamp(raw, lo, hi);
    // The 64-bit step holds both negative values and 2^32 - 1; the second cast then keeps the low
    // 32 bits, so -1 becomes 0xFFFFFFFF.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(raw));
}

}  // namespace vexo
