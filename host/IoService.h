#pragma once
// The host's threads: a pool of at most `maxThreads` threads that wait
// together on one epoll set holding every socket and process handle of
// every device, and run what becomes ready. A registration is one-shot: the
// one thread that handles it has it to itself until it re-arms it, so a
// connection is read by one thread at a time without a lock. Work not tied
// to a descriptor is posted; a tick runs periodic housekeeping, and a
// watch, run shortly after it is asked for, looks after work that may take
// long (it keeps itself going for as long as it finds such work). The pool
// starts with two threads and grows whenever the last waiting thread takes
// work, so that some thread always waits for the next event, up to the
// bound; past it, events wait for a thread to come free.

#include <sys/epoll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "OwnedFd.h"

namespace host {

class IoService {
 public:
  using Handler = std::function<void(std::uint32_t events)>;

  // Throws std::system_error when the epoll set or its first threads cannot be had.
  IoService(std::size_t maxThreads, std::chrono::milliseconds tick, std::chrono::microseconds watchDelay);
  // Stops and joins every thread.
  ~IoService();
  IoService(const IoService&) = delete;
  IoService& operator=(const IoService&) = delete;

  // Registers `fd` for `events` (one-shot); `token` names the registration
  // from before the first event on (0 when the descriptor cannot be
  // watched, and then false). `handler` runs on a pool thread each time the
  // registration fires; it re-arms with Rearm.
  bool Add(int fd, std::uint32_t events, Handler handler, std::uint64_t& token);
  bool Rearm(std::uint64_t token, int fd, std::uint32_t events);
  // Ends a registration: its handler is not started again (one running now
  // finishes on its own). RemoveAndWait also waits for a running handler;
  // never call it from that handler.
  void Remove(std::uint64_t token, int fd);
  void RemoveAndWait(std::uint64_t token, int fd);

  // Runs `task` on a pool thread.
  void Post(std::function<void()> task);

  // Registers a function run on every tick (one tick at a time);
  // RemoveTick returns once it no longer runs.
  std::uint64_t AddTick(std::function<void()> tick);
  void RemoveTick(std::uint64_t id);

  // Registers a watch: a function run about `watchDelay` after watched work
  // begins; it returns true while it finds work still to watch (then it runs
  // again after the delay). RemoveWatch returns once it no longer runs.
  std::uint64_t AddWatch(std::function<bool()> watch);
  void RemoveWatch(std::uint64_t id);
  // Work the watches look after begins and ends. Once none is left the watch
  // timer is let go: work that ends within the delay wakes no thread for
  // the watches.
  void WatchedWorkBegins();
  void WatchedWorkEnds();

  // Ends every thread; registrations are no longer served. Idempotent.
  void Stop();

  std::size_t ThreadCount() const;
  // Threads waiting for an event now.
  std::size_t WaitingThreads() const { return waiting_.load(std::memory_order_relaxed); }
  std::size_t MaxThreads() const { return maxThreads_; }

 private:
  struct Registration {
    explicit Registration(Handler h) : handler(std::move(h)) {}
    Handler handler;
    std::atomic<int> running{0};
  };

  // Functions run together, one run at a time; removing one returns once a
  // run in progress has ended.
  class RunList {
   public:
    std::uint64_t Add(std::function<bool()> function);
    void Remove(std::uint64_t id);
    // Runs them all unless a run is in progress; true when one returned true.
    bool RunAll();

   private:
    std::mutex running_;
    std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, std::function<bool()>>> functions_;
    std::uint64_t next_ = 1;
  };

  void WorkerMain();
  void SpawnWorker();
  void Dispatch(std::uint64_t token, std::uint32_t events);
  void RunPosted();
  void RunWatches();
  void SetWatchTimer(std::chrono::microseconds after);  // under watchMutex_; 0 lets it go

  const std::size_t maxThreads_;
  OwnedFd epoll_;
  OwnedFd stopEvent_;
  OwnedFd postEvent_;
  OwnedFd tickTimer_;
  OwnedFd watchTimer_;
  const std::chrono::microseconds watchDelay_;
  std::mutex watchMutex_;
  std::size_t watchedWork_ = 0;  // under watchMutex_
  bool watchArmed_ = false;      // under watchMutex_

  mutable std::mutex threadsMutex_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> waiting_{0};
  std::atomic<bool> stopping_{false};

  std::mutex registryMutex_;
  std::condition_variable handlerLeft_;
  std::unordered_map<std::uint64_t, std::shared_ptr<Registration>> registry_;
  std::uint64_t nextToken_ = 16;  // smaller tokens name the service's own descriptors

  std::mutex postedMutex_;
  std::deque<std::function<void()>> posted_;

  RunList ticks_;
  RunList watches_;
};

}  // namespace host
