#pragma once
// Steps 2 and 3 of every ecSlv_ export's frame, after its entry line: the
// network precheck (-20, -9) and the slave test. An _A export names the
// slave by index (-25 unless below the slave count); an export without
// suffix names it by station address (-25 when no slave has it) and works
// on that slave's index. Each gives 0 when the export may go on, else the
// code it reports:
//
//   if (const int code = SlaveFrameByIndex(net, slvIdx)) return trace.ReturnEarly(0, code, err);

#include <cstdint>

namespace vexo {

int SlaveFrameByIndex(int net, std::uint16_t slvIdx);
// On success `slvIdx` is the index of the slave with station address `staAddr`.
int SlaveFrameByAddr(int net, std::uint16_t staAddr, std::uint16_t& slvIdx);

}  // namespace vexo
