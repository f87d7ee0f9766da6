#pragma once
// One slave's SDO Information exchanges, one at a time across every thread
// and process of the instance. The board keeps a single exchange in
// progress per slave and its follow-up requests carry nothing that names
// the exchange, so a request of another caller between two fragments would
// take the fragments of the one in progress or replace it. The lock is a
// named mutex per slave (board index, port and slave index, the same in
// every process whatever its numbering), held from the first request of an
// exchange to its last fragment.

#include <cstdint>

#include "NamedMutex.h"

namespace vexo {

// The longest an exchange can hold the slave: a list of 5000 entries takes
// 28 commands of up to 1000 ms each.
inline constexpr win::DWORD kSdoInfoLockWaitMs = 30000;

class SdoInfoLock {
 public:
    SdoInfoLock(int net, std::uint16_t slvIdx);
    ~SdoInfoLock();
    SdoInfoLock(const SdoInfoLock&) = delete;
    SdoInfoLock& operator=(const SdoInfoLock&) = delete;

    // False when the lock could not be made or another exchange held it past
    // the wait: the caller sends nothing and reports -168. A holder that
    // ended while holding it leaves it to the next.
    bool Held() const { return held_; }

 private:
    win::NamedMutex mutex_;
    bool held_ = false;
};

}  // namespace vexo
