#include "GnDeviceLoad.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "Clock.h"
#include "ErrOut.h"
#include "network/HostCfgFlag.h"
#include "HouseKeep.h"
#include "LibRuntime.h"
#include "NetFlags.h"
#include "network/NetVersion.h"
#include "network/OutputFlush.h"
#include "SavedCfgDownload.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

std::atomic<std::uint8_t> g_bootWaitMode{1};
std::atomic<std::uint32_t> g_hostTablesWaitMs{kHostTablesWaitMs};

// A board that restarted since the library built the network's host tables
// lost them; clearing 0x10 has the house-keeping thread download the saved
// configuration again. So does a saved file with slaves that the board,
// holding none, has not taken (one written after the network was settled
// without it). A network the board still holds as settled keeps its 0x10:
// other processes' applications run on it, and the load has nothing to
// wait for. Returns the error of the check, 0 when none.
int CheckBoardStillConfigured(const CWdmMgr& mgr, int net, WdmNetCtxt& ctxt) {
    const std::uint32_t flags = LoadShared(ctxt.NetFlags);
    if ((flags & NetFlags::HostTablesBuilt) == 0) return ecErr_None;
    if ((flags & NetFlags::Cycling) == 0) {
        ClearBits(ctxt.NetFlags, NetFlags::HostTablesBuilt);
        return ecErr_None;
    }
    int error = 0;
    const std::uint8_t boardHasTables = _ecNet_GetHostCfgFlag(net, &error);
    if (error != 0) return error;
    if (boardHasTables == 0) {
        ClearBits(ctxt.NetFlags, NetFlags::RestartCheck | NetFlags::HostTablesBuilt);
    } else if (_ecGn_SavedCfgPending(mgr, net, ctxt)) {
        ClearBits(ctxt.NetFlags, NetFlags::HostTablesBuilt);
    }
    return ecErr_None;
}

// Waits for every network to cycle while the machine is in its first
// minute; -8 for a network still silent after that.
int WaitForCycling(const CWdmMgr& mgr) {
    int e = ecErr_None;
    for (const NetMapPair& pair : mgr.NetMap()) {
        const WdmNetCtxt* ctxt = mgr.GetNetCtxt(pair.net, nullptr);
        if (ctxt == nullptr) continue;
        while (!TestBits(ctxt->NetFlags, NetFlags::Cycling)) {
            if (win::timeGetTime() > kBootWaitUptimeMs) {
                e = ecErr_BoardNotReady;
                break;
            }
            win::Sleep(1);
        }
    }
    return e;
}

// Gives the house-keeping thread (of whichever process is elected) time to
// download the saved configurations; one deadline for all networks. A
// network is downloaded once its tables are built and the house-keeping's
// download of it has ended (the build marks the tables before the download
// has ended: its clean-up builds what a failed one left); a download that
// failed meanwhile is reported: the network does not hold what it should.
// A network still not downloaded when the deadline passes (the process that
// keeps the house does not download: it is stopped, say) is reported with
// ecErr_NetCfgTimeout, never as success. `awaited` are the networks whose
// tables were not built at some point of this load: a download may have
// ended (and failed) before the wait begins. Returns that error, 0 when none.
int WaitForHostTables(const CWdmMgr& mgr, const std::vector<int>& awaited) {
    int e = ecErr_None;
    const win::DWORD start = win::timeGetTime();
    const win::DWORD limit = g_hostTablesWaitMs.load();
    for (const int net : awaited) {
        const WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
        if (ctxt == nullptr || !TestBits(ctxt->NetFlags, NetFlags::Cycling)) continue;
        const auto downloaded = [ctxt] {
            constexpr std::uint32_t kWatched = NetFlags::HostTablesBuilt | NetFlags::SavedCfgDownloading;
            return (LoadShared(ctxt->NetFlags) & kWatched) == NetFlags::HostTablesBuilt;
        };
        while (!downloaded() && win::timeGetTime() - start < limit) win::Sleep(1);
        if (!downloaded()) {
            e = ecErr_NetCfgTimeout;
            continue;
        }
        if (const std::int32_t downloadError = LoadShared(ctxt->SavedCfgError)) e = downloadError;
    }
    return e;
}

}  // namespace

