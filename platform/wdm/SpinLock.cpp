/*
 * Wraps the mutexes with a per-thread record of held ranks and, for spin locks, a raised level.
 * The record is thread-local and needs no lock of its own.
 */
#include "SpinLock.h"

#include <string>
#include <vector>

namespace wdm {
namespace detail {
namespace {
thread_local std::vector<LockRank> heldRanks;
}

void NoteAcquire(LockRank rank, const char* name) {
#if WDM_LOCK_CHECKS
  // Looking at the last rank is enough while the order is kept, since ranks then rise toward the
  // back. Equal ranks are reported too: after Image (60), Output (61) passes but a second Image
  // does not.
  if (!heldRanks.empty() && heldRanks.back() >= rank) {
    ReportViolation(std::string("lock order: taking '") + name + "' (rank " + std::to_string(static_cast<int>(rank)) +
                    ") while holding rank " + std::to_string(static_cast<int>(heldRanks.back())));
  }
  heldRanks.push_back(rank);
#else
  (void)rank;
  (void)name;
#endif
}

void NoteRelease(LockRank rank) {
#if WDM_LOCK_CHECKS
  // Locks are usually released in reverse order; tolerate any order.
  for (auto it = heldRanks.rbegin(); it != heldRanks.rend(); ++it) {
    if (*it == rank) {
      // base() points one past a reverse iterator's element, hence the step before converting.
      heldRanks.erase(std::next(it).base());
      return;
    }
  }
#else
  (void)rank;
#endif
}

PriorityLendingMutex::PriorityLendingMutex() {
  pthread_mutexattr_t attributes;
  ::pthread_mutexattr_init(&attributes);
  ::pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
  ::pthread_mutex_init(&mutex_, &attributes);
  ::pthread_mutexattr_destroy(&attributes);
}

PriorityLendingMutex::~PriorityLendingMutex() { ::pthread_mutex_destroy(&mutex_); }

}  // namespace detail

void SpinLock::lock() {
  mutex_.lock();
  detail::NoteAcquire(rank_, name_);
  RaiseLevel();
}

void SpinLock::unlock() {
  LowerLevel();
  detail::NoteRelease(rank_);
  mutex_.unlock();
}

void WaitLock::lock() {
  // Reports a thread that already holds a spin lock, as that raised its level.
  AssertPassiveLevel(name_);
  mutex_.lock();
  detail::NoteAcquire(rank_, name_);
}

void WaitLock::unlock() {
  detail::NoteRelease(rank_);
  mutex_.unlock();
}

}  // namespace wdm
