#include "SavedCfgDownload.h"

#include <atomic>
#include <cstdio>

#include "network/CfgFileLoad.h"
#include "network/HostTables.h"
#include "FileSystemUtil.h"
#include "LibCfgMigrate.h"
#include "LibCfgPath.h"
#include "EcErrCode.h"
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
    const bool haveFile = !path.empty() && _ecUtl_FileExists(path.c_str());
    int error = 0;
    StoreShared(ctxt.SavedCfgError, kSavedCfgDownloading);
    if (!path.empty() && boardIdx >= 0) g_savedCfgLoader.load()(path.c_str(), boardIdx, port, &error);
    // What a device load waiting for the network reports; a missing file is
    // no failure (the network keeps what the board holds).
    StoreShared(ctxt.SavedCfgError, haveFile ? error : ecErr_None);
    if (!haveFile) {
        // The board may still hold a configuration an application gave it
        // with the ecCfg_ calls: the tables follow what the board holds, as
        // a download's own build would have made them. The build marks the
        // tables built before it ends, so a device load waiting for the mark
        // may return and the application begin a new configuration at once:
        // its end asks for tables of its own, which the mark set below must
        // not answer.
        const std::uint32_t cfgStart = LoadShared(ctxt.CfgStartTime);
        _ecCfg_BuildHostTables(net);
        if (LoadShared(ctxt.CfgStartTime) != cfgStart) return;
    }
    SetBits(ctxt.NetFlags, NetFlags::HostTablesBuilt);
}

void _ecGn_SetSavedCfgLoader(TSavedCfgLoader loader) {
    g_savedCfgLoader.store(loader != nullptr ? loader : &_ecCfgFile_Load);
}

}  // namespace vexo
