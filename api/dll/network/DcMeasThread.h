#pragma once
// The on-demand distributed-clock measurement of a network: one thread per
// network in the process that starts it. The thread waits (at most 12 s)
// until no other set-up of the network runs and marks the network
// (NetFlags 0x800) for the time it runs; it measures in up to three
// attempts, stopping the ports of redundancy lines, writes the delays and
// offsets, restores the slaves' loop control, adds the ring segment of each
// redundancy line in a second phase, closes the board's set-up phase and,
// on success, rewrites the network's section of the cache. An abort request
// ends it at the next stage (it then counts as failed).

#include "WdmNetEntry.h"

namespace vexo {

inline constexpr unsigned kDcMeasStartWaitMs = 10000;
inline constexpr unsigned kDcMeasStartPollMs = 5;
inline constexpr unsigned kDcSetupMarkWaitMs = 12000;

// Starts the network's measurement (after ending one that still runs) and
// waits up to 10 s for the thread to run or have run: true then.
bool _ecNet_DCMeas_StartThread(int net, TWdmNetEntry& entry);
// Asks the measurement to stop and waits, without limit, until it no
// longer runs. True.
bool _ecNet_DCMeas_Abort(TWdmNetEntry& entry);
// The board closes: the measurement is asked to stop and its thread joined.
void _ecNet_DCMeas_OnBoardClose(TWdmNetEntry& entry);

// The thread's body.
int _ecNet_DCMeas_Thread(int net, TWdmNetEntry& entry);

}  // namespace vexo
