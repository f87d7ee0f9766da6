#pragma once
// The house-keeping and queue-feeder threads of the process, started by
// device load and stopped by device unload and library detach.
//
// House-keeping: every process's thread tries every 50 ms to win the global
// election "VexoECATSDK_HouseKeep_Global"; until it wins it only follows the
// logging settings and the memory log's resize requests. The winner holds
// the name until its thread ends and, while the devices are loaded, runs a
// pass every 2 ms: logging settings, the network duties of every network in
// ascending number, and every 100 ms the distributed-clock and link monitor.
//
// Queue feeder: 3 s after its start, then every 10 ms while the devices are
// loaded, it feeds the list-motion and point-table channels this process
// owns.

#include <cstdint>

namespace vexo {

inline constexpr const char* kHouseKeepElectionName = "VexoECATSDK_HouseKeep_Global";
inline constexpr unsigned kElectionPeriodMs = 50;
inline constexpr unsigned kHouseKeepPassMs = 2;
inline constexpr unsigned kDcMonitorPeriodMs = 100;
inline constexpr unsigned kQueueFeedStartDelayMs = 3000;
inline constexpr unsigned kQueueFeedPeriodMs = 10;
inline constexpr unsigned kThreadStopWaitMs = 2000;

// Starts each thread that does not run; writes 0 through err. True.
bool _ecGn_StartHouseKeep(int* err);
// Asks both threads to stop and waits at most 2000 ms for each. True.
bool _ecGn_StopHouseKeep();
// Waits without limit for both threads to end after a stop; nothing that
// they use may be closed or destroyed before.
void _ecGn_JoinHouseKeep();

// Whether this process holds the election now.
bool _ecGn_IsHouseKeeper();
// In a forked child: the parent's house-keeping thread (and its election)
// is not this process's.
void _ecGn_ForgetHouseKeepInForkedChild();
// House-keeping passes this process has run while elected and loaded.
std::uint64_t _ecGn_HouseKeepPassCount();

}  // namespace vexo
