#pragma once
// Where an instance of the system keeps its run-time files (device sockets,
// named objects, folders standing in for the Windows ones). The application
// side's platform layer and the driver host follow this one rule, so that
// they meet without settings: VEXOECAT_ROOT when set; else /run/vexoecat when
// it can be used, else $XDG_RUNTIME_DIR/vexoecat, else /tmp/vexoecat-<uid>.
// Read on every call so that a test can give each case its own root.
//
// An application makes the folder it picks when it is not there yet; the
// host and its tools leave it to be made by the host, which gives it its
// own user's and group's access (a folder made here would get the default
// access, which shuts the host's group out of the root).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vexo {

// What the rule does with a candidate folder that is not there yet.
enum class MissingRoot {
  Make,   // makes it (with every missing folder above it)
  Leave,  // leaves it, and takes it when this process could make it
};

inline bool UsableRootFolder(const std::filesystem::path& dir, MissingRoot missing = MissingRoot::Make) {
  std::error_code ec;
  if (missing == MissingRoot::Make) std::filesystem::create_directories(dir, ec);
  if (std::filesystem::exists(dir, ec) || missing == MissingRoot::Make) {
    return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
  }
  // The nearest folder there is above it is where making it would begin.
  std::filesystem::path existing = dir;
  while (existing.has_relative_path() && !std::filesystem::exists(existing, ec)) existing = existing.parent_path();
  return std::filesystem::is_directory(existing, ec) && ::access(existing.c_str(), W_OK | X_OK) == 0;
}

// The last resort: a root of this user's own under /tmp.
inline std::filesystem::path PrivateFallbackRoot() { return "/tmp/vexoecat-" + std::to_string(::getuid()); }

inline std::filesystem::path InstanceRootFromEnvironment(MissingRoot missing = MissingRoot::Make) {
  if (const char* root = std::getenv("VEXOECAT_ROOT"); root != nullptr && *root != '\0') {
    return root;
  }
  if (std::filesystem::path run = "/run/vexoecat"; UsableRootFolder(run, missing)) {
    return run;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    if (std::filesystem::path dir = std::filesystem::path(runtime) / "vexoecat"; UsableRootFolder(dir, missing)) {
      return dir;
    }
  }
  return PrivateFallbackRoot();
}

}  // namespace vexo
