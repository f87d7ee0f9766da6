#pragma once
// Where this instance of the system keeps its files: device sockets, named
// objects, the stand-ins for the Windows and System folders and the drives
// that Windows paths refer to. Only the platform layer reads the environment.
// Nothing under the root is used before the root passed its checks
// (RootTrust.h): the paths below come only for a root that did.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace win {

// VEXOECAT_ROOT when set; else /run/vexoecat when it can be used, else
// $XDG_RUNTIME_DIR/vexoecat, else /tmp/vexoecat-<uid>. Read on every call so
// that a test can give each case its own root (the root held for the
// environment as it stands, once one is).
std::filesystem::path InstanceRoot();

// The path of a folder below the instance root ("dev", "ipc", "win", "sys",
// ...), which need not be there yet: what is made or opened under it is made
// and opened beneath the held root (RootTrust.h), the folder made with it.
// nullopt, with errno EACCES, when the root may not be used.
std::optional<std::filesystem::path> InstanceDir(std::string_view name);

// Translates a Windows path text into a Linux path: every '\' becomes '/',
// and a leading drive "X:" maps to <root>/drives/x. Other paths are returned
// with only the separators changed. nullopt, with errno EACCES, for a path
// under the instance root when the root may not be used.
std::optional<std::string> TranslatePath(std::string_view windowsPath);

}  // namespace win
