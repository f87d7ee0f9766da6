#include "SavedCfgDownload.h"

#include <atomic>
#include <cstdio>

#include "network/CfgFileLoad.h"
#include "LibCfgMigrate.h"
#include "LibCfgPath.h"
#include "NetFlags.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

std::atomic<TSavedCfgLoader> g_savedCfgLoader{&_ecCfgFile_Load};

}  // namespace

std::string _ecGn_SavedCfgPath(int boardIdx, int port) {
    const std::string folder = _ecGn_GetCfgFolder();
    if (folder.empty()) return {};
    char name[64];
    std::snprintf(name, sizeof name, "\\VEcatNetCfg_%d_%d.vxc", boardIdx, port);
    return folder + name;
}

void _ecGn_DownloadSavedCfg(const CWdmMgr& mgr, int net, WdmNetCtxt& ctxt) {
    _ecGn_MigrateNetCfgFiles();
    const int boardIdx = mgr.GetBoardIdx(net);
    const int port = mgr.GetPortIdx(net);
    const std::string path = _ecGn_SavedCfgPath(boardIdx, port);
    if (!path.empty() && boardIdx >= 0) {
        int error = 0;
        g_savedCfgLoader.load()(path.c_str(), boardIdx, port, &error);
    }
    SetBits(ctxt.NetFlags, NetFlags::HostTablesBuilt);
}

void _ecGn_SetSavedCfgLoader(TSavedCfgLoader loader) {
    g_savedCfgLoader.store(loader != nullptr ? loader : &_ecCfgFile_Load);
}

}  // namespace vexo
