#pragma once
// Duties of the house-keeping and queue-feeder threads that belong to other
// families. The threads call them at their places; each does nothing until
// its family brings the body (drive re-initialisation, output
// synchronisation, ESC error-counter poll, distributed-clock and link
// monitor, list-motion and point-table feeders).

#include <array>
#include <cstdint>

#include "WdmNetCtxt.h"

namespace vexo {

// One output-synchronisation handshake byte per slave index of a port.
inline constexpr std::size_t kOutSyncTableSize = 1024;
using TOutSyncTable = std::array<std::uint8_t, kOutSyncTableSize>;

// Drive re-initialisation of the axes of a servo slave (axis type 1) that
// entered OP: modes of operation and the drive output mask
// (motion/DriveReinit.cpp).
void _ecmSx_ReinitDriveAxes(int net, int slvIdx);

// Output synchronisation (network/OutputSync.cpp): reads the handshake
// bytes of the network's port into `table` (true when read).
bool _ecNet_ReadOutSyncTable(int net, TOutSyncTable& table);

// ESC error-counter poll (EscErrCntPoll.cpp): one slave per 20 ms while enabled.
void _ecNet_PollEscErrCnt(int net, WdmNetCtxt& ctxt);

// Distributed-clock and link monitor of every network, every 100 ms.
void _ecNet_MonitorDcLink();

// Queue feeders: send the queued commands of the list-motion and
// point-table channels this process owns.
void _ecmLm_FlushAll();
void _ecmPtm_FlushAll();

}  // namespace vexo
