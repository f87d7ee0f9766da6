#pragma once
// Start, stop and common-trigger records of input-capture channels, as the
// capture tests of the driver and of the library build them.

#include <cstdint>

#include "VexoEcatRecords.h"

namespace testing_support {

// Mode 0: fires at once.
inline TEcInQueTrgCfg NoTrigger() { return TEcInQueTrgCfg{}; }

// Mode 2: `count` cycles (start) or records (stop).
inline TEcInQueTrgCfg Timer(std::int32_t count) {
  TEcInQueTrgCfg cfg{};
  cfg.TrgMode = 2;
  cfg.TrgRefVal = count;
  return cfg;
}

// Mode 3: the `size` bytes at `position` compared by `type` with `reference`.
inline TEcInQueTrgCfg LevelAt(std::int16_t position, std::uint8_t type, std::int32_t reference,
                              std::int16_t size = 4) {
  TEcInQueTrgCfg cfg{};
  cfg.TrgMode = 3;
  cfg.TrgLevelType = type;
  cfg.TrgDataPdoPos = position;
  cfg.TrgDataSize = size;
  cfg.TrgRefVal = reference;
  return cfg;
}

// Mode 1: fires while the common trigger `handle` is set.
inline TEcInQueTrgCfg OnCommon(std::int64_t handle, std::uint32_t hold = 0) {
  TEcInQueTrgCfg cfg{};
  cfg.TrgMode = 1;
  cfg.TrgHoldCount = hold;
  cfg.CommonTrgHandle = handle;
  return cfg;
}

}  // namespace testing_support
