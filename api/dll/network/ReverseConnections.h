#pragma once
// Reverse-connected slaves: a slave whose ports did not see the master's
// frame in the order 0, 3, 1, 2 starting with port 0. The test marks them in
// the shared slave table (bit 3 of word 0, positions below 1000) and keeps
// the network's mark (NetFlags 0x1000); the marks describe the last test.

#include <string>

#include "DcWork.h"

namespace vexo {

// Scans, reads every slave and latches the receive times, then tests. The
// scanned count goes to `scanned` (may be null; 0 when the scan failed).
// 0 without a test when the scan failed, found fewer than 2 slaves or the
// latch failed.
int _ecNet_CheckReverseConnections(int net, int* scanned, bool showBox);
// The test on records whose receive times are latched: marks them and the
// slave table, sets or clears the network's mark and returns the number of
// reverse-connected slaves; with no records it returns 0 and marks nothing.
// With `showBox` the list is shown in a warning box.
int _ecNet_DetectReverseConnections(int net, TEcDcTopo& topo, bool showBox);
// The warning that lists the marked records, four to a line.
std::string _ecNet_ReverseConnectionText(const TEcDcTopo& topo);

}  // namespace vexo
