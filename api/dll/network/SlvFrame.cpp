#include "SlvFrame.h"

#include "ExportPrecheck.h"
#include "NetCtxtConst.h"
#include "SlaveChecks.h"
#include "VexoEcatErrCode.h"

namespace vexo {

SlvTarget SlvPrecheckByIndex(int net, int slvIdx) {
    if (const int code = NetPrecheckCode(net)) return {code, 0};
    // An index the slave table cannot hold is refused before it could be
    // cut to 16 bits and name another slave.
    if (slvIdx < 0 || slvIdx >= static_cast<int>(kMaxSlaves)) return {ecErr_BadSlave, 0};
    const auto index = static_cast<std::uint16_t>(slvIdx);
    int error = ecErr_None;
    if (!_ecSlv_IsValidIndex(net, index, &error)) return {error, 0};
    return {ecErr_None, index};
}

SlvTarget SlvPrecheckByAddr(int net, std::uint16_t staAddr) {
    if (const int code = NetPrecheckCode(net)) return {code, 0};
    int error = ecErr_None;
    if (!_ecSlv_IsValidAddr(net, staAddr, &error)) return {error, 0};
    const int index = _ecSlv_AddrToIndex(net, staAddr, &error);
    if (index < 0) return {error != ecErr_None ? error : ecErr_BadSlave, 0};
    return {ecErr_None, static_cast<std::uint16_t>(index)};
}

}  // namespace vexo
