#include "InstanceRoot.h"

#include <sys/stat.h>

#include <cctype>
#include <system_error>

#include "InstanceRootRule.h"

namespace win {

std::filesystem::path InstanceRoot() { return vexo::InstanceRootFromEnvironment(); }

std::filesystem::path InstanceDir(std::string_view name) {
  const std::filesystem::path root = InstanceRoot();
  // The fallback under /tmp, when made here, is this user's alone.
  if (root == vexo::PrivateFallbackRoot()) ::mkdir(root.c_str(), S_IRWXU);
  std::filesystem::path dir = root / name;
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
