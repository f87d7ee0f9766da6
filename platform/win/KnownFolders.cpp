/*
 * Finds per-user and system folders for callers expecting the Windows functions. The roaming
 * folder comes from the environment, with the account database as fallback for the home; the
 * Windows and System folders lie below the instance root and share one copying helper.
 */
#include "KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "ForkSafeLock.h"
#include "InstanceRoot.h"

namespace win {
namespace {

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

std::string PasswdHome() {
  ForkSafeMutex lookups{kAccountLookupLock};
  std::lock_guard guard(lookups);
  long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fixed size.
  std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  // pw_dir points into buffer, so it is copied into the returned string before buffer goes.
  return found->pw_dir;
}

UINT CopyFolder(const std::string& folder, char* buffer, UINT size) {
  if (folder.empty()) return 0;
  // The terminator counts here but not after a copy: for "/r/win", size 6 returns 7 and copies
  // nothing, size 7 copies and returns 6.
  if (buffer == nullptr || size < folder.size() + 1) return static_cast<UINT>(folder.size() + 1);
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return static_cast<UINT>(folder.size());
}

}  // namespace

bool GetRoamingAppDataFolder(std::string& out) {
  // Relative values are ignored, as the XDG convention asks.
  if (const auto config = Environment("XDG_CONFIG_HOME"); !config.empty() && config.front() == '/') {
    out = config;
    return true;
  }
  std::string home(Environment("HOME"));
  if (home.empty() || home.front() != '/') home = PasswdHome();
  if (home.empty()) return false;
  // "/home/u/" gives "/home/u/.config", and a home of "/" gives "/.config".
  if (home.back() == '/') home.pop_back();
  out = home + "/.config";
  return true;
}

// Nothing (0) when the instance root may not be used.
UINT GetWindowsDirectoryA(char* buffer, UINT size) {
  return CopyFolder(InstanceDir("win").value_or("").string(), buffer, size);
}

UINT GetSystemDirectoryA(char* buffer, UINT size) {
  return CopyFolder(InstanceDir("sys").value_or("").string(), buffer, size);
}

}  // namespace win
