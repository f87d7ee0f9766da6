#include "CmpOneNoti.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "Events.h"
#include "MessagePump.h"

using namespace vexo;

// What the notifier and its worker share. The handler fields are written by
// the registering thread while the worker reads them: each is atomic.
struct CCmpOneNoti::Shared {
    std::atomic<std::uint8_t> type{kCmpHandlerNone};
    std::atomic<std::intptr_t> handler{0};
    std::atomic<std::uint32_t> msgId{0};
    std::atomic<std::uint64_t> userParam{0};
    win::AutoResetEvent event;  // set before the worker starts
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<bool> inCallback{false};
    std::mutex endLock;
    std::condition_variable endChanged;
    bool ended = true;  // under endLock


    void CopyHandler(const Shared& from) {
        type = from.type.load();
        handler = from.handler.load();
        msgId = from.msgId.load();
        userParam = from.userParam.load();
    }
};

CCmpOneNoti::CCmpOneNoti() : shared_(std::make_shared<Shared>()) {}

CCmpOneNoti::~CCmpOneNoti() { Close(); }

void CCmpOneNoti::SetHandler(std::uint8_t type, std::intptr_t handler, std::uint32_t msgId, std::uint64_t userParam) {
    shared_->handler = handler;
    shared_->msgId = msgId;
    shared_->userParam = userParam;
    shared_->type = type;
}

bool CCmpOneNoti::HasEvent() const { return shared_->event.Usable(); }

bool CCmpOneNoti::CreateEvent() {
    if (HasEvent()) return true;
    // An event lost to the application (its number closed) ended the
    // worker; the worker is started anew with the new event.
    StopThread();
    shared_->event = win::AutoResetEvent::Create();
    return HasEvent();
}

void CCmpOneNoti::ResetEvent() { shared_->event.Reset(); }

std::intptr_t CCmpOneNoti::EventHandle() const { return shared_->event.Handle(); }

bool CCmpOneNoti::StartWorker() {
    if (HasWorker()) return true;
    shared_->stop = false;
    shared_->running = false;
    shared_->inCallback = false;
    {
        std::lock_guard lock(shared_->endLock);
        shared_->ended = false;
    }
    try {
        worker_ = std::thread(&CCmpOneNoti::WorkerProc, shared_);
    } catch (const std::system_error&) {
        std::lock_guard lock(shared_->endLock);
        shared_->ended = true;
        return false;
    }
    return true;
}

void CCmpOneNoti::WorkerProc(std::shared_ptr<Shared> shared) {
    if (shared->event.Usable()) {
        shared->running = true;
        while (!shared->stop) {
            // Bounded, so that an event whose number the application closed
            // while the wait slept (nothing then wakes it) ends the worker.
            const win::WaitResult waited = shared->event.Wait(kWaitTurnMs);
            if (waited == win::WaitResult::Failed && !shared->event.Usable()) break;
            if (waited != win::WaitResult::Signalled) continue;
            if (shared->stop) break;
            const std::intptr_t handler = shared->handler;
            if (handler == 0) continue;
            switch (shared->type.load()) {
                case kCmpHandlerMessage:
                    // The long parameter carries the low 32 bits, sign-extended.
                    win::PostMessageA(reinterpret_cast<win::HWND>(handler), shared->msgId, 0,
                                      static_cast<win::LPARAM>(static_cast<std::int32_t>(shared->userParam.load())));
                    break;
                case kCmpHandlerEvent: win::SetEvent(handler); break;
                case kCmpHandlerFunction:
                    shared->inCallback = true;
                    reinterpret_cast<HandlerFunction>(handler)(shared->userParam);
                    shared->inCallback = false;
                    break;
                default: break;
            }
        }
        shared->running = false;
    }
    std::lock_guard lock(shared->endLock);
    shared->ended = true;
    shared->endChanged.notify_all();
}

void CCmpOneNoti::StopThread() {
    if (!HasWorker()) return;
    shared_->stop = true;
    shared_->event.Set();
    bool ended = false;
    {
        std::unique_lock lock(shared_->endLock);
        ended = shared_->endChanged.wait_for(lock, std::chrono::milliseconds(kStopLimitMs),
                                             [&] { return shared_->ended; });
    }
    if (ended) {
        worker_.join();  // it has returned from its procedure
        shared_->stop = false;
        return;
    }
    // Given up: the worker keeps the block it shares and ends once its
    // handler returns (its stop stays set); the notifier goes on with a
    // block of its own, the event included, which a later registration makes anew.
    worker_.detach();
    auto fresh = std::make_shared<Shared>();
    fresh->CopyHandler(*shared_);
    shared_ = std::move(fresh);
}

void CCmpOneNoti::Close() {
    StopThread();
    shared_->event.Close();
}
