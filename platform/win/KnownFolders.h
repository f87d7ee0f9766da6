#pragma once
// The folders Windows programs ask the system for: the user's roaming
// application-data folder and the Windows and System folders.

#include <string>

#include "WinTypes.h"

namespace win {

// The roaming application-data folder: $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config, else the home folder of the user's
// passwd entry + "/.config". False (out untouched) when none is known. The
// folder is not created.
bool GetRoamingAppDataFolder(std::string& out);

// <root>/win and <root>/sys, created on first use. Windows conventions: the
// length without the terminator when the path fits; the size needed,
// terminator included, when it does not (or buffer is null); 0 on failure.
UINT GetWindowsDirectoryA(char* buffer, UINT size);
UINT GetSystemDirectoryA(char* buffer, UINT size);

}  // namespace win
