#pragma once
// Loading the call trace's settings from the library settings file, and the
// reload that the house-keeping thread of every process runs.

#include "Clock.h"

namespace vexo {

// Reload period of the logging settings.
inline constexpr win::DWORD kSettingsReloadMs = 100;

// True when the settings file exists and differs from the version seen last,
// which it then takes over. The first check after attach reports a change
// whenever the file exists.
bool _ecDlog_IsSettingsChanged();

// Reloads the trace settings from the file (writing the whole default file
// first when it is missing) and sets up the pipe or the memory log. `owner`
// is true in the process elected for house-keeping, which creates the memory
// log; the others open it.
void _ecDlog_LoadSettings(bool owner);

// Loads the settings (as a process that does not own the memory log) when
// this process has not loaded them yet and the settings file exists: the
// messages of a device load (a host refused, no device found) come before
// its house-keeping thread has run, and are written as the settings say.
// The house-keeping thread loads them again as it does at every start.
// Without a settings file nothing is loaded or written: tracing stays off.
void _ecDlog_LoadSettingsOnce();

// The house-keeping thread's settings step: when more than 100 ms have
// passed since `lastReload` (a timeGetTime value, 0 at first) and the file
// changed, sets `lastReload` to now and reloads. Returns whether it did.
bool _ecDlog_ReloadSettingsIfChanged(bool owner, win::DWORD& lastReload);

}  // namespace vexo
