/*
 * Runs a body on one thread and lets its controller stop it and wait for it. stop_ and ended_
 * change under lock_, and changed_ wakes both the body's sleeps and the controller's timed wait.
 */
#include "StoppableThread.h"

#include <pthread.h>

#include <system_error>

namespace vexo {

StoppableThread::~StoppableThread() {
    RequestStop();
    Join();
}

bool StoppableThread::Start(Body body, const char* name) {
    // The old thread must be gone before the flags are reset, or it would miss its stop request
    // and could set ended_ for the new run.
    Join();
    {
        std::lock_guard guard(lock_);
        stop_ = false;
        ended_ = false;
    }
    try {
        thread_ = std::thread([this, body] {
            try {
                body(*this);
            } catch (...) {
                // A failure inside a pass ends this thread, never the application.
            }
            std::lock_guard guard(lock_);
            ended_ = true;
            changed_.notify_all();
        });
        // Named before Start returns, so that the thread is known by its name
        // from the start.
        pthread_setname_np(thread_.native_handle(), name);
    } catch (const std::system_error&) {
        // No thread will run to set ended_, so it is set here.
        std::lock_guard guard(lock_);
        ended_ = true;
        return false;
    }
    return true;
}

void StoppableThread::RequestStop() {
    std::lock_guard guard(lock_);
    stop_ = true;
    changed_.notify_all();
}

bool StoppableThread::StopRequested() const {
    std::lock_guard guard(lock_);
    return stop_;
}

bool StoppableThread::SleepFor(unsigned ms) {
    std::unique_lock guard(lock_);
    // The predicate is tested before waiting, so a stop requested earlier ends the sleep at once,
    // and spurious wake-ups do not shorten it.
    return !changed_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stop_; });
}

bool StoppableThread::WaitEnd(std::chrono::milliseconds limit) {
    if (!thread_.joinable()) return true;
    {
        std::unique_lock guard(lock_);
        // On a timeout the thread stays joinable, so a later WaitEnd or Join can still collect it.
        if (!changed_.wait_for(guard, limit, [this] { return ended_; })) return false;
    }
    thread_.join();
    return true;
}

void StoppableThread::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace vexo
