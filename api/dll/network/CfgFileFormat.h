#pragma once
// Layout facts of the saved configuration file beyond its records.

#include <cstddef>
#include <cstdint>

#include "VexoEcatRecords.h"

namespace vexo::CfgFile {

// Name of a network's saved configuration in the settings folder: board
// index (position in the sorted board table) and port.
inline constexpr const char* kNameFormat = "VEcatNetCfg_%d_%d.vxc";

// Files of version 1.2 and later carry an ESC data section (when they have slaves).
constexpr bool HasEscdSection(const TEcCfgFileHeader& head) {
    return head.FileVerMJ > 1 || (head.FileVerMJ == 1 && head.FileVerMN > 1);
}

// Head of the ESC data section: a reserved word, 4 skipped bytes, the block
// count, 128 skipped bytes. Each block: 2 skipped bytes and the item count.
inline constexpr std::size_t kEscdSkipAfterWord = 4;
inline constexpr std::size_t kEscdSkipAfterCount = 128;
inline constexpr std::size_t kEscdBlockSkip = 2;

}  // namespace vexo::CfgFile
