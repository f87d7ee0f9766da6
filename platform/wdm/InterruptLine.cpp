#include "InterruptLine.h"

#include "Dpc.h"

namespace wdm {

void InterruptLine::SetLevel(bool asserted) {
  {
    std::lock_guard lock(mutex_);
    if (asserted && !asserted_) ++risingEdges_;
    asserted_ = asserted;
  }
  // Only an asserted line lets a service thread go on.
  if (asserted) changed_.notify_all();
}

bool InterruptLine::Asserted() const {
  std::lock_guard lock(mutex_);
  return asserted_;
}

NTSTATUS InterruptConnection::Connect(InterruptLine& line, ServiceRoutine routine) {
  if (thread_.joinable() || !routine) return STATUS_INVALID_PARAMETER;
  if (!line.Assigned()) return STATUS_INSUFFICIENT_RESOURCES;
  line_ = &line;
  routine_ = std::move(routine);
  thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  return STATUS_SUCCESS;
}

void InterruptConnection::Disconnect() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  line_->changed_.notify_all();
  thread_.join();
  thread_ = std::jthread();
  routine_ = nullptr;
  line_ = nullptr;
}

void InterruptConnection::Synchronize(const std::function<void()>& body) {
  std::lock_guard lock(serviceLock_);
  body();
}

void InterruptConnection::Serve(std::stop_token stop) {
  bool waitForEdge = false;
  std::uint64_t edgesAtRefusal = 0;
  while (!stop.stop_requested()) {
    std::uint64_t edgesBeforeCall;
    {
      std::unique_lock lock(line_->mutex_);
      const bool ready = line_->changed_.wait(lock, stop, [&] {
        return line_->asserted_ && (!waitForEdge || line_->risingEdges_ != edgesAtRefusal);
      });
      if (!ready) return;
      edgesBeforeCall = line_->risingEdges_;
    }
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
      waitForEdge = false;
    } else {
      // Not ours (or nothing left to do): wait for the next rising edge
      // rather than calling again while the level stays up.
      ++unclaimed_;
      waitForEdge = true;
      edgesAtRefusal = edgesBeforeCall;
    }
  }
}

}  // namespace wdm
