/*
 * Compares the settings file's current stamp with one the caller keeps, so each caller tracks
 * changes independently.
 */
#include "LibCfgStamp.h"

#include <string>

#include "LibCfgPath.h"

namespace vexo {

std::optional<TLibCfgTime> _ecGn_GetLibCfgTime() {
  const std::string path = _ecGn_GetLibCfgPath();
  if (path.empty()) return std::nullopt;
  return win::GetFileChangeStamp(path.c_str());
}

bool _ecGn_IsLibCfgChanged(std::optional<TLibCfgTime>& lastSeen) {
  const std::optional<TLibCfgTime> now = _ecGn_GetLibCfgTime();
  // A missing file leaves lastSeen alone.
  if (!now || now == lastSeen) return false;
  lastSeen = now;
  return true;
}

}  // namespace vexo
