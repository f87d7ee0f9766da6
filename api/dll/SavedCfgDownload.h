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
// SavedCfgError for a device load that waits for the network. The whole
// duty holds the network's mark NetFlags::SavedCfgDownloading, which the
// waiting loads wait for, and gives it back once the outcome is stored;
// should this process end before, the driver ends the mark and clears 0x10,
// and the next house-keeper downloads again. Nothing is done while another
// holds the mark (tried again on the next pass).
void _ecGn_DownloadSavedCfg(const CWdmMgr& mgr, int net, WdmNetCtxt& ctxt);

// Whether the network's saved file holds what its board has not taken: a
// file that configures slaves (one written after the network was settled
// without it, say) while the board holds none. Reads the file's heads only.
bool _ecGn_SavedCfgPending(const CWdmMgr& mgr, int net, const WdmNetCtxt& ctxt);

// What loads and downloads a file: _ecCfgFile_Load unless replaced. Tests
// replace it to watch the duty; null restores the real one.
using TSavedCfgLoader = std::uint8_t (*)(const char* path, int boardIdx, int port, int* err);
void _ecGn_SetSavedCfgLoader(TSavedCfgLoader loader);

}  // namespace vexo
