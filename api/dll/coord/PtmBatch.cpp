/*
 * Checks a queued payload before it is read as a point, and packs a point into its batch item.
 */
#include "PtmBatch.h"

#include <cstring>

namespace vexo {

std::optional<TEcmPtmPoint> PtmPointOf(std::span<const std::byte> payload) {
    if (payload.size() != sizeof(TEcmPtmPoint)) return std::nullopt;
    TEcmPtmPoint point;
    std::memcpy(&point, payload.data(), sizeof point);
    if (point.PosCount > kMaxPtmPositions) return std::nullopt;
    return point;
}

void WritePtmItem(const TEcmPtmPoint& point, std::byte* out) {
    const std::uint32_t head = PtmItemHead(point);
    std::memcpy(out, &head, sizeof head);
    // Copies just the used positions: two make an item of 4 + 16 = 20 bytes.
    std::memcpy(out + sizeof head, point.Pos, sizeof(double) * point.PosCount);
}

}  // namespace vexo
