/*
 * Brings settings files from the Windows and System folders into the settings folder, with
 * MigrateFile deciding for each file whether to copy. The settings folder has to exist beforehand,
 * because CopyFileA creates no directories and a failed copy goes unnoticed. Migrating the library
 * INI also replaces the kept settings path.
 */
#include "LibCfgMigrate.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "Files.h"
#include "KnownFolders.h"
#include "LibCfgPath.h"

namespace vexo {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// Floor division, so that times before 1970 fall into the right second.
std::int64_t WholeSeconds(std::int64_t ns) {
  // Plain division would round -1 ns up to second 0; here (1 + 999999999) / 1000000000 gives 1,
  // negated to -1.
  return ns >= 0 ? ns / kNsPerSecond : -((-ns + kNsPerSecond - 1) / kNsPerSecond);
}

std::string WindowsFolder() {
  std::array<char, kCfgPathBytes> buffer{};
  const win::UINT length = win::GetWindowsDirectoryA(buffer.data(), buffer.size());
  // When the buffer is too small the call returns the size it needs, so a length at or above the
  // buffer size means there is no usable text.
  return length > 0 && length < buffer.size() ? std::string(buffer.data(), length) : std::string();
}

std::string SystemFolder() {
  std::array<char, kCfgPathBytes> buffer{};
  const win::UINT length = win::GetSystemDirectoryA(buffer.data(), buffer.size());
  return length > 0 && length < buffer.size() ? std::string(buffer.data(), length) : std::string();
}

// Copies folder\name into the settings folder by the rule above; returns the
// settings folder's path of the file when the old copy exists.
std::optional<std::string> MigrateFile(const std::string& oldFolder, const std::string& name) {
  if (oldFolder.empty()) return std::nullopt;
  const std::string oldPath = oldFolder + "\\" + name;
  if (!win::FileExists(oldPath.c_str())) return std::nullopt;
  const std::string cfgFolder = _ecGn_GetCfgFolder();
  if (cfgFolder.empty()) return std::nullopt;
  const std::string newPath = cfgFolder + "\\" + name;

  const std::optional<std::int64_t> newTime = win::GetLastWriteTimeNs(newPath.c_str());
  if (!newTime) {
    // The last argument forbids overwriting, so a file that appeared since the time check is kept;
    // the older-copy branch below has to allow it.
    win::CopyFileA(oldPath.c_str(), newPath.c_str(), win::kTrue);
  } else if (const auto oldTime = win::GetLastWriteTimeNs(oldPath.c_str());
             oldTime && WholeSeconds(*newTime) < WholeSeconds(*oldTime)) {
    win::CopyFileA(oldPath.c_str(), newPath.c_str(), win::kFalse);
  }
  // The path is returned whether or not a copy was made or succeeded.
  return newPath;
}

}  // namespace

void _ecGn_MigrateDcSetupIni() { MigrateFile(WindowsFolder(), kDcSetupFileName); }

void _ecGn_MigrateNetCfgFiles() {
  const std::string systemFolder = SystemFolder();
  for (int board = 0; board < kMigratedBoardIndexes; ++board) {
    for (int port = 0; port < kMigratedPorts; ++port) {
      char name[32];
      std::snprintf(name, sizeof name, "VEcatNetCfg_%d_%d.vxc", board, port);
      MigrateFile(systemFolder, name);
    }
  }
}

void _ecGn_MigrateLibCfgIni() {
  if (const auto newPath = MigrateFile(WindowsFolder(), kLibCfgFileName)) {
    _ecGn_SetLibCfgPath(*newPath);
  }
}

}  // namespace vexo
