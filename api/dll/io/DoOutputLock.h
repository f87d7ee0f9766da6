#pragma once
// The network's output mutex for the time of one change of output bits.
// Every process that loads the library shares it by name, so the
// read-modify-writes of shared output bytes (and of the board's own output
// byte) by different processes never interleave. It is waited for at most
// 200 ms; a mutex whose owner ended while holding it counts as obtained.
// Conversions and checks come before it: it is held only around the change.

#include <chrono>

namespace win {
class NamedMutex;
}

namespace vexo {

inline constexpr std::chrono::milliseconds kDoMutexWait{200};

class DoOutputLock {
 public:
    explicit DoOutputLock(int net);
    ~DoOutputLock();
    DoOutputLock(const DoOutputLock&) = delete;
    DoOutputLock& operator=(const DoOutputLock&) = delete;

    // False when the mutex was not obtained (taken for 200 ms, or not open):
    // the writer changes nothing and reports -115.
    bool Owned() const { return owned_; }
    // The network has no open mutex (none was made for it in this process).
    bool NoMutex() const { return mutex_ == nullptr; }

 private:
    win::NamedMutex* mutex_ = nullptr;
    bool owned_ = false;
};

}  // namespace vexo