void _ecGn_SetBootWaitMode(std::uint8_t mode) { g_bootWaitMode = mode; }
std::uint8_t _ecGn_GetBootWaitMode() { return g_bootWaitMode; }

void _ecGn_SetHostTablesWaitMs(std::uint32_t ms) { g_hostTablesWaitMs = ms != 0 ? ms : kHostTablesWaitMs; }

bool _ecGn_OpenAllDevices(int* err) {
    SetErr(err, ecErr_None);
    CWdmMgr& mgr = WdmMgr();
    if (mgr.IsLoaded()) return true;

    int e = ecErr_None;
    int count = 0;
    // The boards are opened before the threads start: the house-keeping
    // thread reads the network table that opening fills in. A thread still
    // ending after an earlier stop that timed out ends first.
    _ecGn_JoinHouseKeep();
    mgr.OpenDevices(&e, &count);
    if (mgr.IsLoaded() && count == 0) {
        // Boards found but none opened (each one's error is in e): nothing
        // stays loaded, so that a later load tries them again instead of
        // taking the empty table for a load in place.
        mgr.CloseDevices();
    }
    if (!mgr.IsLoaded()) {
        // Nothing is loaded (no board, or a duplicate network number): the
        // threads would only hold the election and keep every other process
        // from house-keeping.
        SetErr(err, e);
        return e == ecErr_None;
    }
    // The networks not built yet are noted before the house-keeping thread
    // starts, which may download them at once.
    std::vector<int> awaited;
    const auto notBuilt = [&mgr](int net) {
        const WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
        return ctxt != nullptr && !TestBits(ctxt->NetFlags, NetFlags::HostTablesBuilt);
    };
    for (const NetMapPair& pair : mgr.NetMap()) {
        if (notBuilt(pair.net)) awaited.push_back(pair.net);
    }
    _ecGn_StartHouseKeep(nullptr);

    DoMutexTable& doMutexes = _ecGn_App().DoMutexes();
    for (const NetMapPair& pair : mgr.NetMap()) {
        int verError = 0;
        if (_ecNet_GetVerInfo(pair.net, nullptr, nullptr, nullptr, &verError) == 0) e = ecErr_VerMismatch;
        doMutexes.Create(pair.net);
        if (WdmNetCtxt* ctxt = mgr.GetNetCtxt(pair.net, nullptr)) {
            if (const int checkError = CheckBoardStillConfigured(mgr, pair.net, *ctxt)) e = checkError;
        }
        if (notBuilt(pair.net) && std::ranges::find(awaited, pair.net) == awaited.end()) awaited.push_back(pair.net);
    }
    if (g_bootWaitMode != 0) {
        if (const int waitError = WaitForCycling(mgr)) e = waitError;
    }
    if (const int downloadError = WaitForHostTables(mgr, awaited)) e = downloadError;

    SetErr(err, e);
    return e == ecErr_None;
}

bool _ecGn_CloseAllDevices(int* err) {
    _ecGn_StopHouseKeep();
    CWdmMgr& mgr = WdmMgr();
    if (!mgr.IsLoaded()) return true;
    SetErr(err, ecErr_None);
    // The boards close under no thread that may still send to them, and
    // once the outputs written last are on their way to the board.
    _ecGn_JoinHouseKeep();
    _ecNet_WaitForOutputTransfers(mgr);
    mgr.CloseDevices();
    _ecGn_App().DoMutexes().CloseAll();
    return true;
}

bool _ecGn_IsDevLoaded(int devIdx, int* err) {
    SetErr(err, ecErr_None);
    const CWdmMgr& mgr = WdmMgr();
    if (!mgr.IsValidBoard(devIdx)) {
        SetErr(err, ecErr_BadHandle);
        return false;
    }
    constexpr std::uint32_t kLoaded = NetFlags::Cycling | NetFlags::HostTablesBuilt;
    const WdmNetCtxt* ctxt = mgr.GetNetCtxt(devIdx, nullptr);
    if (ctxt != nullptr && (LoadShared(ctxt->NetFlags) & kLoaded) == kLoaded) return true;
    SetErr(err, ecErr_NetNotCycling);
    return false;
}

}  // namespace vexo
