#include "network/SlaveFrame.h"

#include "EcErrCode.h"
#include "ExportPrecheck.h"
#include "SlaveChecks.h"

namespace vexo {

int SlaveFrameByIndex(int net, std::uint16_t slvIdx) {
    if (const int code = NetPrecheckCode(net)) return code;
    int error = ecErr_None;
    return _ecSlv_IsValidIndex(net, slvIdx, &error) ? ecErr_None : error;
}

int SlaveFrameByAddr(int net, std::uint16_t staAddr, std::uint16_t& slvIdx) {
    if (const int code = NetPrecheckCode(net)) return code;
    int error = ecErr_None;
    const int index = _ecSlv_AddrToIndex(net, staAddr, &error);
    if (index < 0) return error != ecErr_None ? error : ecErr_BadSlave;
    slvIdx = static_cast<std::uint16_t>(index);
    return ecErr_None;
}

}  // namespace vexo
