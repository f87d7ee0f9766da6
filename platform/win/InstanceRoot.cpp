#include "InstanceRoot.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "InstanceRootRule.h"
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
  std::replace(path.begin(), path.end(), '\\', '/');
  const bool onDrive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  const std::shared_ptr<const TrustedRoot> held = HeldRoot();
  // While a root is held, a path without a drive needs nothing of it here:
  // where it lies is told as it is used (InstancePlace.h).
  if (held && !onDrive) return path;
  std::filesystem::path chosen;  // the rule's root while none is held
  if (!held) chosen = vexo::InstanceRootFromEnvironment();
  const std::string& root = held ? held->Path().native() : chosen.native();
  if (onDrive) {
    std::string translated = root;
    if (!translated.empty() && translated.back() != '/') translated += '/';
    translated += "drives/";
    translated += static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    if (path.size() > 2 && path[2] != '/') translated += '/';
    translated.append(path, 2);
    path = std::move(translated);
  }
  if (!held && !path.empty() && LiesUnderInstanceRoot(path, root) && !CheckInstanceRoot().trusted) {
    errno = EACCES;
    return std::nullopt;
  }
  return path;
}

}  // namespace win
