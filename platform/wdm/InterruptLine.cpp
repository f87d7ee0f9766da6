#include "InterruptLine.h"

#include <utility>

#include "Dpc.h"
#include "RaisedThreads.h"

namespace wdm {

namespace {
thread_local InterruptDeliveryScope* currentDelivery = nullptr;
}  // namespace

void InterruptLine::SetLevel(bool asserted) {
  {
    std::lock_guard lock(mutex_);
    if (asserted && !asserted_) ++risingEdges_;
    asserted_ = asserted;
    // Only an asserted line lets a service thread go on; a thread serving
    // the line looks at it again before it stops.
    if (!asserted || serving_) return;
    InterruptDeliveryScope* scope = InterruptDeliveryScope::Current();
    if (scope != nullptr && connection_ != nullptr && scope->Note(*this)) return;
  }
  changed_.notify_all();
}

bool InterruptLine::Asserted() const {
  std::lock_guard lock(mutex_);
  return asserted_;
}

void InterruptLine::ServeHere() {
  InterruptConnection* connection;
  {
    std::lock_guard lock(mutex_);
    if (serving_ || !asserted_ || connection_ == nullptr) return;
    serving_ = true;
    connection = connection_;
  }
  bool wake;
  for (;;) {
    const bool claimed = connection->CallRoutine();
    std::lock_guard lock(mutex_);
    if (claimed && asserted_ && connection_ != nullptr) continue;
    serving_ = false;
    // A source the routine did not claim is left to the service thread (it
    // waits for the next rising edge then); a disconnection waits for this.
    wake = (asserted_ && !claimed) || connection_ == nullptr;
    break;
  }
  if (wake) changed_.notify_all();
}

InterruptDeliveryScope::InterruptDeliveryScope() : outer_(std::exchange(currentDelivery, this)) {}

InterruptDeliveryScope::~InterruptDeliveryScope() {
  Deliver();
  currentDelivery = outer_;
}

InterruptDeliveryScope* InterruptDeliveryScope::Current() { return currentDelivery; }

bool InterruptDeliveryScope::Note(InterruptLine& line) { return lines_.Add(&line); }

void InterruptDeliveryScope::Deliver() {
  // Serving may assert a line again (a transfer the DPC starts ends at
  // once): that line's own loop takes it, or it is noted anew.
  lines_.Drain([](InterruptLine& line) { line.ServeHere(); });
}

NTSTATUS InterruptConnection::Connect(InterruptLine& line, ServiceRoutine routine) {
  if (thread_.joinable() || !routine) return STATUS_INVALID_PARAMETER;
  if (!line.Assigned()) return STATUS_INSUFFICIENT_RESOURCES;
  line_ = &line;
  routine_ = std::move(routine);
  {
    std::lock_guard lock(line.mutex_);
    line.connection_ = this;
  }
  thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  return STATUS_SUCCESS;
}

void InterruptConnection::Disconnect() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(line_->mutex_);
    line_->connection_ = nullptr;
  }
  thread_.request_stop();
  line_->changed_.notify_all();
  thread_.join();
  {
    // A thread serving the line in a delivery scope stops after its call.
    std::unique_lock lock(line_->mutex_);
    line_->changed_.wait(lock, [&] { return !line_->serving_; });
  }
  thread_ = std::jthread();
  routine_ = nullptr;
  line_ = nullptr;
}

void InterruptConnection::Synchronize(const std::function<void()>& body) {
  std::lock_guard lock(serviceLock_);
  body();
}

bool InterruptConnection::CallRoutine() {
  bool claimed;
  InterruptDpcScope dpcs;
  {
    std::lock_guard lock(serviceLock_);
    claimed = routine_();
  }
  // The DPCs the routine queued run here, after it, as on the processor
  // that took the interrupt.
  dpcs.RunInserted();
  if (claimed) {
    ++claimed_;
  } else {
    ++unclaimed_;
  }
  return claimed;
}

void InterruptConnection::Serve(std::stop_token stop) {
  EnterRaisedThread("vexo-interrupt");
  bool waitForEdge = false;
  std::uint64_t edgesAtRefusal = 0;
  bool holding = false;  // this thread holds the line's serving mark
  while (!stop.stop_requested()) {
    std::uint64_t edgesBeforeCall;
    {
      std::unique_lock lock(line_->mutex_);
      if (holding) line_->serving_ = false;
      holding = false;
      const bool ready = line_->changed_.wait(lock, stop, [&] {
        return !line_->serving_ && line_->asserted_ && (!waitForEdge || line_->risingEdges_ != edgesAtRefusal);
      });
      if (!ready) return;
      line_->serving_ = true;
      holding = true;
      edgesBeforeCall = line_->risingEdges_;
    }
    if (CallRoutine()) {
      waitForEdge = false;
    } else {
      // Not ours (or nothing left to do): wait for the next rising edge
      // rather than calling again while the level stays up.
      waitForEdge = true;
      edgesAtRefusal = edgesBeforeCall;
    }
  }
  if (holding) {
    std::lock_guard lock(line_->mutex_);
    line_->serving_ = false;
  }
  line_->changed_.notify_all();
}

}  // namespace wdm
