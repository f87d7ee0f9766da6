#pragma once
// Bringing older copies of the settings files into the settings folder: the
// two INI files from the Windows folder, the saved network configurations
// from the System folder. A file is copied when the settings folder has no
// copy, or replaces the copy there when that one is strictly older (whole
// seconds). Failures are silent.

namespace vexo {

// Board indexes and ports of the saved configurations that are brought over.
inline constexpr int kMigratedBoardIndexes = 10;
inline constexpr int kMigratedPorts = 2;

void _ecGn_MigrateDcSetupIni();
// "VEcatNetCfg_<board>_<port>.vxc" for boards 0-9 and ports 0 and 1.
void _ecGn_MigrateNetCfgFiles();
// Also points the settings path at the settings folder's file when an older
// copy exists.
void _ecGn_MigrateLibCfgIni();

}  // namespace vexo
