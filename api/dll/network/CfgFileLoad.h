#pragma once
// Download of a saved configuration file to its network, and comparison of
// a file with the configuration the board holds.

#include <cstdint>

namespace vexo {

// Feeds the file's records, in file order, to the configuration exports
// between ecCfg_Start and ecCfg_End, then builds the host tables. 1 on
// success; on failure 0 with the error, and a download stopped half-way is
// closed with ecCfg_End and turned into host tables as far as it got. A
// network above INIT is put into INIT before the download and left there.
std::uint8_t _ecCfgFile_Load(const char* path, int devIdx, int netInDev, int* err);

// Whether the file is one network `net` would take (as the boards are
// numbered now) and configures slaves: what a download would change on a
// board that holds none. Reads only the file's heads; no board command.
bool _ecCfgFile_ConfiguresSlaves(const char* path, int net);

// 1 when every record of the file equals the board's (the file's records
// taken as a download would send them), else 0 with the error: -140 at the
// first difference.
std::uint8_t _ecCfgFile_Verify(const char* path, int devIdx, int netInDev, int* err);

}  // namespace vexo
