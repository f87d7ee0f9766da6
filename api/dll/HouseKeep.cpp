/*
 * Holds the bodies of two background threads and the calls that start, stop and join them. The
 * house-keeping body goes through three stages in order: it contends for the election, waits for
 * the device load, then loops over RunPass; a stop request ends it at the next SleepFor. The
 * feeder takes no part in the election, since each process feeds its own channels. The elected
 * flag and the pass count are atomics because callers on other threads read them.
 */
#include "HouseKeep.h"

#include <atomic>
#include <cstdlib>

#include "Clock.h"
#include "DlogSettings.h"
#include "ErrOut.h"
#include "GlobalElection.h"
#include "HouseKeepDuties.h"
#include "coord/OrphanChannels.h"
#include "LibRuntime.h"
#include "MemLog.h"
#include "PendingDutyHooks.h"
#include "StoppableThread.h"
#include "TimerResol.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

std::atomic<bool> g_elected{false};
std::atomic<std::uint64_t> g_passCount{0};

// The election name is held by this object for as long as the thread runs.
class ElectionHold {
 public:
    ElectionHold() : election_(kHouseKeepElectionName) {}
    // The flag falls before the name is released, so this process does not still report itself
    // elected once another one can win.
    ~ElectionHold() {
        g_elected = false;
        election_.Release();
    }
    bool TryWin() {
        const bool won = election_.TryAcquire();
        if (won) g_elected = true;
        return won;
    }

 private:
    win::GlobalElection election_;
};

void RunPass(CWdmMgr& mgr, win::DWORD& lastReload, win::DWORD& lastMonitor) {
    _ecDlog_ReloadSettingsIfChanged(true, lastReload);
    _ecDlog_MemLog().HonourResize();
    for (const NetMapPair& pair : mgr.NetMap()) {
        if (WdmNetCtxt* ctxt = mgr.GetNetCtxt(pair.net, nullptr)) _ecGn_RunNetDuties(mgr, pair.net, *ctxt);
    }
    const win::DWORD now = win::timeGetTime();
    // The unsigned difference survives the wrap of timeGetTime: last 0xFFFFFFF0 and now 0x60 give
    // 112, which is above 100, so the monitor runs.
    if (now - lastMonitor > kDcMonitorPeriodMs) {
        lastMonitor = now;
        _ecNet_MonitorDcLink();
        // On the monitor's period too: channels of owners that ended without a handle open.
        for (const NetMapPair& pair : mgr.NetMap()) {
            if (WdmNetCtxt* ctxt = mgr.GetNetCtxt(pair.net, nullptr)) _ecmLmPtm_OrphanOfEndedOwners(*ctxt);
        }
    }
    g_passCount.fetch_add(1, std::memory_order_relaxed);
}

void _ecGn_HouseKeepThread(StoppableThread& self) {
    CWdmMgr& mgr = WdmMgr();
    win::DWORD lastReload = 0;
    // Lives on the stack so that every return below, even one during the wait for the load, gives
    // the name up.
    ElectionHold election;
    while (!election.TryWin()) {
        if (!self.SleepFor(kElectionPeriodMs)) return;
        _ecDlog_ReloadSettingsIfChanged(false, lastReload);
        _ecDlog_MemLog().HonourResize();
    }
    while (!mgr.IsLoaded()) {
        if (!self.SleepFor(1)) return;
    }

    lastReload = 0;
    const TimerResolScope timerPeriod;
    win::DWORD lastMonitor = 0;
    while (self.SleepFor(kHouseKeepPassMs)) {
        // Tested again on each round: after an unload the thread skips its passes but keeps the
        // election.
        if (mgr.IsLoaded()) RunPass(mgr, lastReload, lastMonitor);
    }
}

void _ecGn_QueueFeedThread(StoppableThread& self) {
    // The start delay ends early on a stop, so that an unload right after a
    // load does not leave the thread behind.
    if (!self.SleepFor(kQueueFeedStartDelayMs)) return;
    const CWdmMgr& mgr = WdmMgr();
    const TimerResolScope timerPeriod;
    win::DWORD lastFeed = 0;
    while (self.SleepFor(kHouseKeepPassMs)) {
        const win::DWORD now = win::timeGetTime();
        // The comparison is strict: after a feed at 100, a wake at 110 is skipped and one at 112
        // feeds.
        if (!mgr.IsLoaded() || now - lastFeed <= kQueueFeedPeriodMs) continue;
        lastFeed = now;
        _ecmLm_FlushAll();
        _ecmPtm_FlushAll();
    }
}

}  // namespace

bool _ecGn_StartHouseKeep(int* err) {
    SetErr(err, 0);
    LibThreads& threads = LibRuntimeThreads();
    // A thread still ending after a stop that timed out is replaced, not kept.
    if (!threads.HouseKeep.IsStarted() || threads.HouseKeep.StopRequested())
        threads.HouseKeep.Start(&_ecGn_HouseKeepThread, "vexo-housekeep");
    if (!threads.QueueFeed.IsStarted() || threads.QueueFeed.StopRequested())
        threads.QueueFeed.Start(&_ecGn_QueueFeedThread, "vexo-queuefeed");
    _ecGn_DetachBeforeExit();
    return true;
}

bool _ecGn_StopHouseKeep() {
    LibThreads& threads = LibRuntimeThreads();
    // Both requests go out before the first wait, so the threads wind down side by side. The
    // result is true even when a wait runs out; only the join proves that they ended.
    threads.HouseKeep.RequestStop();
    threads.QueueFeed.RequestStop();
    threads.HouseKeep.WaitEnd(std::chrono::milliseconds(kThreadStopWaitMs));
    threads.QueueFeed.WaitEnd(std::chrono::milliseconds(kThreadStopWaitMs));
    return true;
}

void _ecGn_JoinHouseKeep() {
    LibThreads& threads = LibRuntimeThreads();
    threads.HouseKeep.RequestStop();
    threads.QueueFeed.RequestStop();
    threads.HouseKeep.Join();
    threads.QueueFeed.Join();
}

bool _ecGn_IsHouseKeeper() { return g_elected.load(); }

// A fork copies the flag but not the thread that would clear it.
void _ecGn_ForgetHouseKeepInForkedChild() { g_elected = false; }

std::uint64_t _ecGn_HouseKeepPassCount() { return g_passCount.load(std::memory_order_relaxed); }

}  // namespace vexo
