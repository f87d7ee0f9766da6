#pragma once
// Before the boards close: the outputs an application wrote last must reach
// the board, but no output transfer runs once the process's handles are
// closed. So every network whose outputs the driver sends (cycling, with
// host tables, in OP) is given an output transfer that started after the
// wait began, bounded by three of its cycles and 100 ms.

class CWdmMgr;

namespace vexo {

// Input cycles counted before an output transfer is known to have started
// after the wait began: the driver starts each cycle's output transfer with
// its input transfer, and the first cycle counted may be one started before.
inline constexpr unsigned kOutputFlushCycles = 2;
inline constexpr unsigned kOutputFlushCycleBound = 3;
inline constexpr unsigned kOutputFlushSlackMs = 100;

void _ecNet_WaitForOutputTransfers(const CWdmMgr& mgr);

}  // namespace vexo
