#pragma once
// Marks one process sets in a network's NetFlags to hold the other
// processes off while it works: a configuration-file download, the
// house-keeping's download of the saved configuration, a distributed-clock
// set-up. They are taken and given back through the driver (requests 890
// and 891), which keeps which handle holds each one and gives back what a
// handle still holds when it closes: a mark ends with the process that set
// it, also when that process is killed in the middle of its work.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "NetFlags.h"

namespace vexo::NetMarks {

struct OwnedMark {
    std::uint32_t bit;
    // Bits cleared together with the mark when its last holder ended
    // without giving it back.
    std::uint32_t clearedWithEndedHolder;
};

inline constexpr std::array<OwnedMark, 3> kOwned = {{
    // A download cut off leaves the board and the tables as they stand;
    // device load asks the board whether it still holds its configuration.
    {NetFlags::CfgFileLoading, 0},
    // Its outcome never reached the loads that wait for it: the network is
    // downloaded again.
    {NetFlags::SavedCfgDownloading, NetFlags::HostTablesBuilt},
    {NetFlags::DcSetupRunning, 0},
}};

// The place of `bit` in kOwned; none for a bit that is no owned mark (or
// several bits at once).
constexpr std::optional<std::size_t> IndexOf(std::uint32_t bit) {
    for (std::size_t i = 0; i < kOwned.size(); ++i)
        if (kOwned[i].bit == bit) return i;
    return std::nullopt;
}

// Request slots of 890 (take) and 891 (give). A take that is exclusive is
// refused while the mark is set, by whoever set it.
inline constexpr std::size_t kSlotNet = 1;
inline constexpr std::size_t kSlotMark = 2;
inline constexpr std::size_t kSlotExclusive = 3;
// Reply of 890: result 0 and this many data bytes, a 32-bit 1 when the
// handle now holds the mark, 0 when an exclusive take was refused.
inline constexpr std::size_t kTakeReplyBytes = 4;

}  // namespace vexo::NetMarks
