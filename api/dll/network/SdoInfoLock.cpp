/*
 * Takes a named mutex in the constructor and gives it back in the destructor, so the scope of the
 * object is the time the slave is reserved.
 */
#include "network/SdoInfoLock.h"

#include <cstdio>

#include "WdmMgr.h"

namespace vexo {

SdoInfoLock::SdoInfoLock(int net, std::uint16_t slvIdx) {
    const CWdmMgr& mgr = WdmMgr();
    char name[48];
    std::snprintf(name, sizeof name, "VexoECATSDK_SDOINFO_%02d_%d_%05u", mgr.GetBoardIdx(net), mgr.GetPortIdx(net),
                  unsigned{slvIdx});
    // Leaving here keeps held_ false, so the destructor releases nothing.
    if (mutex_.Create(name)) return;
    const auto outcome = mutex_.Wait(kSdoInfoLockWaitMs);
    held_ = outcome == win::NamedMutex::WaitResult::Obtained || outcome == win::NamedMutex::WaitResult::Abandoned;
}

SdoInfoLock::~SdoInfoLock() {
    if (held_) mutex_.Release();
}

}  // namespace vexo
