#pragma once
// Opening and closing all boards for device load and unload, the boot wait,
// and the question whether a board is loaded.

#include <cstdint>

namespace vexo {

// Boot wait gives up on a network that is not cycling once the machine has
// been running this long.
inline constexpr std::uint32_t kBootWaitUptimeMs = 60000;
// Device load waits this long for the cycling networks to get host tables.
inline constexpr std::uint32_t kHostTablesWaitMs = 20000;

void _ecGn_SetBootWaitMode(std::uint8_t mode);
std::uint8_t _ecGn_GetBootWaitMode();
// Replaces the wait for the host tables (tests that watch it run out); 0
// restores kHostTablesWaitMs.
void _ecGn_SetHostTablesWaitMs(std::uint32_t ms);

// Opens the boards, starts the threads and brings each network to a known
// state; true when no error occurred (the error goes through err).
bool _ecGn_OpenAllDevices(int* err);
// Stops the threads and, when loaded, closes the boards and the output
// mutexes. True.
bool _ecGn_CloseAllDevices(int* err);
bool _ecGn_IsDevLoaded(int devIdx, int* err);

}  // namespace vexo
