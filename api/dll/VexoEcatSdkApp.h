#pragma once
// CVexoEcatSdkApp: the library's application object. Its InitInstance is the
// library's attach hook and its ExitInstance the detach hook; it owns the
// process's two background threads and the output mutexes.

#include "DoMutexTable.h"
#include "StoppableThread.h"

namespace vexo {

struct LibThreads {
    StoppableThread HouseKeep;
    StoppableThread QueueFeed;
};

}  // namespace vexo

class CVexoEcatSdkApp {
 public:
    // Sets the tuning values to their defaults (DC_Setup_Delay 4000,
    // EmbeddedMode 0).
    CVexoEcatSdkApp();
    CVexoEcatSdkApp(const CVexoEcatSdkApp&) = delete;
    CVexoEcatSdkApp& operator=(const CVexoEcatSdkApp&) = delete;
    // The threads' members stop and join what still runs.
    ~CVexoEcatSdkApp() = default;

    // Reads the tuning keys, resets the call trace (nothing is traced until
    // the house-keeping thread has loaded the logging settings) and starts
    // with no output mutex. True.
    bool InitInstance();
    // Stops the threads and waits for their end, closes the boards when
    // loaded, closes the output mutexes and the log-viewer pipe. Runs once;
    // later calls do nothing. Returns 0.
    int ExitInstance();

    vexo::LibThreads& Threads() { return threads_; }
    vexo::DoMutexTable& DoMutexes() { return doMutexes_; }

 private:
    vexo::LibThreads threads_;
    vexo::DoMutexTable doMutexes_;
    bool exited_ = false;
};
