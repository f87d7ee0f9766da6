#pragma once
// The house-keeping duty that downloads a network's saved configuration
// file "<roaming>\DUVESSA\VEcatNetCfg_<board index>_<port>.vxc" when the
// network cycles without host tables.

#include <cstdint>
#include <string>

class CWdmMgr;
struct WdmNetCtxt;

namespace vexo {

// The file of a network: empty when the settings folder cannot be had.
std::string _ecGn_SavedCfgPath(int boardIdx, int port);

// Brings older copies over, loads and downloads the network's file (without
// a file, builds the host tables from what the board holds), then sets
// NetFlags 0x10 whatever the outcome, so that a missing or faulty file is
// tried again only after the bit has been cleared. The download's error
// (0 for none, and for a missing file) is left in the context's
// SavedCfgError for a device load that waits for the network; while the
// download runs, SavedCfgError reads kSavedCfgDownloading.
void _ecGn_DownloadSavedCfg(const CWdmMgr& mgr, int net, WdmNetCtxt& ctxt);
inline constexpr std::int32_t kSavedCfgDownloading = 1;

// Whether the network's saved file holds what its board has not taken: a
// file that configures slaves (one written after the network was settled
// without it, say) while the board holds none. Reads the file's heads only.
bool _ecGn_SavedCfgPending(const CWdmMgr& mgr, int net, const WdmNetCtxt& ctxt);

// What loads and downloads a file: _ecCfgFile_Load unless replaced. Tests
// replace it to watch the duty; null restores the real one.
using TSavedCfgLoader = std::uint8_t (*)(const char* path, int boardIdx, int port, int* err);
void _ecGn_SetSavedCfgLoader(TSavedCfgLoader loader);

}  // namespace vexo
