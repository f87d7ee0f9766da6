#pragma once
// Where the library keeps its settings: the folder "DUVESSA" under the
// user's roaming application-data folder, and the settings file in it.

#include <string>

namespace vexo {

inline constexpr const char* kCfgFolderName = "DUVESSA";
inline constexpr const char* kLibCfgFileName = "VexoEcatLibCfg.ini";
inline constexpr const char* kDcSetupFileName = "VexoEcatDCSetup.ini";
// Path buffers of the settings code hold this many characters with the
// terminator; longer paths are treated as unavailable rather than cut.
inline constexpr std::size_t kCfgPathBytes = 260;

// "<roaming>\DUVESSA"; empty when the roaming folder cannot be had or the
// result would not fit a path buffer.
std::string _ecGn_GetCfgFolder();

// The settings file's path, computed on first use and then kept; empty while
// the roaming folder cannot be had (a later call tries again).
std::string _ecGn_GetLibCfgPath();
// Sets the kept path (used when an older settings file is brought over).
void _ecGn_SetLibCfgPath(const std::string& path);
// Forgets the kept path, so that the next call computes it anew (tests give
// each case its own roaming folder).
void _ecGn_ForgetLibCfgPath();

// Creates "DUVESSA" in the roaming folder when a search for any entry in it
// finds nothing; the roaming folder itself is not created.
void _ecGn_MakeCfgFolder();

}  // namespace vexo
