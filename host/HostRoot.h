#pragma once
// Where the host publishes its devices. Follows the same rule as the
// application side's platform layer, so that both meet without settings:
// VEXOECAT_ROOT when set; else /run/vexoecat when usable, else
// $XDG_RUNTIME_DIR/vexoecat, else /tmp/vexoecat-<uid>.

#include <filesystem>

namespace host {

std::filesystem::path DefaultInstanceRoot();

// "<root>/dev/{interface class}": the folder that holds the device sockets.
std::filesystem::path DeviceInterfaceFolder(const std::filesystem::path& root);

}  // namespace host
