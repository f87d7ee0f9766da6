#include "LibRuntime.h"

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#include "ApiCallLog.h"
#include "HouseKeep.h"
#include "Net0Ctxt.h"
#include "WdmDeviceAccess.h"

namespace vexo {
namespace {

std::mutex g_attachLock;
std::atomic<LibRuntime*> g_runtime{nullptr};
std::atomic<pid_t> g_attachedIn{0};  // the process that built the runtime
alignas(LibRuntime) std::byte g_runtimeStorage[sizeof(LibRuntime)];
std::atomic<bool> g_exitHookSet{false};

void TraceWdmMsg(int level, const char* text) { _ecDlog_LogLevelMsg(level, "%s", text); }

WdmNetCtxt* Net0Ctxt() {
    LibRuntime* runtime = g_runtime.load(std::memory_order_acquire);
    return runtime != nullptr ? runtime->WdmMgr.GetNetCtxt(0, nullptr) : nullptr;
}

LibRuntime& Attach() {
    std::lock_guard guard(g_attachLock);
    if (LibRuntime* runtime = g_runtime.load(std::memory_order_acquire)) return *runtime;
    auto* runtime = new (g_runtimeStorage) LibRuntime;
    g_attachedIn.store(::getpid(), std::memory_order_relaxed);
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
    return runtime != nullptr ? *runtime : Attach();
}

CTempDbgLog& _ecGn_TempDbgLog() { return _ecGn_Runtime().TempDbgLog; }
CVexoEcatSdkApp& _ecGn_App() { return _ecGn_Runtime().App; }
LibThreads& LibRuntimeThreads() { return _ecGn_Runtime().App.Threads(); }

void _ecGn_AttachLibrary() { Attach(); }

bool _ecGn_InForkedChild() {
    return g_runtime.load(std::memory_order_acquire) != nullptr &&
           g_attachedIn.load(std::memory_order_relaxed) != ::getpid();
}

void _ecGn_LetGoInForkedChild() {
    LibRuntime* runtime = g_runtime.load(std::memory_order_acquire);
    if (runtime == nullptr || !_ecGn_InForkedChild()) return;
    // Nothing of it is destroyed: a lock or waiting condition that a thread
    // of the parent held or waited on at the fork would never be released
    // here. Its memory is left as it is.
    runtime->WdmMgr.LetGoInForkedChild();
    _ecGn_ForgetHouseKeepInForkedChild();
    g_attachedWdmMgr.store(nullptr, std::memory_order_release);
    g_runtime.store(nullptr, std::memory_order_release);
}

void _ecGn_DetachLibrary() {
    // In a process forked from the one that built the runtime, its threads,
    // locks and waiting conditions are the parent's: tearing it down would
    // wait for threads this process does not have. The process lets go of
    // it as it stands (its device handles serve nothing here).
    if (_ecGn_InForkedChild()) {
        _ecGn_LetGoInForkedChild();
        return;
    }
    std::lock_guard guard(g_attachLock);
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
