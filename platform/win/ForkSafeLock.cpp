#include "ForkSafeLock.h"

#include <pthread.h>

#include <new>
#include <type_traits>

namespace win::fork_locks {

// Built at compile time and never destroyed: a lock is usable from the
// library's constructor functions on, and to the end of the process.
template <class Mutex>
constinit Mutex Table<Mutex>::locks[kForkLockRanks]{};

template struct Table<std::mutex>;
template struct Table<std::recursive_mutex>;

namespace {

using Plain = Table<std::mutex>;
using Recursive = Table<std::recursive_mutex>;
static_assert(std::is_trivially_destructible_v<std::mutex> && std::is_trivially_destructible_v<std::recursive_mutex>);

// Before the fork, in the forking thread: every lock, in rank order.
void TakeAll() {
  for (ForkLockRank rank = 0; rank < kForkLockRanks; ++rank) {
    Plain::locks[rank].lock();
    Recursive::locks[rank].lock();
  }
}

void ReleaseAllInParent() {
  for (ForkLockRank rank = kForkLockRanks; rank-- > 0;) {
    Recursive::locks[rank].unlock();
    Plain::locks[rank].unlock();
  }
}

// The child's only thread holds every lock, but a recursive lock knows its
// owner by a thread id the child's thread no longer has: each is made anew,
// free (what they guard was left whole by the holding).
void MakeAllAnewInChild() {
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer knows nothing of a lock made anew: it would go on
  // taking every one for held by the child's thread, and report each lock
  // the child takes before one of these as an inversion. Unlocked first, it
  // sees them free (the recursive ones refuse, as their owner's id is gone,
  // and are made anew below all the same).
  for (ForkLockRank rank = kForkLockRanks; rank-- > 0;) {
    ::pthread_mutex_unlock(Recursive::locks[rank].native_handle());
    ::pthread_mutex_unlock(Plain::locks[rank].native_handle());
  }
#endif
  for (ForkLockRank rank = 0; rank < kForkLockRanks; ++rank) {
    new (&Plain::locks[rank]) std::mutex;
    new (&Recursive::locks[rank]) std::recursive_mutex;
  }
}

[[maybe_unused]] const bool g_forkHandlersSet =
    ::pthread_atfork(&TakeAll, &ReleaseAllInParent, &MakeAllAnewInChild) == 0;

}  // namespace
}  // namespace win::fork_locks
