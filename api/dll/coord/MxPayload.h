#pragma once
// Payloads of the multi-axis commands: two 32-bit axis masks (axes 0-31 and
// 32-63) and, for the position moves, one value per list entry in ascending
// axis order. Packed as the board reads them; bytes no field names are zero.

#include <cstddef>
#include <cstdint>
#include <span>

#include "NetCtxtConst.h"

namespace vexo {

namespace MxCmd {
inline constexpr int kTarget = 0;
inline constexpr std::uint16_t kVelocity = 200;
inline constexpr std::uint16_t kRelative = 201;
inline constexpr std::uint16_t kAbsolute = 202;
inline constexpr std::uint16_t kStop = 203;
}  // namespace MxCmd

// Entries a list may hold: the position moves carry one value per entry.
inline constexpr int kMaxMxEntries = 64;

#pragma pack(push, 1)
struct MxAxisMasks {
    std::uint32_t Lo;  // bit a: axis a (0-31)
    std::uint32_t Hi;  // bit a - 32: axis a (32-63)
};
// Command 200.
struct MxVelocityPayload {
    MxAxisMasks Masks;
    MxAxisMasks Directions;  // bit set: a non-zero direction value
};
// Commands 201, 202; 8 + 8 x entries bytes are sent.
struct MxValuesPayload {
    MxAxisMasks Masks;
    double Values[kMaxMxEntries];
};
// Command 203.
struct MxStopPayload {
    MxAxisMasks Masks;
    std::uint8_t StopMode;
    std::uint8_t Reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(MxVelocityPayload) == 16);
static_assert(offsetof(MxValuesPayload, Values) == 8 && sizeof(MxValuesPayload) == 520);
static_assert(sizeof(MxStopPayload) == 12);

inline void SetAxisBit(MxAxisMasks& masks, int axis, bool on = true) {
    std::uint32_t& word = axis < 32 ? masks.Lo : masks.Hi;
    const std::uint32_t bit = 1u << (axis % 32);
    word = on ? (word | bit) : (word & ~bit);
}
inline bool HasAxisBit(const MxAxisMasks& masks, int axis) {
    return ((axis < 32 ? masks.Lo : masks.Hi) >> (axis % 32) & 1u) != 0;
}

// The masks of a list of valid axes (0-63).
MxAxisMasks MxMasksOf(std::span<const int> axes);
// Masks and direction bits; when an axis is listed twice its last entry decides.
MxVelocityPayload MxVelocityPayloadOf(std::span<const int> axes, std::span<const int> directions);
// Masks and values: axis by axis from 0 to 63, the values of every entry
// naming that axis in list order, so the values count as many as the list.
// Returns the bytes to send (8 + 8 x entries).
std::uint16_t MxValuesPayloadOf(std::span<const int> axes, std::span<const double> values, MxValuesPayload& out);

}  // namespace vexo
