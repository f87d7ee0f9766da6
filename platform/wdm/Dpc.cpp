/*
 * Keeps at most one queued call per Dpc and chooses the thread that runs it. Insert leaves the
 * call to a thread already in the routine, else to the caller's InterruptDpcScope, else to the
 * worker, and each of these runs it through RunQueued. mutex_ guards the queue state but is
 * released around the routine, which may therefore insert again.
 */
#include "Dpc.h"

#include <utility>

#include "Level.h"
#include "RaisedThreads.h"

namespace wdm {

namespace {
thread_local InterruptDpcScope* currentScope = nullptr;
}  // namespace

Dpc::Dpc(Routine routine) : routine_(std::move(routine)) {
  worker_ = std::jthread([this](std::stop_token stop) { Work(stop); });
}

Dpc::~Dpc() {
  // worker_ is declared last, so it is joined before the members it uses are destroyed.
  worker_.request_stop();
  workerWake_.notify_all();
}

bool Dpc::Insert(std::uint32_t argument1, std::uint32_t argument2) {
  bool newlyQueued;
  {
    std::lock_guard lock(mutex_);
    newlyQueued = !queued_;
    if (newlyQueued) {
      argument1_ = argument1;
      argument2_ = argument2;
      queued_ = true;
    } else {
      // With 0x1 queued, inserting 0x4 leaves one call with 0x5.
      argument1_ |= argument1;
      argument2_ |= argument2;
    }
    // A thread running the routine takes the queued call after its run.
    if (running_) return newlyQueued;
    InterruptDpcScope* scope = InterruptDpcScope::Current();
    if (scope != nullptr && scope->Take(*this)) return newlyQueued;
    workerWanted_ = true;
  }
  workerWake_.notify_one();
  return newlyQueued;
}

bool Dpc::Remove() {
  std::lock_guard lock(mutex_);
  const bool wasQueued = std::exchange(queued_, false);
  if (wasQueued && flushWaiters_ > 0) idle_.notify_all();
  return wasQueued;
}

void Dpc::Flush() {
  std::unique_lock lock(mutex_);
  ++flushWaiters_;
  idle_.wait(lock, [&] { return !queued_ && !running_; });
  --flushWaiters_;
}

std::uint64_t Dpc::RunCount() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

void Dpc::RunQueued() {
  std::unique_lock lock(mutex_);
  while (queued_ && !running_) {
    const std::uint32_t argument1 = argument1_;
    const std::uint32_t argument2 = argument2_;
    // Cleared before the routine starts, so an Insert during the run queues a fresh call, which
    // this loop then takes.
    queued_ = false;
    running_ = true;
    lock.unlock();
    {
      RaisedLevelScope raised;
      routine_(argument1, argument2);
    }
    lock.lock();
    running_ = false;
    ++runs_;
  }
  // If another thread is still running the routine, the notification is left to that thread.
  if (flushWaiters_ > 0 && !queued_ && !running_) idle_.notify_all();
}

void Dpc::Work(std::stop_token stop) {
  EnterRaisedThread("vexo-dpc");
  std::unique_lock lock(mutex_);
  // A wanted run is still carried out after a stop request, because the wait returns the
  // predicate's value.
  while (workerWake_.wait(lock, stop, [&] { return workerWanted_; })) {
    workerWanted_ = false;
    lock.unlock();
    RunQueued();
    lock.lock();
  }
}

InterruptDpcScope::InterruptDpcScope() : outer_(std::exchange(currentScope, this)) {}

InterruptDpcScope::~InterruptDpcScope() {
  if (currentScope == this) currentScope = outer_;
}

InterruptDpcScope* InterruptDpcScope::Current() { return currentScope; }

bool InterruptDpcScope::Take(Dpc& dpc) { return taken_.Add(&dpc); }

void InterruptDpcScope::RunInserted() {
  // The routines run after the interrupt routine, no longer inside it: what
  // they queue goes the ordinary way.
  if (currentScope == this) currentScope = outer_;
  taken_.Drain([](Dpc& dpc) { dpc.RunQueued(); });
}

}  // namespace wdm
