#pragma once
// Locks of the driver.
//
// SpinLock: a short lock for list, image and table operations; while held
// the thread is at raised level (no user copies, no pool allocation, no
// waits). WaitLock: a lock whose holder may sleep (the device's command
// lock). Both carry a rank: a thread may only take a lock of a higher rank
// than every lock it already holds, which keeps the lock order of the driver
// checked at run time (when WDM_LOCK_CHECKS is on).
//
// A thread of the real-time class (see RaisedThreads.h) that waits for a
// spin lock lends its priority to the holder until it lets go: a request
// thread preempted by applications while it holds one would otherwise hold
// up the cycle, the interrupt or the DPC behind it, which no application
// can do to a spin lock's holder on a real machine.

#include <pthread.h>

#include <mutex>

#include "Level.h"

namespace wdm {

enum class LockRank : int {
  Command = 10,
  Dpc = 20,
  EarlyAnswerList = 30,
  PendingList = 40,
  TrackedList = 50,
  Image = 60,
  Output = 61,
  ServiceTable = 70,
  Interrupt = 90,
  Leaf = 100,
};

namespace detail {
void NoteAcquire(LockRank rank, const char* name);
void NoteRelease(LockRank rank);
}  // namespace detail

namespace detail {
// A mutex whose holder runs at its highest waiter's priority while it holds it.
class PriorityLendingMutex {
 public:
  PriorityLendingMutex();
  ~PriorityLendingMutex();
  PriorityLendingMutex(const PriorityLendingMutex&) = delete;
  PriorityLendingMutex& operator=(const PriorityLendingMutex&) = delete;

  void lock() { ::pthread_mutex_lock(&mutex_); }
  void unlock() { ::pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_;
};
}  // namespace detail

class SpinLock {
 public:
  SpinLock(LockRank rank, const char* name) : rank_(rank), name_(name) {}
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void lock();
  void unlock();

 private:
  detail::PriorityLendingMutex mutex_;
  LockRank rank_;
  const char* name_;
};

class WaitLock {
 public:
  WaitLock(LockRank rank, const char* name) : rank_(rank), name_(name) {}
  WaitLock(const WaitLock&) = delete;
  WaitLock& operator=(const WaitLock&) = delete;

  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  LockRank rank_;
  const char* name_;
};

}  // namespace wdm
