#pragma once
// The analog channels of a network: record n of the analog-input (or
// analog-output) channel maps describes channel n, a bit field of 1-32 bits
// in the input (output) image, signed or unsigned, with range scaling or a
// gain. The readers and writers look the record up, check its field against
// the image, read or write the field and scale between the raw value and
// the channel's own units.

#include <cstdint>
#include <optional>
#include <span>

#include "EcChanMapBits.h"
#include "NetCtxtConst.h"
#include "WdmNetCtxt.h"

namespace vexo {

struct AioSide {
    bool input;
    std::uint32_t addrBias;

    std::uint16_t& MapCount(WdmNetCtxt& ctxt) const { return input ? ctxt.NumAiChMap : ctxt.NumAoChMap; }
    TEcAioChanMap* Maps(WdmNetCtxt& ctxt) const { return input ? ctxt.AiChMap : ctxt.AoChMap; }
};

inline constexpr AioSide kAiSide{true, kInputAddrBias};
inline constexpr AioSide kAoSide{false, 0};

inline constexpr std::uint32_t kAioSigned = 0;
inline constexpr std::uint32_t kAioUnsigned = 1;
inline constexpr std::uint32_t kAioScaleRange = 0;
inline constexpr std::uint32_t kAioScaleGain = 1;

// One analog channel's field and scale as read from its map record.
struct AioField {
    std::uint32_t byte;       // image byte of the first bit
    unsigned startBit;        // 0-7
    unsigned bits;            // 1-32
    std::uint32_t dataType;   // 0 signed, 1 unsigned
    std::uint32_t scaleType;  // 0 range, 1 gain
    float scaleMin;           // lower end of the range, or the gain
    float scaleMax;
};

// The channel's field, checked against the image: -70 no context, -30 a
// channel not below the bounded count, -90 a field outside the image or no
// image (`haveImage` false), -100 a start bit above 7 or a length of 0 (or
// above 32).
std::optional<AioField> AioFieldOf(const AioSide& side, WdmNetCtxt* ctxt, std::uint32_t chan, bool haveImage,
                                   int* error);
// The record a slave-local channel names: the slave's own `localChan`-th
// record in table order. -70, -25 no slave with the station address, -30 a
// negative channel or one past the slave's records.
std::optional<std::uint32_t> AioLocalRecord(const AioSide& side, int net, std::uint16_t staAddr,
                                            std::int32_t localChan, int* error);
// Slave index of channel `chan` (-30 and 0 when the channel is not below the
// bounded count, -70 and 0 without a context).
std::uint32_t AioSlaveIndex(const AioSide& side, int net, std::uint32_t chan, int* error);
// The map count as stored, not bounded (-70 and 0 without a context).
std::uint32_t AioNumChannels(const AioSide& side, int net, int* error);

// The field's raw value: exactly its bits, sign-extended for a signed field.
std::uint32_t ReadAioRaw(const PdoImage& image, const AioField& field, bool signExtend);
void WriteAioRaw(PdoImage& image, const AioField& field, std::uint32_t raw);

// The value in the scale (min, max) of a raw value read from the field:
// range scaling over the field's range or min x raw for a gain; 0.0 for
// another data or scale type. `span` is max - min as the caller forms it
// (single precision for a map's scale, double for a caller's).
double ScaleAioRaw(const AioField& field, std::uint32_t raw, double min, double span);

// The raw value of `value` in the scale (min, span), cut toward zero and
// clamped to the field's range, so that a value beyond the range drives the
// output to that end. -100 for a span within 1e-10 of 0 or another data or
// scale type; -60 for a value that is not a number.
std::optional<std::uint32_t> UnscaleAioValue(const AioField& field, double value, double min, double span,
                                             int* error);

// A map's span, formed in single precision.
inline double MapSpan(float min, float max) { return static_cast<double>(max - min); }

}  // namespace vexo
