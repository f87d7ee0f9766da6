/*
 * Moves answers from the lists of cycle-counted and timed ones into a ready queue per network, and
 * from there one at a time into the dual-port area. OnCycle does both for its network; ReleaseDue
 * does only the first, for timed answers, and leaves the posting to PostReady or a later OnCycle.
 * One mutex guards the queues and the area writes, and it is released before an interrupt is
 * raised.
 */
#include "firmware/DeferredAnswers.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "firmware/MailboxIo.h"

namespace sim {

bool DeferredAnswers::Schedule(int network, const DspCmdHdr& header, const AnswerData& data,
                               DeferredDue due, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (!IsNetwork(network) || network >= board_.NetworkCount() ||
      networks_[network].Waiting() >= kMaxWaiting) {
    ++dropped_;
    return false;
  }
  Network& queues = networks_[network];
  switch (due.kind) {
    case DeferredDue::Kind::Now:
      queues.ready.push_back({header, data});
      break;
    case DeferredDue::Kind::AfterCycles:
      // The count is taken from the cycles run so far, and OnCycle raises it before comparing.
      // With 10 cycles run and a delay of 2, the answer is ready in the cycle that makes the count
      // 12. A delay of 0 still waits for the next cycle, unlike Now.
      queues.byCycle.push_back({queues.cycles + due.cycles, {header, data}});
      break;
    case DeferredDue::Kind::AfterTime:
      queues.byTime.push_back({now + due.delay, {header, data}});
      break;
  }
  return true;
}

void DeferredAnswers::ReleaseTimed(Network& network, Clock::time_point now) {
  // Stable: answers due at the same time keep the order they were scheduled in.
  auto notDue = std::stable_partition(network.byTime.begin(), network.byTime.end(),
                                      [now](const ByTime& entry) { return entry.dueTime <= now; });
  for (auto it = network.byTime.begin(); it != notDue; ++it) network.ready.push_back(std::move(it->answer));
  network.byTime.erase(network.byTime.begin(), notDue);
}

void DeferredAnswers::OnCycle(int network, Clock::time_point now) {
  if (!IsNetwork(network)) return;
  {
    std::lock_guard lock(mutex_);
    Network& queues = networks_[network];
    ++queues.cycles;
    auto notDue = std::stable_partition(
        queues.byCycle.begin(), queues.byCycle.end(),
        [&queues](const ByCycle& entry) { return entry.dueCycle <= queues.cycles; });
    for (auto it = queues.byCycle.begin(); it != notDue; ++it) queues.ready.push_back(std::move(it->answer));
    queues.byCycle.erase(queues.byCycle.begin(), notDue);
    // Timed answers are released after the cycle-counted ones, so they queue behind those due in
    // the same cycle.
    ReleaseTimed(queues, now);
  }
  // PostReady takes the mutex itself, so the block above must have released it.
  PostReady(network);
}

std::optional<DeferredAnswers::Clock::time_point> DeferredAnswers::ReleaseDue(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::optional<Clock::time_point> next;
  for (Network& queues : networks_) {
    ReleaseTimed(queues, now);
    for (const ByTime& entry : queues.byTime) {
      // What is due has just been moved out, so this finds only times later than now.
      if (!next || entry.dueTime < *next) next = entry.dueTime;
    }
  }
  return next;
}

bool DeferredAnswers::PostReady(int network) {
  if (!IsNetwork(network)) return false;
  bool posted = false;
  bool stillWaiting = false;
  {
    std::lock_guard lock(mutex_);
    Network& queues = networks_[network];
    if (queues.ready.empty()) return false;
    MemoryArea area = board_.DualPortArea(network);
    if (DeferredAreaFree(area)) {
      const Queued& next = queues.ready.front();
      WriteAnswer(area, kDeferredAnswerArea, next.header, next.data.Bytes());
      queues.ready.pop_front();
      posted = true;
    }
    // Read after the pop: with two answers ready and the area free, one is posted and the result
    // is still true.
    stillWaiting = !queues.ready.empty();
  }
  // Raised outside the lock: the interrupt may run the driver's handling at once.
  if (posted) board_.RaiseInterrupt(network, NetworkInterrupt::Answer);
  return stillWaiting;
}

bool DeferredAnswers::ReadyTaken(int network) const {
  if (!IsNetwork(network)) return true;
  std::lock_guard lock(mutex_);
  return networks_[network].ready.empty() && DeferredAreaFree(board_.DualPortArea(network));
}

std::size_t DeferredAnswers::Waiting(int network) const {
  if (!IsNetwork(network)) return 0;
  std::lock_guard lock(mutex_);
  return networks_[network].Waiting();
}

std::uint64_t DeferredAnswers::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace sim
