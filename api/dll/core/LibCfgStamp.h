#pragma once
// Change detection of the library settings file.

#include <optional>

#include "Files.h"

namespace vexo {

// One version of the settings file. Besides the modification time it holds
// what changes with every rewrite (the file is replaced whole), so that two
// writes within the file system's time granularity still differ.
using TLibCfgTime = win::FileChangeStamp;

// The settings file's stamp; nullopt when it does not exist.
std::optional<TLibCfgTime> _ecGn_GetLibCfgTime();

// True, and `lastSeen` replaced, when the file's stamp can be had and
// differs from `lastSeen` in any part (a step back in time counts too). An
// empty `lastSeen` (nothing seen yet) differs from every stamp.
bool _ecGn_IsLibCfgChanged(std::optional<TLibCfgTime>& lastSeen);

}  // namespace vexo
