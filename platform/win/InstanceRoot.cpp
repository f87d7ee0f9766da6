#include "InstanceRoot.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "InstanceRootRule.h"
#include "RootTrust.h"

namespace win {

std::filesystem::path InstanceRoot() { return vexo::InstanceRootFromEnvironment(); }

std::optional<std::filesystem::path> InstanceDir(std::string_view name) {
  std::optional<TrustedRoot> trusted = CheckInstanceRoot().trusted;
  if (!trusted) {
    errno = EACCES;
    return std::nullopt;
  }
  const std::filesystem::path dir = trusted->path / name;
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return dir;
  // The fallback under /tmp, when made here, is this user's alone.
  if (trusted->path == vexo::PrivateFallbackRoot()) ::mkdir(trusted->path.c_str(), S_IRWXU);
  std::filesystem::create_directories(dir, ec);
  // What was just made, or made by another in the meantime, passes too.
  if (!CheckInstanceRoot().trusted) {
    errno = EACCES;
    return std::nullopt;
  }
  return dir;
}

std::optional<std::string> TranslatePath(std::string_view windowsPath) {
  std::string path(windowsPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
    path = (InstanceRoot() / "drives").string() + "/" + drive + rest;
  }
  if (!path.empty() && LiesUnderInstanceRoot(path, InstanceRoot()) && !CheckInstanceRoot().trusted) {
    errno = EACCES;
    return std::nullopt;
  }
  return path;
}

}  // namespace win
