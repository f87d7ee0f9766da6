#pragma once
// Where the host publishes its devices: the instance root of the rule the
// application side's platform layer follows too (InstanceRootRule.h).

#include <filesystem>

namespace host {

// The root the rule picks, without making it: a root the host makes itself
// gets the access of its user and group (PrepareInstanceFolders).
std::filesystem::path DefaultInstanceRoot();

// "<root>/dev/{interface class}": the folder that holds the device sockets.
std::filesystem::path DeviceInterfaceFolder(const std::filesystem::path& root);

}  // namespace host
