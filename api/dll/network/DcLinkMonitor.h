#pragma once
// The distributed-clock and link monitor the elected house-keeping process
// runs every 100 ms, and the board's DC-ready bit it looks at.

namespace vexo {

// A set-up mark (NetFlags 0x800) older than this is dropped.
inline constexpr unsigned kDcSetupMarkStaleMs = 60000;

// Bit 4 of the network's state word in the board's memory.
bool _ecNet_IsDcReady(int net);
// Slaves below the configured count whose state byte is not 0.
int _ecNet_CountPresentSlaves(int net);

}  // namespace vexo
