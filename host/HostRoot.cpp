/*
 * Works out the instance root from the environment and the device folder beneath it, without
 * creating either.
 */
#include "HostRoot.h"

#include <string>

#include "DeviceProtocol.h"
#include "InstanceRootRule.h"

namespace host {

std::filesystem::path DefaultInstanceRoot() { return vexo::InstanceRootFromEnvironment(); }

std::filesystem::path DeviceInterfaceFolder(const std::filesystem::path& root) {
  return root / "dev" / std::string(devproto::kInterfaceFolder);
}

}  // namespace host
