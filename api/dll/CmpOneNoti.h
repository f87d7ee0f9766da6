#pragma once
// The compare-event notifier of one axis in this process: an auto-reset
// event the driver sets in every input cycle in which the axis's one-shot
// compare condition holds, and a worker thread that waits on it and hands
// each wake-up to the application's handler: a message posted to a window
// (1), the application's own event set (2) or a function called with the
// user parameter (3). Signals that come while a delivery runs merge into
// one more wake-up. The board manager owns the notifier through the axis's
// host slot and deletes it when the boards close.
//
// Stopping waits at most kStopLimitMs for the worker, however long a
// handler function runs; a worker still busy then is given up: it keeps
// what it uses (the event and the handler fields live in a block it shares)
// and ends by itself once the function returns, so the notifier may be
// freed at once.
//
// An event whose number the application closed is lost (Events.h): the
// worker ends, and the next registration makes a new event and worker.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vexo {

inline constexpr std::uint8_t kCmpHandlerNone = 0;
inline constexpr std::uint8_t kCmpHandlerMessage = 1;
inline constexpr std::uint8_t kCmpHandlerEvent = 2;
inline constexpr std::uint8_t kCmpHandlerFunction = 3;

}  // namespace vexo

class CCmpOneNoti {
 public:
    static constexpr unsigned kStopLimitMs = 2000;
    // The longest the worker waits on the event at a time.
    static constexpr int kWaitTurnMs = 500;
    using HandlerFunction = void (*)(std::uint64_t userParam);

    CCmpOneNoti();
    CCmpOneNoti(const CCmpOneNoti&) = delete;
    CCmpOneNoti& operator=(const CCmpOneNoti&) = delete;
    ~CCmpOneNoti();  // Close

    // The handler; taken by a running worker from its next wake-up on.
    void SetHandler(std::uint8_t type, std::intptr_t handler, std::uint32_t msgId, std::uint64_t userParam);
    // The notification event: whether one exists, making one (false when
    // none can be made), resetting it, its handle for the driver.
    bool HasEvent() const;
    bool CreateEvent();
    void ResetEvent();
    std::intptr_t EventHandle() const;
    bool HasWorker() const { return worker_.joinable(); }
    // Starts the worker; false when no thread can be made.
    bool StartWorker();
    // Ends the worker (see above).
    void StopThread();
    // StopThread, then the event is closed.
    void Close();

 private:
    struct Shared;
    static void WorkerProc(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};
