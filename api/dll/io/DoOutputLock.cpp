/*
 * Ties ownership of the network's named mutex to the object's lifetime: the destructor releases
 * only what the constructor's wait obtained, and a null mutex leaves it unowned.
 */
#include "io/DoOutputLock.h"

#include "LibRuntime.h"
#include "NamedMutex.h"
#include "VexoEcatSdkApp.h"

namespace vexo {

DoOutputLock::DoOutputLock(int net) : mutex_(_ecGn_App().DoMutexes().Get(net)) {
    if (mutex_ == nullptr) return;
    const auto outcome = mutex_->Wait(static_cast<win::DWORD>(kDoMutexWait.count()));
    owned_ = outcome == win::NamedMutex::WaitResult::Obtained || outcome == win::NamedMutex::WaitResult::Abandoned;
}

DoOutputLock::~DoOutputLock() {
    if (owned_) mutex_->Release();
}

}  // namespace vexo
