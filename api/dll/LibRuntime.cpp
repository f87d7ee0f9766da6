#include "LibRuntime.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#include "ApiCallLog.h"
#include "DlogSettings.h"
#include "ForkLockRanks.h"
#include "HouseKeep.h"
#include "Net0Ctxt.h"
#include "WdmDeviceAccess.h"

namespace vexo {
namespace {

constinit win::ForkSafeMutex g_attachLock{kAttachLock};
std::atomic<LibRuntime*> g_runtime{nullptr};
// Set in a forked child: the runtime it holds was built by another process.
std::atomic<bool> g_runtimeInherited{false};
alignas(LibRuntime) std::byte g_runtimeStorage[sizeof(LibRuntime)];
std::atomic<bool> g_exitHookSet{false};

// Runs in the child of every fork (async-signal-safe work only): every use
// of the library there goes through the runtime getter again, which lets go
// of the inherited runtime first.
void MarkRuntimeInherited() {
    if (g_runtime.load(std::memory_order_relaxed) == nullptr) return;
    g_runtimeInherited.store(true, std::memory_order_relaxed);
    g_attachedWdmMgr.store(nullptr, std::memory_order_relaxed);
}

bool RuntimeInherited() { return g_runtimeInherited.load(std::memory_order_acquire); }

void TraceWdmMsg(int level, const char* text) {
    _ecDlog_LoadSettingsOnce();
    _ecDlog_LogLevelMsg(level, "%s", text);
}

WdmNetCtxt* Net0Ctxt() {
    LibRuntime* runtime = g_runtime.load(std::memory_order_acquire);
    return runtime != nullptr && !RuntimeInherited() ? runtime->WdmMgr.GetNetCtxt(0, nullptr) : nullptr;
}

// Lets go of an inherited runtime as it stands, waiting for none of it:
// its threads do not exist here, and a lock or waiting condition that one
// of them held or waited on at the fork would never be released. Its board
// handles' descriptors are closed here (the handles go on for their
// opener); its memory is left as it is.
void LetGoOfInherited() {
    LibRuntime* runtime = g_runtime.load(std::memory_order_acquire);
    if (runtime == nullptr || !RuntimeInherited()) return;
    runtime->WdmMgr.LetGoInForkedChild();
    _ecGn_ForgetHouseKeepInForkedChild();
    g_attachedWdmMgr.store(nullptr, std::memory_order_release);
    g_runtime.store(nullptr, std::memory_order_release);
    g_runtimeInherited.store(false, std::memory_order_release);
}

LibRuntime& Attach() {
    static const bool forksMarked = ::pthread_atfork(nullptr, nullptr, &MarkRuntimeInherited) == 0;
    (void)forksMarked;
    std::lock_guard guard(g_attachLock);
    LetGoOfInherited();
    if (LibRuntime* runtime = g_runtime.load(std::memory_order_acquire)) return *runtime;
    auto* runtime = new (g_runtimeStorage) LibRuntime;
    g_runtime.store(runtime, std::memory_order_release);
    g_attachedWdmMgr.store(&runtime->WdmMgr, std::memory_order_release);
    SetWdmTraceSink(&TraceWdmMsg);
    _ecDlog_SetNet0CtxtGetter(&Net0Ctxt);
    runtime->App.InitInstance();
    return *runtime;
}

__attribute__((constructor)) void AttachAtLoad() { _ecGn_AttachLibrary(); }
__attribute__((destructor)) void DetachAtUnload() { _ecGn_DetachLibrary(); }

}  // namespace

LibRuntime::LibRuntime() : WdmMgr(PlatformDeviceAccess()), MemLog(_ecDlog_MemLog()) {}

LibRuntime& _ecGn_Runtime() {
    LibRuntime* runtime = g_runtime.load(std::memory_order_acquire);
    return runtime != nullptr && !RuntimeInherited() ? *runtime : Attach();
}

CTempDbgLog& _ecGn_TempDbgLog() { return _ecGn_Runtime().TempDbgLog; }
CVexoEcatSdkApp& _ecGn_App() { return _ecGn_Runtime().App; }
LibThreads& LibRuntimeThreads() { return _ecGn_Runtime().App.Threads(); }

void _ecGn_AttachLibrary() { Attach(); }

void _ecGn_DetachLibrary() {
    // A runtime inherited from the process that forked this one is not torn
    // down: that would wait for threads this process does not have.
    std::lock_guard guard(g_attachLock);
    LetGoOfInherited();
    LibRuntime* runtime = g_runtime.load(std::memory_order_acquire);
    if (runtime == nullptr) return;
    runtime->App.ExitInstance();
    _ecDlog_SetNet0CtxtGetter(nullptr);
    SetWdmTraceSink(nullptr);
    g_attachedWdmMgr.store(nullptr, std::memory_order_release);
    g_runtime.store(nullptr, std::memory_order_release);
    runtime->~LibRuntime();
}

void _ecGn_DetachBeforeExit() {
    if (g_exitHookSet.exchange(true)) return;
    // A static object's destructor is registered with this library as its
    // owner, so it runs at process exit or, when the library is unloaded
    // first, at the unload; a plain atexit() call can end up registered for
    // the process alone (a sanitizer runtime that intercepts it does so) and
    // would then call into the unloaded library at exit.
    struct DetachAtExit {
        ~DetachAtExit() { _ecGn_DetachLibrary(); }
    };
    static DetachAtExit detach;
}

}  // namespace vexo

CWdmMgr& vexo::AttachWdmMgr() { return _ecGn_Runtime().WdmMgr; }
