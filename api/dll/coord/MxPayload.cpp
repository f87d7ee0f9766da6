/*
 * Turns a caller's axis list into board masks and, for position moves, reorders the values to
 * match the ascending mask bits.
 */
#include "MxPayload.h"

namespace vexo {

MxAxisMasks MxMasksOf(std::span<const int> axes) {
    MxAxisMasks masks{};
    for (const int axis : axes) SetAxisBit(masks, axis);
    return masks;
}

MxVelocityPayload MxVelocityPayloadOf(std::span<const int> axes, std::span<const int> directions) {
    MxVelocityPayload payload{MxMasksOf(axes), {}};
    // Reads `directions` by list index, so it must be at least as long as `axes`.
    for (std::size_t i = 0; i < axes.size(); ++i) SetAxisBit(payload.Directions, axes[i], directions[i] != 0);
    return payload;
}

// Axes 5, 2, 5 with values 10, 20, 30 give 20, 10, 30 and a length of 8 + 24 = 32.
std::uint16_t MxValuesPayloadOf(std::span<const int> axes, std::span<const double> values, MxValuesPayload& out) {
    out = MxValuesPayload{MxMasksOf(axes), {}};
    std::size_t next = 0;
    for (int axis = 0; axis < static_cast<int>(kMaxAxes); ++axis) {
        if (!HasAxisBit(out.Masks, axis)) continue;
        for (std::size_t i = 0; i < axes.size() && next < kMaxMxEntries; ++i) {
            if (axes[i] == axis) out.Values[next++] = values[i];
        }
    }
    return static_cast<std::uint16_t>(offsetof(MxValuesPayload, Values) + sizeof(double) * next);
}

}  // namespace vexo
