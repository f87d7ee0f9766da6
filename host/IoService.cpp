/*
 * Runs handlers, posted tasks, ticks and watches on a pool of threads that wait on one epoll
 * instance, where a token tells WorkerMain what each event is for. Except for the stop event,
 * registrations are one-shot: an event goes to one thread and the descriptor stays silent until
 * re-armed, by the pool for its own descriptors and through Rearm for added ones. The pool starts
 * with two threads and grows up to its limit when none is left waiting. Stop wakes the threads and
 * joins them.
 */
#include "IoService.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "HostLog.h"

namespace host {
namespace {

// Added descriptors share the token space with these four, so nextToken_ must never hand one of
// them out. Token 0 means "not registered".
constexpr std::uint64_t kStopToken = 1;
constexpr std::uint64_t kPostToken = 2;
constexpr std::uint64_t kTickToken = 3;
constexpr std::uint64_t kWatchToken = 4;
constexpr std::size_t kFirstThreads = 2;

[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

bool Control(int epoll, int operation, int fd, std::uint32_t events, std::uint64_t token) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = token;
  return ::epoll_ctl(epoll, operation, fd, &event) == 0;
}

// The thread sanitizer's runtime sees the ordering an epoll registration
// gives only when it is added: a one-shot registration re-armed later hands
// its next event, and what the re-arming thread wrote before, to whichever
// thread waits. In such a build that hand-over is announced to it.
#if defined(__SANITIZE_THREAD__)
void AnnounceRearm(const void* service) { __tsan_release(const_cast<void*>(service)); }
void TakeEvent(const void* service) { __tsan_acquire(const_cast<void*>(service)); }
#else
void AnnounceRearm(const void*) {}
void TakeEvent(const void*) {}
#endif

// Reading resets the event's counter or the timer's expirations. The descriptors are non-blocking,
// so a read that finds nothing returns at once.
void Drain(int fd) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(fd, &count, sizeof count);
}

}  // namespace

IoService::IoService(std::size_t maxThreads, std::chrono::milliseconds tick, std::chrono::microseconds watchDelay)
    : maxThreads_(std::max(maxThreads, kFirstThreads)),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      stopEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      postEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      tickTimer_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)),
      watchTimer_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)),
      watchDelay_(std::max(watchDelay, std::chrono::microseconds(10))) {
  if (!epoll_.Valid() || !stopEvent_.Valid() || !postEvent_.Valid() || !tickTimer_.Valid() || !watchTimer_.Valid()) {
    ThrowErrno("io service");
  }
  // At least 1 ms, because a zero it_value would leave the timer disarmed. A tick of 1500 ms
  // becomes 1 s and 500000000 ns.
  const auto period = std::max(tick, std::chrono::milliseconds(1));
  itimerspec every{};
  every.it_interval.tv_sec = static_cast<time_t>(period.count() / 1000);
  every.it_interval.tv_nsec = static_cast<long>((period.count() % 1000) * 1000000);
  every.it_value = every.it_interval;
  // The stop event stays readable once written, so that it wakes every thread.
  if (::timerfd_settime(tickTimer_.Get(), 0, &every, nullptr) != 0 ||
      !Control(epoll_.Get(), EPOLL_CTL_ADD, stopEvent_.Get(), EPOLLIN, kStopToken) ||
      !Control(epoll_.Get(), EPOLL_CTL_ADD, postEvent_.Get(), EPOLLIN | EPOLLONESHOT, kPostToken) ||
      !Control(epoll_.Get(), EPOLL_CTL_ADD, tickTimer_.Get(), EPOLLIN | EPOLLONESHOT, kTickToken) ||
      !Control(epoll_.Get(), EPOLL_CTL_ADD, watchTimer_.Get(), EPOLLIN | EPOLLONESHOT, kWatchToken)) {
    ThrowErrno("epoll_ctl");
  }
  std::lock_guard lock(threadsMutex_);
  for (std::size_t i = 0; i < kFirstThreads; ++i) threads_.emplace_back(&IoService::WorkerMain, this);
}

IoService::~IoService() { Stop(); }

// Only the first call does the work; a later one returns at once, even while the first is still
// joining.
void IoService::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(threadsMutex_);
    if (stopping_.exchange(true)) return;
    // The threads are joined outside the lock, since a worker may need threadsMutex_ in
    // SpawnWorker before it can end.
    threads.swap(threads_);
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stopEvent_.Get(), &one, sizeof one);
  for (std::thread& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // stopped from one of its own handlers
    } else {
      thread.join();
    }
  }
}

