/*
 * Decides whether a slave call may go on, running the network precheck before the slave test so
 * that a network fault is reported first. The variants with a target wrap the two plain ones and
 * return code and index together.
 */
#include "network/SlaveFrame.h"

#include "EcErrCode.h"
#include "ExportPrecheck.h"
#include "NetCtxtConst.h"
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
    // A negative index always yields a nonzero code, even if the lookup gave no error, so slvIdx
    // is never taken as set.
    if (index < 0) return error != ecErr_None ? error : ecErr_BadSlave;
    slvIdx = static_cast<std::uint16_t>(index);
    return ecErr_None;
}

SlvTarget SlaveTargetByIndex(int net, int slvIdx) {
    if (const int code = NetPrecheckCode(net)) return {code, 0};
    // Tested before the cast, since 65537 cut to 16 bits would name slave 1.
    if (slvIdx < 0 || slvIdx >= static_cast<int>(kMaxSlaves)) return {ecErr_BadSlave, 0};
    const auto index = static_cast<std::uint16_t>(slvIdx);
    return {SlaveFrameByIndex(net, index), index};
}

SlvTarget SlaveTargetByAddr(int net, std::uint16_t staAddr) {
    SlvTarget target;
    target.code = SlaveFrameByAddr(net, staAddr, target.index);
    return target;
}

}  // namespace vexo
