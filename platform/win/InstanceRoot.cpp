#include "InstanceRoot.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <system_error>

namespace win {
namespace {

bool UsableFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::filesystem::path InstanceRoot() {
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

std::filesystem::path InstanceDir(std::string_view name) {
  std::filesystem::path dir = InstanceRoot() / name;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

std::string TranslatePath(std::string_view windowsPath) {
  std::string path(windowsPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
    return (InstanceRoot() / "drives").string() + "/" + drive + rest;
  }
  return path;
}

}  // namespace win
