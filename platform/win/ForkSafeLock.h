#pragma once
// Process-wide locks that a forked process finds consistent. A child of
// fork() has only the thread that forked: a lock another thread held at that
// moment would stay held in the child for ever, and what it guards could be
// half changed. These locks live in one table built at compile time; around
// every fork one handler takes all of them in the order of their ranks, so
// that no other thread holds one or is half-way through what it guards, and
// afterwards releases them in the parent and makes them anew in the child.
//
// A rank names one lock of the process: every object made with that rank is
// that lock. Code that holds one of these locks takes only locks of higher
// ranks, so the handler's fixed order never waits on a thread that waits on
// it; none is held while the process forks. The library above this layer
// ranks its locks below kFirstPlatformForkLockRank; the platform's own are
// leaves, under which no other lock is taken.
//
// Taking one costs what taking the mutex inside it costs.

#include <cstddef>
#include <mutex>

namespace win {

using ForkLockRank = unsigned;

inline constexpr ForkLockRank kForkLockRanks = 19;
inline constexpr ForkLockRank kFirstPlatformForkLockRank = 12;

// The platform's process-wide locks.
inline constexpr ForkLockRank kTimerPeriodsLock = kFirstPlatformForkLockRank;
inline constexpr ForkLockRank kRetiredViewRangesLock = kFirstPlatformForkLockRank + 1;
inline constexpr ForkLockRank kMessageBoxHookLock = kFirstPlatformForkLockRank + 2;
inline constexpr ForkLockRank kPostedMessageTargetLock = kFirstPlatformForkLockRank + 3;
inline constexpr ForkLockRank kHeldRootLock = kFirstPlatformForkLockRank + 4;
inline constexpr ForkLockRank kHeldFoldersLock = kFirstPlatformForkLockRank + 5;
// Last, so that a conversion to local time may be made under any other.
inline constexpr ForkLockRank kLocalTimeLock = kFirstPlatformForkLockRank + 6;
static_assert(kLocalTimeLock < kForkLockRanks);
// Lookups of users and groups take the C library's own locks as a conversion
// to local time does, so that no fork finds one under way: they share its
// lock, as neither is made under the other.
inline constexpr ForkLockRank kAccountLookupLock = kLocalTimeLock;

namespace fork_locks {

// Not constexpr: a rank outside the table stops the build where it is given.
void RankOutOfRange();

template <class Mutex>
struct Table {
  static Mutex locks[kForkLockRanks];
};

extern template struct Table<std::mutex>;
extern template struct Table<std::recursive_mutex>;

}  // namespace fork_locks

// Meets the standard's Lockable: use it with std::lock_guard and the like.
template <class Mutex>
class BasicForkSafeLock {
 public:
  explicit consteval BasicForkSafeLock(ForkLockRank rank) : rank_(rank) {
    if (rank >= kForkLockRanks) fork_locks::RankOutOfRange();
  }

  void lock() { Get().lock(); }
  bool try_lock() { return Get().try_lock(); }
  void unlock() { Get().unlock(); }

 private:
  Mutex& Get() const noexcept { return fork_locks::Table<Mutex>::locks[rank_]; }

  ForkLockRank rank_;
};

using ForkSafeMutex = BasicForkSafeLock<std::mutex>;
using ForkSafeRecursiveMutex = BasicForkSafeLock<std::recursive_mutex>;

}  // namespace win
