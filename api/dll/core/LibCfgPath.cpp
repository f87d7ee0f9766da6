#include "LibCfgPath.h"

#include <mutex>

#include "FileSystemUtil.h"
#include "Files.h"
#include "ForkLockRanks.h"
#include "KnownFolders.h"

namespace vexo {
namespace {

// The library attaches from a constructor function, which may run before
// this file's dynamic initialisers; constant initialisation keeps a path
// kept at attach from being overwritten (and its memory lost) afterwards.
constinit win::ForkSafeMutex g_pathLock{kSettingsPathLock};
constinit std::string g_libCfgPath;  // guarded by g_pathLock

}  // namespace

std::string _ecGn_GetCfgFolder() {
  std::string roaming;
  if (!win::GetRoamingAppDataFolder(roaming) || roaming.empty()) return {};
  std::string folder = roaming + "\\" + kCfgFolderName;
  // Room for "\<longest file name>" and the terminator.
  if (folder.size() + 1 + std::char_traits<char>::length(kDcSetupFileName) >= kCfgPathBytes) {
    return {};
  }
  return folder;
}

std::string _ecGn_GetLibCfgPath() {
  std::lock_guard guard(g_pathLock);
  if (g_libCfgPath.empty()) {
    const std::string folder = _ecGn_GetCfgFolder();
    if (!folder.empty()) g_libCfgPath = folder + "\\" + kLibCfgFileName;
  }
  return g_libCfgPath;
}

void _ecGn_SetLibCfgPath(const std::string& path) {
  std::lock_guard guard(g_pathLock);
  g_libCfgPath = path.size() < kCfgPathBytes ? path : std::string();
}

void _ecGn_ForgetLibCfgPath() {
  std::lock_guard guard(g_pathLock);
  g_libCfgPath.clear();
}

void _ecGn_MakeCfgFolder() {
  const std::string folder = _ecGn_GetCfgFolder();
  if (folder.empty()) return;
  if (win::FindFiles((folder + "\\*").c_str()).empty()) win::CreateDirectoryA(folder.c_str());
}

}  // namespace vexo
