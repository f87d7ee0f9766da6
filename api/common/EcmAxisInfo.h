#pragma once
// Axis-table entry of the shared context (AxisTbl), 24 bytes per axis.

#include <cstddef>
#include <cstdint>

#include "NetCtxtConst.h"
#include "SharedWord.h"

struct TEcmAxisInfo {
    std::uint32_t Flags;    // see vexo::AxisFlags
    std::uint16_t StsOfs;   // byte offset of the axis's TEcmAxisStatus in InPDOImage
    std::int16_t SlvIdx;    // slave of the axis, -1 for none
    double UnitDist;        // counts per user unit of distance
    double UnitSpeed;       // counts per user unit of speed
};
static_assert(sizeof(TEcmAxisInfo) == 24);
static_assert(offsetof(TEcmAxisInfo, Flags) == 0);
static_assert(offsetof(TEcmAxisInfo, StsOfs) == 4);
static_assert(offsetof(TEcmAxisInfo, SlvIdx) == 6);
static_assert(offsetof(TEcmAxisInfo, UnitDist) == 8);
static_assert(offsetof(TEcmAxisInfo, UnitSpeed) == 16);

namespace vexo::AxisFlags {

inline constexpr BitField Configured{0, 1};
inline constexpr BitField MovePending{1, 1};
inline constexpr BitField StsRecType{4, 4};    // status-record type 0-3
inline constexpr BitField PendPdoIdx{8, 16};   // LastPDOIdx when the pending move was posted
inline constexpr BitField LmIdx{24, 5};        // owning list-motion channel
inline constexpr BitField SubAxis{29, 2};      // sub-axis of a multi-axis drive
inline constexpr BitField DoMaskSet{31, 1};    // drive output bit mask set

inline constexpr std::uint32_t kConfigured = Configured.mask();
inline constexpr std::uint32_t kMovePending = MovePending.mask();
inline constexpr std::uint32_t kDoMaskSet = DoMaskSet.mask();
inline constexpr std::uint32_t kLmIdxNone = 0x1F;

// The owning list-motion channel read as a signed 5-bit number: 0x1F is -1, none.
constexpr int SignedLmIdx(std::uint32_t flags) {
    const int raw = static_cast<int>(LmIdx.get(flags));
    return raw >= 16 ? raw - 32 : raw;
}

}  // namespace vexo::AxisFlags

namespace vexo {

// Largest status-record offset whose 16-bit motion state (at offset + 2)
// still lies inside the input image.
inline constexpr std::uint16_t kMaxAxisStsOfs = kPdoImageSize - 4;

}  // namespace vexo
