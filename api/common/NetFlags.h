#pragma once
// Bits of WdmNetCtxt::NetFlags, the status word of a network that the driver
// and every process change bit by bit (see SharedWord.h for the atomic access).

#include <cstdint>

#include "SharedWord.h"

namespace vexo::NetFlags {

inline constexpr BitField NetCount{0, 2};             // networks of the board; network 0's word only
inline constexpr std::uint32_t NetCountMask = 0x3;
inline constexpr std::uint32_t Cycling = 0x8;         // cycle interrupts arriving
inline constexpr std::uint32_t HostTablesBuilt = 0x10;  // slave and axis tables built; output DMA runs
inline constexpr std::uint32_t RestartCheck = 0x20;   // the board may have lost its configuration
inline constexpr std::uint32_t CfgFileLoading = 0x40; // configuration-file download in progress
inline constexpr std::uint32_t SlvStateRefresh = 0x80;  // full slave-state refresh wanted
inline constexpr std::uint32_t CfgStarted = 0x100;    // configuration write just started
inline constexpr std::uint32_t ErrCntPoll = 0x200;    // ESC error-counter poll enabled
inline constexpr std::uint32_t MemLogResize = 0x400;  // memory-log resize requested; network 0's word only
inline constexpr std::uint32_t DcSetupRunning = 0x800;  // distributed-clock set-up running
inline constexpr std::uint32_t ReverseSlvFound = 0x1000;  // a reverse-connected slave was found
// The network's process data run (it was brought to SAFE-OP or above): an
// input image comes every cycle. Below, nothing the image shows changes.
inline constexpr std::uint32_t ProcessData = 0x2000;
// The house-keeping downloads the network's saved configuration: a device
// load that waits for the network waits for the end of this download and
// then reads its outcome in SavedCfgError.
inline constexpr std::uint32_t SavedCfgDownloading = 0x4000;

}  // namespace vexo::NetFlags
