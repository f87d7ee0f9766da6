#include "HostRoot.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "DeviceProtocol.h"

namespace host {
namespace {

bool UsableFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::filesystem::path DefaultInstanceRoot() {
  if (const char* root = std::getenv("VEXOECAT_ROOT"); root != nullptr && *root != '\0') {
    return root;
  }
  if (std::filesystem::path run = "/run/vexoecat"; UsableFolder(run)) {
    return run;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    if (std::filesystem::path dir = std::filesystem::path(runtime) / "vexoecat"; UsableFolder(dir)) {
      return dir;
    }
  }
  return "/tmp/vexoecat-" + std::to_string(::getuid());
}

std::filesystem::path DeviceInterfaceFolder(const std::filesystem::path& root) {
  return root / "dev" / std::string(devproto::kInterfaceFolder);
}

}  // namespace host
