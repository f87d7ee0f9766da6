#pragma once
// The network a configuration file is meant for: the device's first network
// plus the network within the device.

namespace vexo {

// 0 with the network, -130 when the device's information cannot be read,
// -20 when the device has no such network.
int FindCfgFileNet(int devIdx, int netInDev, int& net);

}  // namespace vexo
