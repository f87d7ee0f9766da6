#include "io/DoOutputLock.h"

#include "LibRuntime.h"
#include "NamedMutex.h"
#include "VexoEcatSdkApp.h"

namespace vexo {

DoOutputLock::DoOutputLock(int net) {
    win::NamedMutex* mutex = _ecGn_App().DoMutexes().Get(net);
    if (mutex == nullptr) return;
    const auto outcome = mutex->Wait(static_cast<win::DWORD>(kDoMutexWait.count()));
    if (outcome == win::NamedMutex::WaitResult::Obtained || outcome == win::NamedMutex::WaitResult::Abandoned)
        mutex_ = mutex;
}

DoOutputLock::~DoOutputLock() {
    if (mutex_ != nullptr) mutex_->Release();
}

}  // namespace vexo
