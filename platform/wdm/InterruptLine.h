#pragma once
// The interrupt line of one board and the connection of an interrupt
// service routine to it.
//
// The board drives the line's level (InterruptSink). Connecting a routine
// starts one service thread that calls the routine, at raised level, while
// the line is asserted. The routine returns true when it claimed the
// interrupt; a false return while the line stays asserted is a spurious or
// foreign interrupt, and the thread then waits for the next rising edge
// instead of spinning. A DPC the routine queues runs on the same thread
// right after the routine returns (see Dpc): the interrupt's work and its
// deferred part need no second thread. A thread that asserts the line
// inside an InterruptDeliveryScope serves it itself when the scope ends;
// only one thread serves the line at a time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "BoardBus.h"
#include "InterruptDelivery.h"
#include "SpinLock.h"
#include "Status.h"

namespace wdm {

class InterruptConnection;

class InterruptLine final : public InterruptSink {
 public:
  void SetLevel(bool asserted) override;
  bool Asserted() const;

  // A line the bus did not assign to the board (no interrupt resource):
  // connecting a routine to it fails with STATUS_INSUFFICIENT_RESOURCES.
  void SetAssigned(bool assigned) { assigned_.store(assigned, std::memory_order_relaxed); }
  bool Assigned() const { return assigned_.load(std::memory_order_relaxed); }

 private:
  friend class InterruptConnection;
  friend class InterruptDeliveryScope;
  // Serves the line on the calling thread while it stays asserted and the
  // routine claims it; nothing when another thread serves it.
  void ServeHere();

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  bool asserted_ = false;
  std::uint64_t risingEdges_ = 0;
  bool serving_ = false;                       // a thread runs the routine or is about to
  InterruptConnection* connection_ = nullptr;  // the connected routine
  std::atomic<bool> assigned_{true};
};

class InterruptConnection {
 public:
  using ServiceRoutine = std::function<bool()>;

  InterruptConnection() = default;
  ~InterruptConnection() { Disconnect(); }
  InterruptConnection(const InterruptConnection&) = delete;
  InterruptConnection& operator=(const InterruptConnection&) = delete;

  // Starts serving `line` with `routine`. STATUS_INVALID_PARAMETER when
  // already connected, STATUS_INSUFFICIENT_RESOURCES when the line is not
  // assigned.
  NTSTATUS Connect(InterruptLine& line, ServiceRoutine routine);
  // Stops the service thread; returns once the routine is no longer running.
  void Disconnect();
  bool IsConnected() const { return thread_.joinable(); }

  // Runs `body` synchronised with the service routine (never both at once).
  void Synchronize(const std::function<void()>& body);

  // Interrupts claimed and calls that were not claimed, for diagnosis.
  std::uint64_t Claimed() const { return claimed_; }
  std::uint64_t Unclaimed() const { return unclaimed_; }

 private:
  friend class InterruptLine;
  void Serve(std::stop_token stop);
  // One call of the routine, then the DPCs it queued; true when claimed.
  bool CallRoutine();

  InterruptLine* line_ = nullptr;
  ServiceRoutine routine_;
  SpinLock serviceLock_{LockRank::Interrupt, "interrupt"};
  std::jthread thread_;
  std::atomic<std::uint64_t> claimed_{0};
  std::atomic<std::uint64_t> unclaimed_{0};
};

}  // namespace wdm