std::size_t IoService::ThreadCount() const {
  std::lock_guard lock(threadsMutex_);
  return threads_.size();
}

void IoService::SpawnWorker() {
  std::lock_guard lock(threadsMutex_);
  if (stopping_.load() || threads_.size() >= maxThreads_) return;
  try {
    threads_.emplace_back(&IoService::WorkerMain, this);
  } catch (const std::system_error&) {
    // No thread to be had: the threads there are carry on.
  }
}

void IoService::WorkerMain() {
  for (;;) {
    waiting_.fetch_add(1, std::memory_order_relaxed);
    epoll_event event{};
    const int ready = ::epoll_wait(epoll_.Get(), &event, 1, -1);
    // fetch_sub returns the count before the subtraction, so one less is the number of other
    // threads waiting: with two waiting, the first to wake sees 1 and the second sees 0 and
    // spawns.
    const std::size_t stillWaiting = waiting_.fetch_sub(1, std::memory_order_relaxed) - 1;
    if (stopping_.load(std::memory_order_relaxed)) return;
    if (ready > 0) TakeEvent(this);
    if (ready <= 0) {
      if (ready < 0 && errno != EINTR) {
        HostLog::Standard().Write(std::string("vexoecatd: epoll_wait: ") + std::strerror(errno));
        return;
      }
      continue;
    }
    // Somebody must be left waiting while this thread works.
    if (stillWaiting == 0) SpawnWorker();
    switch (event.data.u64) {
      case kStopToken:
        return;
      case kPostToken:
        RunPosted();
        break;
      case kTickToken:
        // Drained before the re-arm, or the old expiry would fire again at once. Re-armed before
        // the functions run, so a slow tick does not hold back the timer; RunAll skips a run that
        // would overlap.
        Drain(tickTimer_.Get());
        AnnounceRearm(this);
        Control(epoll_.Get(), EPOLL_CTL_MOD, tickTimer_.Get(), EPOLLIN | EPOLLONESHOT, kTickToken);
        ticks_.RunAll();
        break;
      case kWatchToken:
        Drain(watchTimer_.Get());
        AnnounceRearm(this);
        Control(epoll_.Get(), EPOLL_CTL_MOD, watchTimer_.Get(), EPOLLIN | EPOLLONESHOT, kWatchToken);
        RunWatches();
        break;
      default:
        Dispatch(event.data.u64, event.events);
        break;
    }
  }
}

// The handler is registered and the token set before epoll knows the descriptor, because an event
// may arrive on another thread before this returns. On failure the entry is taken out again and
// the token is 0.
bool IoService::Add(int fd, std::uint32_t events, Handler handler, std::uint64_t& token) {
  auto registration = std::make_shared<Registration>(std::move(handler));
  {
    std::lock_guard lock(registryMutex_);
    token = nextToken_++;
    registry_.emplace(token, std::move(registration));
  }
  if (!Control(epoll_.Get(), EPOLL_CTL_ADD, fd, events | EPOLLONESHOT, token)) {
    std::lock_guard lock(registryMutex_);
    registry_.erase(token);
    token = 0;
    return false;
  }
  return true;
}

// The token is passed again because EPOLL_CTL_MOD replaces the event's data along with its mask.
bool IoService::Rearm(std::uint64_t token, int fd, std::uint32_t events) {
  AnnounceRearm(this);
  return Control(epoll_.Get(), EPOLL_CTL_MOD, fd, events | EPOLLONESHOT, token);
}

// Does not wait: a handler already dispatched may still be running on return, kept alive by the
// reference Dispatch holds.
void IoService::Remove(std::uint64_t token, int fd) {
  if (token == 0) return;
  ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, nullptr);
  std::lock_guard lock(registryMutex_);
  registry_.erase(token);
}

// Returns once no call of the handler is running. Calling it from that same handler would wait
// forever, as its own call is counted.
void IoService::RemoveAndWait(std::uint64_t token, int fd) {
  if (token == 0) return;
  ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, nullptr);
  std::unique_lock lock(registryMutex_);
  const auto found = registry_.find(token);
  if (found == registry_.end()) return;
  const std::shared_ptr<Registration> registration = found->second;
  registry_.erase(found);
  handlerLeft_.wait(lock, [&] { return registration->running.load() == 0; });
}

