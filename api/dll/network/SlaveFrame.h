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

// The same as one value, for exports whose bodies serve both forms:
//
//   const SlvTarget slave = SlaveTargetByIndex(nNetID, nSlvIdx);
//   if (slave.code != 0) return trace.ReturnEarly(0, slave.code, pErrCode);
//   ... work on slave.index ...
//
// An index given as int is refused (-25) when the slave table cannot hold
// it, before it could be cut to 16 bits and name another slave.
struct SlvTarget {
    int code = 0;              // 0: go on
    std::uint16_t index = 0;   // the slave index, valid when code is 0
};
SlvTarget SlaveTargetByIndex(int net, int slvIdx);
SlvTarget SlaveTargetByAddr(int net, std::uint16_t staAddr);

}  // namespace vexo
