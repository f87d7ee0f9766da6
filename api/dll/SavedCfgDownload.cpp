#include "SavedCfgDownload.h"

#include <atomic>
#include <cstdio>

#include "network/CfgFileLoad.h"
#include "network/HostTables.h"
#include "network/NetSlaveCount.h"
#include "ApiCallLog.h"
#include "FileSystemUtil.h"
#include "InstanceRoot.h"
#include "LibCfgMigrate.h"
#include "LibCfgPath.h"
#include "EcErrCode.h"
#include "NetFlags.h"
#include "network/NetMarkHold.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

std::atomic<TSavedCfgLoader> g_savedCfgLoader{&_ecCfgFile_Load};

// At trace level 1, a network whose wire has slaves and that found no saved
// file says so and where the file was looked for: without it (and without a
// configuration the application gave the board) the network's slaves stay
// unconfigured, and every axis and channel call answers ecErr_BadAxis with
// nothing else to point at the file. Asks the board for its slaves only
// while tracing is on.
void TellNoSavedCfg(int net, int boardIdx, int port, const std::string& path, const WdmNetCtxt& ctxt) {
    if (!_ecDlog_IsTraceOn()) [[likely]] return;
    int error = 0;
    const std::uint32_t onWire = _ecNet_ScanSlaves(net, &error);
    if (error != 0 || onWire == 0) return;
    const std::string where = path.empty() ? "the settings folder " + std::string(kCfgFolderName) +
                                                  " under $XDG_CONFIG_HOME (default ~/.config) cannot be had"
                                            : win::TranslatePath(path).value_or(path) + " does not exist";
    if (LoadShared(ctxt.NumSlvs) == 0) {
        _ecDlog_LogLevelMsg(1,
                            "Network %d (board %d, port %d) has %u slaves but no saved configuration: %s; "
                            "its slaves stay unconfigured and every axis and channel call answers -30 "
                            "until the file is there at a load\n",
                            net, boardIdx, port, static_cast<unsigned>(onWire), where.c_str());
    } else {
        _ecDlog_LogLevelMsg(1,
                            "Network %d (board %d, port %d) has no saved configuration: %s; "
                            "it keeps the configuration the board holds\n",
                            net, boardIdx, port, where.c_str());
    }
}

}  // namespace

std::string _ecGn_SavedCfgPath(int boardIdx, int port) {
    const std::string folder = _ecGn_GetCfgFolder();
    if (folder.empty()) return {};
    char name[64];
    std::snprintf(name, sizeof name, "\\VEcatNetCfg_%d_%d.vxc", boardIdx, port);
    return folder + name;
}

void _ecGn_DownloadSavedCfg(const CWdmMgr& mgr, int net, WdmNetCtxt& ctxt) {
    const NetMarkHold downloading(net, NetFlags::SavedCfgDownloading, NetMarkHold::Kind::Exclusive);
    if (!downloading.Held()) return;
    _ecGn_MigrateNetCfgFiles();
    const int boardIdx = mgr.GetBoardIdx(net);
    const int port = mgr.GetPortIdx(net);
    const std::string path = _ecGn_SavedCfgPath(boardIdx, port);
    const bool haveFile = !path.empty() && _ecUtl_FileExists(path.c_str());
    int error = 0;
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
        TellNoSavedCfg(net, boardIdx, port, path, ctxt);
        if (LoadShared(ctxt.CfgStartTime) != cfgStart) return;
    }
    SetBits(ctxt.NetFlags, NetFlags::HostTablesBuilt);
}

bool _ecGn_SavedCfgPending(const CWdmMgr& mgr, int net, const WdmNetCtxt& ctxt) {
    if (LoadShared(ctxt.NumSlvs) != 0) return false;
    const int boardIdx = mgr.GetBoardIdx(net);
    if (boardIdx < 0) return false;
    const std::string path = _ecGn_SavedCfgPath(boardIdx, mgr.GetPortIdx(net));
    return !path.empty() && _ecCfgFile_ConfiguresSlaves(path.c_str(), net);
}

void _ecGn_SetSavedCfgLoader(TSavedCfgLoader loader) {
    g_savedCfgLoader.store(loader != nullptr ? loader : &_ecCfgFile_Load);
}

}  // namespace vexo
