#pragma once
// Deferred procedure call of one device: runs the routine at raised level
// with two 32-bit arguments. Inserting while a call is already queued (not
// yet running) merges the new arguments into the queued ones with OR, so no
// interrupt word is lost; a call inserted while the routine runs is queued
// for a further run. The routine never runs twice at once.
//
// Where it runs: a call queued by an interrupt routine runs on the
// interrupt's own service thread as soon as the routine has returned, as a
// DPC runs on the processor that took the interrupt; no other thread is
// woken for it. A call queued from anywhere else runs on the DPC's worker
// thread. Whichever thread finds a call queued after its run takes that
// one too.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "FixedPointerSet.h"

namespace wdm {

class Dpc {
 public:
  using Routine = std::function<void(std::uint32_t argument1, std::uint32_t argument2)>;

  explicit Dpc(Routine routine);
  ~Dpc();
  Dpc(const Dpc&) = delete;
  Dpc& operator=(const Dpc&) = delete;

  // True when a new call was queued; false when merged into a queued one.
  bool Insert(std::uint32_t argument1, std::uint32_t argument2);
  // Drops a queued call that has not started; true when one was dropped.
  bool Remove();
  // Waits until no call is queued or running. Not from the routine itself.
  void Flush();

  std::uint64_t RunCount() const;

 private:
  friend class InterruptDpcScope;

  // Runs queued calls in the calling thread until none is queued, or
  // another thread is running the routine (which then takes the queued one).
  void RunQueued();
  void Work(std::stop_token stop);

  Routine routine_;
  mutable std::mutex mutex_;
  std::condition_variable_any workerWake_;
  std::condition_variable idle_;
  bool workerWanted_ = false;
  int flushWaiters_ = 0;
  bool queued_ = false;
  bool running_ = false;
  std::uint32_t argument1_ = 0;
  std::uint32_t argument2_ = 0;
  std::uint64_t runs_ = 0;
  std::jthread worker_;
};

// Held by an interrupt's service thread around its routine: the DPCs the
// routine queues are noted here instead of waking their workers, and
// RunInserted runs them on this thread once the routine has returned.
class InterruptDpcScope {
 public:
  InterruptDpcScope();
  ~InterruptDpcScope();
  InterruptDpcScope(const InterruptDpcScope&) = delete;
  InterruptDpcScope& operator=(const InterruptDpcScope&) = delete;

  // Takes `dpc` for this thread; false when the scope is full (the caller
  // then wakes the DPC's worker).
  bool Take(Dpc& dpc);
  // Runs the DPCs taken so far, in order, and forgets them.
  void RunInserted();

  // The scope of the calling thread while its routine runs; null elsewhere.
  static InterruptDpcScope* Current();

 private:
  FixedPointerSet<Dpc, 4> taken_;
  InterruptDpcScope* outer_;
};

}  // namespace wdm
