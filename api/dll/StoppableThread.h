#pragma once
// A library background thread that can be asked to stop at any moment: its
// sleeps end early on a stop request, and whoever stops it can wait for its
// end with a time limit and still join it later.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vexo {

class StoppableThread {
 public:
    using Body = void (*)(StoppableThread& self);

    StoppableThread() = default;
    ~StoppableThread();  // stops and joins
    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;

    // Runs `body` on a new thread named `name` (at most 15 characters). A
    // thread of an earlier start that still runs is joined first, so that a
    // stop that timed out never keeps a new start from happening. False when
    // no thread could be created.
    bool Start(Body body, const char* name);
    // Whether a thread was started and not yet joined.
    bool IsStarted() const { return thread_.joinable(); }

    void RequestStop();
    bool StopRequested() const;
    // Sleeps `ms` milliseconds; false (at once) when a stop is requested.
    bool SleepFor(unsigned ms);

    // Waits at most `limit` for the thread's end and joins it when it ended;
    // true when no thread is left.
    bool WaitEnd(std::chrono::milliseconds limit);
    // Waits for the thread's end without limit.
    void Join();

 private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool stop_ = false;   // under lock_
    bool ended_ = true;   // under lock_
    std::thread thread_;  // touched only by the controlling thread
};

}  // namespace vexo
