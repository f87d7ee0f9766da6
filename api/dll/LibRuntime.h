#pragma once
// The library's process-wide objects, built when the library is attached to
// the process, in this order: the board manager, the temporary debug log,
// the memory log and the application object; torn down in the reverse order
// after the application object's exit hook has stopped the threads, closed
// the boards and closed the output mutexes.
//
// One constructor function builds them all (separate static objects would
// have no defined order across files). Teardown runs at the first of: the
// process's exit handlers (registered when the threads first start, so that
// the threads end while the rest of the library's static state still lives;
// other threads keep running during exit on Linux) or the library's
// destructor function (dlclose).
//
// A process forked from one that built the runtime inherits a copy of it
// whose threads, locks and board handles are the other process's. Its first
// use of the library lets go of that copy, waiting for none of it, and
// builds a runtime of its own, so that the threads its own load starts are
// the ones its unload stops and joins. The process-wide locks outside the
// runtime are held across every fork and free in the child
// (ForkLockRanks.h).

#include "MemLog.h"
#include "TempDbgLog.h"
#include "VexoEcatSdkApp.h"
#include "WdmMgr.h"

namespace vexo {

// The memory log object lives to the end of the process (see MemLog.h);
// the runtime holds its handles, which it opens when built and closes when
// torn down.
class MemLogHandles {
 public:
    explicit MemLogHandles(CMemLog& log) : log_(log) { log_.OpenHandles(); }
    ~MemLogHandles() { log_.CloseHandles(); }
    MemLogHandles(const MemLogHandles&) = delete;
    MemLogHandles& operator=(const MemLogHandles&) = delete;

 private:
    CMemLog& log_;
};

struct LibRuntime {
    LibRuntime();

    CWdmMgr WdmMgr;
    CTempDbgLog TempDbgLog;
    MemLogHandles MemLog;
    CVexoEcatSdkApp App;
};

// The process's runtime; built on demand when something runs before the
// constructor function or after the teardown.
LibRuntime& _ecGn_Runtime();
CTempDbgLog& _ecGn_TempDbgLog();
CVexoEcatSdkApp& _ecGn_App();
LibThreads& LibRuntimeThreads();

// Library attach and detach; both may be called more than once.
void _ecGn_AttachLibrary();
void _ecGn_DetachLibrary();
// Makes sure detach runs from the process's exit handlers, before the
// library's static state is destroyed. Cheap after the first call.
void _ecGn_DetachBeforeExit();

}  // namespace vexo
