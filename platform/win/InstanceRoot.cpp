#include "InstanceRoot.h"

#include <cctype>
#include <cerrno>

#include "PathUnderRoot.h"
#include "RootTrust.h"

namespace win {

std::filesystem::path InstanceRoot() { return HeldRootPath(); }

std::optional<std::filesystem::path> InstanceDir(std::string_view name) {
  const RootCheck check = CheckInstanceRoot();
  if (!check.trusted) {
    errno = EACCES;
    return std::nullopt;
  }
  return check.trusted->Path() / name;
}

std::optional<std::string> TranslatePath(std::string_view windowsPath) {
  std::string path(windowsPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const RootCheck held = HeldInstanceRoot();
  const std::filesystem::path root = held.trusted ? held.trusted->Path() : InstanceRoot();
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');
    path = (root / "drives").string() + "/" + drive + rest;
  }
  if (!held.trusted && !path.empty() && LiesUnderInstanceRoot(path, root) && !CheckInstanceRoot().trusted) {
    errno = EACCES;
    return std::nullopt;
  }
  return path;
}

}  // namespace win