void IoService::Dispatch(std::uint64_t token, std::uint32_t events) {
  std::shared_ptr<Registration> registration;
  {
    std::lock_guard lock(registryMutex_);
    const auto found = registry_.find(token);
    if (found == registry_.end()) return;  // removed meanwhile
    registration = found->second;
    // Counted under the same lock as the lookup, so RemoveAndWait either sees this call or has
    // already erased the entry.
    registration->running.fetch_add(1);
  }
  registration->handler(events);
  if (registration->running.fetch_sub(1) == 1) {
    // The lock keeps the wake-up from falling between the waiter's check of the count and its
    // going to sleep.
    std::lock_guard lock(registryMutex_);
    handlerLeft_.notify_all();
  }
}

// The task is queued before the event is written, so a thread woken by it finds the task. A write
// while the event is not armed stays in the counter and fires on the re-arm.
void IoService::Post(std::function<void()> task) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(postEvent_.Get(), &one, sizeof one);
}

void IoService::RunPosted() {
  // One read swallows several posts: after three, the counter drops from 3 to 0 while one task is
  // taken, so the event is written again below for the other two.
  Drain(postEvent_.Get());
  std::function<void()> task;
  bool more = false;
  {
    std::lock_guard lock(postedMutex_);
    if (!posted_.empty()) {
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    more = !posted_.empty();
  }
  // The next task goes to another thread, so that a task that blocks holds
  // up none of the others.
  if (more) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(postEvent_.Get(), &one, sizeof one);
  }
  Control(epoll_.Get(), EPOLL_CTL_MOD, postEvent_.Get(), EPOLLIN | EPOLLONESHOT, kPostToken);
  if (task) task();
}

std::uint64_t IoService::RunList::Add(std::function<bool()> function) {
  std::lock_guard lock(mutex_);
  functions_.emplace_back(next_, std::move(function));
  return next_++;
}

// Once this returns the function is not running and will not run again. It must not be called from
// a function of the same list, whose run holds running_.
void IoService::RunList::Remove(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(functions_, [id](const auto& entry) { return entry.first == id; });
  }
  std::lock_guard running(running_);  // a run in progress has ended
}

bool IoService::RunList::RunAll() {
  std::unique_lock running(running_, std::try_to_lock);
  if (!running.owns_lock()) return false;  // the last run goes on
  // Run from a copy, so that mutex_ is free while the functions work and they may add others.
  std::vector<std::function<bool()>> functions;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : functions_) functions.push_back(entry.second);
  }
  bool any = false;
  // The call stands before the ||, so each function runs whatever the earlier ones returned.
  for (const auto& function : functions) any = function() || any;
  return any;
}

std::uint64_t IoService::AddTick(std::function<void()> tick) {
  return ticks_.Add([tick = std::move(tick)] {
    tick();
    return false;
  });
}

void IoService::RemoveTick(std::uint64_t id) { ticks_.Remove(id); }

std::uint64_t IoService::AddWatch(std::function<bool()> watch) { return watches_.Add(std::move(watch)); }

void IoService::RemoveWatch(std::uint64_t id) { watches_.Remove(id); }

// The first piece of work arms the timer; work that begins while it is armed shares that expiry
// and does not push it back.
void IoService::WatchedWorkBegins() {
  std::lock_guard lock(watchMutex_);
  ++watchedWork_;
  if (watchArmed_) return;
  watchArmed_ = true;
  SetWatchTimer(watchDelay_);
}

// The timer is disarmed only when the last piece of work ends, so short work causes no watch run.
void IoService::WatchedWorkEnds() {
  std::lock_guard lock(watchMutex_);
  if (watchedWork_ > 0) --watchedWork_;
  if (watchedWork_ > 0 || !watchArmed_) return;
  watchArmed_ = false;
  SetWatchTimer(std::chrono::microseconds(0));
}

// Fires once, as the interval stays zero; an `after` of zero disarms the timer.
void IoService::SetWatchTimer(std::chrono::microseconds after) {
  itimerspec once{};
  once.it_value.tv_sec = static_cast<time_t>(after.count() / 1000000);
  once.it_value.tv_nsec = static_cast<long>((after.count() % 1000000) * 1000);
  ::timerfd_settime(watchTimer_.Get(), 0, &once, nullptr);
}

void IoService::RunWatches() {
  {
    // Cleared first: work that begins while the watches run arms again.
    std::lock_guard lock(watchMutex_);
    watchArmed_ = false;
  }
  if (!watches_.RunAll()) return;
  std::lock_guard lock(watchMutex_);
  // Armed again only while a watch asks for it and work is left, unless work that began meanwhile
  // has armed it already.
  if (watchArmed_ || watchedWork_ == 0) return;
  watchArmed_ = true;
  SetWatchTimer(watchDelay_);
}

}  // namespace host
