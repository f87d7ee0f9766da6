#include "CfgFileTarget.h"

#include "VexoEcatSdk.h"

namespace vexo {

int FindCfgFileNet(int devIdx, int netInDev, int& net) {
    TEcDevInfo info{};
    if (ecGn_GetDevInfo(devIdx, &info, nullptr) == 0) return ecErr_FileRead;
    // A network number past the device's own would name another board's network.
    if (netInDev < 0 || netInDev >= info.NumNets) return ecErr_BadNet;
    net = info.NetIdx + netInDev;
    return ecErr_None;
}

}  // namespace vexo
