#pragma once
// The checks every ecSlv_ export makes after its entry line and before its
// own argument tests, in this order: the network precheck (-20, -9; see
// ExportPrecheck.h), then the slave: by index (an _A export) the index must
// be below the network's slave count, by station address (no suffix) some
// slave must carry the address, which is then turned into that slave's
// index. A refused slave is -25 (-70 when the network has no context).
//
//   const SlvTarget slave = SlvPrecheckByIndex(nNetID, nSlvIdx);
//   if (slave.code != 0) return trace.ReturnEarly(0, slave.code, pErrCode);
//   ... work on slave.index ...

#include <cstdint>

namespace vexo {

struct SlvTarget {
    int code = 0;              // 0: go on
    std::uint16_t index = 0;   // the slave index, valid when code is 0
};

SlvTarget SlvPrecheckByIndex(int net, int slvIdx);
SlvTarget SlvPrecheckByAddr(int net, std::uint16_t staAddr);

}  // namespace vexo
