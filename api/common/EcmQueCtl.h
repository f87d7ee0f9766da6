#pragma once
// Control record of a list-motion or point-table channel in the shared
// context (LmCtl, PtmCtl): both use the same layout. Written by the channel's
// owner process and by Begin/End of any process, without a lock.

#include <cstddef>
#include <cstdint>

#include "SharedWord.h"

struct TEcmLmCtl {
    std::uint32_t Flags;         // see vexo::QueCtlFlags
    std::int32_t HostQueDepth;   // queued commands at which the host queue is full
    std::uint32_t AxisMaskLo;    // point table: axes 0-31 of the channel
    std::uint32_t AxisMaskHi;    // point table: axes 32-63
    std::uint32_t OwnerPid;      // process that began the channel, 0 for none
    std::uint8_t Reserved[64];
};
using TEcmPtmCtl = TEcmLmCtl;
static_assert(sizeof(TEcmLmCtl) == 84);
static_assert(offsetof(TEcmLmCtl, Flags) == 0);
static_assert(offsetof(TEcmLmCtl, HostQueDepth) == 4);
static_assert(offsetof(TEcmLmCtl, AxisMaskLo) == 8);
static_assert(offsetof(TEcmLmCtl, AxisMaskHi) == 12);
static_assert(offsetof(TEcmLmCtl, OwnerPid) == 16);
static_assert(offsetof(TEcmLmCtl, Reserved) == 20);

namespace vexo::QueCtlFlags {
inline constexpr BitField Active{0, 1};
inline constexpr BitField QueFullMode{1, 2};  // 0 fail at once when full, 1-3 wait for room
inline constexpr std::uint32_t kActive = Active.mask();
}  // namespace vexo::QueCtlFlags

namespace vexo {

// A channel whose owner process has ended is reclaimed in two steps: the
// driver takes the owner away when that process's handle closes, leaving
// the channel active without an owner, and the house-keeping process ends
// it, which frees its axes and tells the board. Both steps change the owner
// only from the value they expect, so that a Begin of another process in
// between keeps its channel.

// The driver's step: true when the channel was `ownerPid`'s and is now nobody's.
inline bool OrphanChannel(TEcmLmCtl& ctl, std::uint32_t ownerPid) {
    return ownerPid != 0 && TestBits(ctl.Flags, QueCtlFlags::kActive) &&
           ExchangeSharedIf(ctl.OwnerPid, ownerPid, std::uint32_t{0});
}

// The house-keeping process's step: true when the channel was active without
// an owner and `claimer` owns it now (and so may end it).
inline bool ClaimOrphanChannel(TEcmLmCtl& ctl, std::uint32_t claimer) {
    return TestBits(ctl.Flags, QueCtlFlags::kActive) && ExchangeSharedIf(ctl.OwnerPid, std::uint32_t{0}, claimer);
}

}  // namespace vexo
