#pragma once
// Where an instance of the system keeps its run-time files (device sockets,
// named objects, folders standing in for the Windows ones). The application
// side's platform layer and the driver host follow this one rule, so that
// they meet without settings: VEXOECAT_ROOT when set; else /run/vexoecat when
// it can be used, else $XDG_RUNTIME_DIR/vexoecat, else /tmp/vexoecat-<uid>.
// Read on every call so that a test can give each case its own root.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vexo {

inline bool UsableRootFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// The last resort: a root of this user's own under /tmp.
inline std::filesystem::path PrivateFallbackRoot() { return "/tmp/vexoecat-" + std::to_string(::getuid()); }

inline std::filesystem::path InstanceRootFromEnvironment() {
  if (const char* root = std::getenv("VEXOECAT_ROOT"); root != nullptr && *root != '\0') {
    return root;
  }
  if (std::filesystem::path run = "/run/vexoecat"; UsableRootFolder(run)) {
    return run;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    if (std::filesystem::path dir = std::filesystem::path(runtime) / "vexoecat"; UsableRootFolder(dir)) {
      return dir;
    }
  }
  return PrivateFallbackRoot();
}

}  // namespace vexo
